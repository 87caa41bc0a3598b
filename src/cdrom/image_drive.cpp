/*
 * Emulates a CD drive over a DiscImage. execute answers inquiry, test-ready, set-speed, the
 * capabilities mode page, table-of-contents formats 0 and 2, and audio reads; it refuses anything
 * else with sense data. answer cuts each reply to the command's allocation length. Audio comes
 * from the image's binary, or from a generated disc whose frames encode their own numbers. Parsed
 * faults can hide the disc, fail chosen reads, shift later reads or make reads never agree.
 */
#include "cdrom/image_drive.h"

#include "cdrom/cd_status.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Frames of 4 bytes, filling a 2352-byte sector.
constexpr int64_t sectorFrames = 588;

// Minute, second and frame of a sector at 75 sectors per second: sector 4650 gives 1:02:00.
void putMsf(uint8_t* at, int64_t sector)
{
    at[0] = static_cast<uint8_t>(sector / 4500);
    at[1] = static_cast<uint8_t>(sector / 75 % 60);
    at[2] = static_cast<uint8_t>(sector % 75);
}

// Rounds toward negative infinity: −1 frame over 588 gives sector −1, not 0.
int64_t floorDivide(int64_t value, int64_t by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

} // namespace

// Parses a comma-separated list such as "late=10,fail=3". An unknown key, a missing or extra
// value, or a malformed number rejects the whole list, and empty text gives no faults.
std::optional<ImageFaults> parseImageFaults(const std::string& text)
{
    ImageFaults faults;
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Past the last item, `at` becomes size+1 to end the loop; a trailing comma leaves an
        // empty last item, which is rejected.
        at = comma == std::string::npos ? text.size() + 1 : comma + 1;
        size_t equals = item.find('=');
        std::string key = item.substr(0, equals);
        int value = 0;
        if (equals != std::string::npos) {
            const char* begin = item.data() + equals + 1;
            const char* end = item.data() + item.size();
            auto [stop, failure] = std::from_chars(begin, end, value);
            // from_chars must consume the whole value, so "fail=" and "fail=3x" both fail.
            if (failure != std::errc() || stop != end || begin == end)
                return std::nullopt;
        }
        bool valued = equals != std::string::npos;
        if (key == "nodisc" && !valued)
            faults.noDisc = true;
        else if (key == "nomatch" && !valued)
            faults.neverMatch = true;
        else if (key == "late" && valued && value > -588 && value < 588)
            faults.lateFrames = value;
        else if (key == "fail" && valued && value > 0)
            faults.failRead = value;
        else if (key == "failfrom" && valued && value > 0)
            faults.failFrom = value;
        else
            return std::nullopt;
    }
    return faults;
}

ImageDrive::ImageDrive(DiscImage image, ImageFaults faults)
    : image_(std::move(image))
    , faults_(faults)
{
    // An image without a binary path is a generated disc and opens no file.
    if (!image_.binaryPath.empty())
        file_ = ::open(image_.binaryPath.c_str(), O_RDONLY | O_CLOEXEC);
}

ImageDrive::~ImageDrive()
{
    if (file_ >= 0)
        ::close(file_);
}

int ImageDrive::select(int index)
{
    if (index != 0)
        return CdStatus::InvalidDevice;
    if (!image_.binaryPath.empty() && file_ < 0)
        return CdStatus::CannotOpenDrive;
    return 0;
}

std::string ImageDrive::location(int) const
{
    return image_.binaryPath.empty() ? std::string("generated disc") : image_.binaryPath;
}

int ImageDrive::answer(DriveRequest& request, const uint8_t* bytes, int size)
{
    // The allocation length sits in byte 4 of a 6-byte block and in bytes 7–8 of longer ones.
    int allocation = request.command.length == 6 ? request.command.bytes[4]
                                                 : request.command.bytes[7] << 8 | request.command.bytes[8];
    // The reply is cut to the smallest of its size, the allocation and the caller's buffer, and
    // transferred reports that count.
    int count = std::min({ size, allocation, request.length });
    if (count > 0 && request.data)
        std::memcpy(request.data, bytes, static_cast<size_t>(count));
    request.transferred = std::max(count, 0);
    request.status = DriveRequest::Done;
    return 0;
}

int ImageDrive::refuse(DriveRequest& request, uint8_t key, uint8_t additional)
{
    setSense(request, key, additional);
    request.transferred = 0;
    request.status = DriveRequest::Failed;
    return CdStatus::CommandFailed;
}

int ImageDrive::execute(DriveRequest& request)
{
    const CommandBlock& command = request.command;
    uint8_t operation = command.operation();
    if (operation == ScsiCommand::inquiryCode) {
        // Inquiry is answered before the no-disc check, so a drive with the nodisc fault still has
        // a name.
        uint8_t reply[36] = { 5, 0x80, 0, 2, 31 };
        std::memcpy(reply + 8, "OSTREVANDisc Image      1.0 ", 28);
        return answer(request, reply, sizeof reply);
    }
    if (faults_.noDisc)
        return refuse(request, 2, 0x3A);
    switch (operation) {
    case ScsiCommand::testUnitReadyCode:
        request.status = DriveRequest::Done;
        return 0;
    case ScsiCommand::setSpeedCode:
        speed_ = command.bytes[2] << 8 | command.bytes[3];
        request.status = DriveRequest::Done;
        return 0;
    case ScsiCommand::modeSenseCode: {
        if ((command.bytes[2] & 0x3F) != ScsiCommand::capabilitiesPage)
            return refuse(request, 5, 0x24);
        // Header, one block descriptor (this drive always gives one), page.
        uint8_t reply[4 + 8 + 22] = {};
        reply[0] = sizeof reply - 1;
        reply[3] = 8;
        reply[4 + 6] = 0x08; // 2048-byte blocks
        uint8_t* page = reply + 12;
        page[0] = 0x2A;
        // Page length 20 follows the two page header bytes and fills the 22-byte page; bytes 8–9
        // hold a fixed big-endian value.
        page[1] = 20;
        page[8] = 7056 >> 8;
        page[9] = 7056 & 0xFF;
        return answer(request, reply, sizeof reply);
    }
    case ScsiCommand::readTocCode: {
        std::vector<uint8_t> reply(4);
        int format = command.bytes[2] & 0x0F;
        if (format == 0) {
            reply[2] = static_cast<uint8_t>(image_.tracks.front().number);
            reply[3] = static_cast<uint8_t>(image_.tracks.back().number);
            auto add = [&](int number, uint8_t control, int64_t sector) {
                // Each descriptor is 8 bytes: control in the low nibble of byte 1 beside a fixed
                // 0x10, the track number in byte 2 and the MSF in bytes 5–7.
                uint8_t entry[8] = { 0, static_cast<uint8_t>(0x10 | control), static_cast<uint8_t>(number) };
                putMsf(entry + 5, sector);
                reply.insert(reply.end(), entry, entry + 8);
            };
            for (const DiscImage::Track& track : image_.tracks)
                add(track.number, track.control, track.sector);
            add(ScsiCommand::leadOutTrack, image_.tracks.back().control, image_.leadOut);
        } else if (format == 2) {
            int sessions = image_.tracks.back().session;
            reply[2] = 1;
            reply[3] = static_cast<uint8_t>(sessions);
            // Full-TOC descriptors are 11 bytes with the point in byte 3. Points A0 and A1 carry a
            // track number in byte 8, and the others carry an MSF there.
            auto add = [&](int session, uint8_t control, int point, int64_t sector, int value = -1) {
                uint8_t entry[11] = { static_cast<uint8_t>(session), static_cast<uint8_t>(0x10 | control), 0,
                    static_cast<uint8_t>(point) };
                if (value >= 0)
                    entry[8] = static_cast<uint8_t>(value);
                else
                    putMsf(entry + 8, sector);
                reply.insert(reply.end(), entry, entry + 11);
            };
            for (int session = 1; session <= sessions; ++session) {
                const DiscImage::Track* first = nullptr;
                const DiscImage::Track* last = nullptr;
                for (const DiscImage::Track& track : image_.tracks)
                    if (track.session == session) {
                        first = first ? first : &track;
                        last = &track;
                    }
                if (!first)
                    continue;
                add(session, first->control, 0xA0, 0, first->number);
                add(session, last->control, 0xA1, 0, last->number);
                // Session 1's A2 point gives its own lead-out; later sessions give the disc's
                // lead-out.
                add(session, last->control, 0xA2, session == 1 ? image_.firstSessionLeadOut : image_.leadOut);
                for (const DiscImage::Track& track : image_.tracks)
                    if (track.session == session)
                        add(session, track.control, track.number, track.sector);
            }
        } else {
            return refuse(request, 5, 0x24);
        }
        size_t length = reply.size() - 2;
        reply[0] = static_cast<uint8_t>(length >> 8);
        reply[1] = static_cast<uint8_t>(length);
        return answer(request, reply.data(), static_cast<int>(reply.size()));
    }
    case ScsiCommand::readCdCode:
        return readAudio(request);
    default:
        return refuse(request, 5, 0x20);
    }
}

int ImageDrive::readAudio(DriveRequest& request)
{
    const auto& bytes = request.command.bytes;
    auto address
        = static_cast<int32_t>(static_cast<uint32_t>(bytes[2]) << 24 | bytes[3] << 16 | bytes[4] << 8 | bytes[5]);
    // The big-endian logical address is in bytes 2–5 and the sector count in bytes 7–8.
    int sectors = bytes[7] << 8 | bytes[8];
    // Adding 150 turns the drive address into the image's sector numbering, where file data can
    // only begin at 150.
    int64_t sector = static_cast<int64_t>(address) + 150;
    int64_t size = static_cast<int64_t>(sectors) * 2352;
    // Every read request is counted, refused ones included: with failfrom=4, the fourth read and
    // every later one fail.
    int number = ++reads_;
    if ((faults_.failRead && number == faults_.failRead) || (faults_.failFrom && number >= faults_.failFrom))
        return refuse(request, 3, 0x11); // unrecovered read error
    if (sector < 0 || sector + sectors > image_.leadOut || size > request.length || !request.data)
        return refuse(request, 5, 0x21);
    // A sector past 150 with no place in the binary is refused.
    for (int64_t s = sector; s < sector + sectors; ++s)
        if (s >= 150 && !image_.fileSector(s))
            return refuse(request, 5, 0x21);
    // The first read is never shifted, and later ones deliver data lateFrames frames off. The
    // reader's first fill reads without overlap and could not detect a shift.
    int64_t shift = number > 1 ? faults_.lateFrames : 0;
    if (!fetch(sector * sectorFrames + shift, sectors * static_cast<int>(sectorFrames), request.data))
        return refuse(request, 3, 0x11);
    if (faults_.neverMatch) {
        // A per-read value, forced odd so it is never zero, is XORed into every 16-bit sample, so
        // no two reads agree and overlap matching fails.
        auto mark = static_cast<uint16_t>((number * 0x9E3B + 1) | 1);
        for (int64_t i = 0; i + 1 < size; i += 2) {
            request.data[i] ^= static_cast<uint8_t>(mark);
            request.data[i + 1] ^= static_cast<uint8_t>(mark >> 8);
        }
    }
    request.transferred = static_cast<int>(size);
    request.status = DriveRequest::Done;
    return 0;
}

// Frames from disc frame `discFrame` on; frames off the recorded area
// (before the first sector, in the gap between sessions, past the end)
// are silence.
bool ImageDrive::fetch(int64_t discFrame, int frames, uint8_t* into)
{
    while (frames > 0) {
        // Floor division sends negative frames, as from a negative shift at the disc's start, to
        // sector −1 and so to silence.
        int64_t sector = floorDivide(discFrame, sectorFrames);
        int64_t within = discFrame - sector * sectorFrames;
        int piece = static_cast<int>(std::min<int64_t>(sectorFrames - within, frames));
        std::optional<int64_t> inFile
            = sector >= 150 && sector < image_.leadOut ? image_.fileSector(sector) : std::nullopt;
        if (!inFile) {
            std::memset(into, 0, static_cast<size_t>(piece) * 4);
        } else if (image_.binaryPath.empty()) {
            for (int i = 0; i < piece; ++i) {
                // A generated frame's 4 bytes are its own disc frame number, low byte first, so
                // any misplacement shows in the audio.
                auto frame = static_cast<uint32_t>(discFrame + i);
                uint8_t* at = into + i * 4;
                at[0] = static_cast<uint8_t>(frame);
                at[1] = static_cast<uint8_t>(frame >> 8);
                at[2] = static_cast<uint8_t>(frame >> 16);
                at[3] = static_cast<uint8_t>(frame >> 24);
            }
        } else {
            off_t offset = static_cast<off_t>(*inFile * 2352 + within * 4);
            size_t wanted = static_cast<size_t>(piece) * 4;
            ssize_t got = file_ < 0 ? -1 : ::pread(file_, into, wanted, offset);
            // A read error fails the whole fetch, which readAudio refuses like any other read
            // error.
            if (got < 0)
                return false;
            if (static_cast<size_t>(got) < wanted) // a binary cut short
                std::memset(into + got, 0, wanted - static_cast<size_t>(got));
        }
        into += static_cast<size_t>(piece) * 4;
        discFrame += piece;
        frames -= piece;
    }
    return true;
}
