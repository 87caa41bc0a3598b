/*
 * Turns drive commands into a disc's name, table of contents, speed settings and audio; execute
 * treats a 0 from the layer with an unfinished request as a failed command. setRange fixes the
 * sector bounds and start frame and empties both buffers. read drains the current buffer as floats
 * and calls fillNext when the position reaches its end. fillNext swaps buffers and either reads
 * straight on, or rereads overlap sectors and places them with matchOverlap, retrying failed reads
 * and pausing after a speed change.
 */
#include "cdrom/disc_reader.h"

#include "base/sample_scale.h"
#include "cdrom/cd_status.h"
#include "cdrom/scsi_replies.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr int64_t sectorFrames = ScsiCommand::sectorFrames;
constexpr int sectorBytes = ScsiCommand::sectorBytes;
// Each placement attempt gets up to three reads, and each fill gets up to five placement attempts.
constexpr int readAttempts = 3;
constexpr int matchAttempts = 5;

} // namespace

void DiscReader::setDrive(std::unique_ptr<DriveAccess> drive)
{
    drive_ = std::move(drive);
    // Zeroed buffers count as empty, so the next fill starts at the current position.
    buffers_[0].first = buffers_[0].end = buffers_[1].first = buffers_[1].end = 0;
}

int DiscReader::execute(const CommandBlock& command, uint8_t* data, int length, int* transferred)
{
    if (!drive_)
        return CdStatus::NotInitialised;
    DriveRequest request;
    request.command = command;
    request.direction = data ? DriveRequest::In : DriveRequest::None;
    request.data = data;
    request.length = data ? length : 0;
    int status = drive_->execute(request);
    if (status == 0 && request.status != DriveRequest::Done)
        status = CdStatus::CommandFailed;
    if (transferred)
        *transferred = std::clamp(request.transferred, 0, length);
    return status;
}

int DiscReader::deviceName(int index, std::string& name)
{
    if (!drive_)
        return CdStatus::NotInitialised;
    if (int status = drive_->select(index))
        return status;
    uint8_t answer[ScsiCommand::inquiryLength] = {};
    int got = 0;
    if (int status = execute(ScsiCommand::inquiry(), answer, sizeof answer, &got))
        return status;
    name = parseInquiryName(answer, got);
    return 0;
}

int DiscReader::testReady()
{
    if (!drive_)
        return CdStatus::NotInitialised;
    return execute(ScsiCommand::testUnitReady(), nullptr, 0) == 0 ? 0 : CdStatus::NoDisc;
}

int DiscReader::readToc(DiscTracks& tracks, uint32_t& identifier)
{
    tracks.clear();
    identifier = 0;
    std::vector<uint8_t> answer(ScsiCommand::tocLength);
    int got = 0;
    if (int status = execute(ScsiCommand::readToc(), answer.data(), static_cast<int>(answer.size()), &got))
        return status;
    std::optional<Toc> toc = parseToc(answer.data(), got);
    if (!toc || toc->entries.size() < 2 || toc->entries.back().track != ScsiCommand::leadOutTrack)
        return CdStatus::NoTracks;
    // A single-track disc has equal first and last tracks, which the test below rejects unless its
    // second entry is already the lead-out.
    bool single = toc->entries[1].track == ScsiCommand::leadOutTrack && toc->firstTrack != 0;
    if (toc->lastTrack <= toc->firstTrack && !single)
        return CdStatus::NoTracks;
    for (const TocEntry& entry : toc->entries) {
        DiscTrack track;
        track.control = entry.control;
        track.number = entry.track;
        track.start = entry.startSeconds();
        if (!track.isLeadOut())
            track.title = defaultTrackTitle(track);
        tracks.push_back(track);
    }
    identifier = discIdentifier(tracks);
    return 0;
}

int DiscReader::firstSessionEnd(double lowerBound, double& end)
{
    std::vector<uint8_t> answer(ScsiCommand::fullTocLength);
    int got = 0;
    if (int status = execute(ScsiCommand::readFullToc(), answer.data(), static_cast<int>(answer.size()), &got))
        return status;
    if (std::optional<int64_t> leadOut = parseFirstSessionLeadOut(answer.data(), got)) {
        // The lead-out comes in sectors at 75 per second; a value outside the bounds leaves end
        // untouched.
        double seconds = static_cast<double>(*leadOut) / 75.0;
        if (seconds > lowerBound && seconds < end)
            end = seconds;
    }
    return 0;
}

int DiscReader::maximumSpeed()
{
    uint8_t answer[ScsiCommand::modeSenseLength] = {};
    int got = 0;
    if (execute(ScsiCommand::modeSenseCapabilities(), answer, sizeof answer, &got) != 0)
        return 0;
    return parseMaximumSpeed(answer, got);
}

int DiscReader::setSpeed(int kilobytesPerSecond)
{
    if (!drive_)
        return CdStatus::NotInitialised;
    speedJustSet_ = true;
    return execute(ScsiCommand::setSpeed(kilobytesPerSecond), nullptr, 0);
}

int DiscReader::setBuffers(int sectorsPerRead)
{
    if (!drive_)
        return CdStatus::NotInitialised;
    if (sectorsPerRead < 1 || sectorsPerRead > 0xFFFF)
        return CdStatus::OutOfRange;
    try {
        size_t bytes = static_cast<size_t>(sectorsPerRead) * sectorBytes;
        for (Buffer& buffer : buffers_)
            if (buffer.data.size() < bytes)
                buffer.data.resize(bytes);
    } catch (const std::bad_alloc&) {
        return CdStatus::OutOfMemory;
    }
    sectorsPerRead_ = sectorsPerRead;
    // Keeps the overlap below the read size: with 4 sectors an overlap of 3 stays 3, and with 2
    // sectors it is cut to 1.
    overlap_ = std::min(overlap_, sectorsPerRead - 1);
    return 0;
}

int DiscReader::setOverlap(int sectors)
{
    if (!drive_)
        return CdStatus::NotInitialised;
    if (sectors < 0 || sectors >= sectorsPerRead_)
        return CdStatus::OutOfRange;
    overlap_ = sectors;
    return 0;
}

int DiscReader::setRange(double startSeconds, double endSeconds)
{
    if (!drive_)
        return CdStatus::NotInitialised;
    // Sector bounds round to the nearest frame and then floor to a sector: with 588 frames per
    // sector, 2.0 s is 88200 frames and sector 150.
    firstSector_ = static_cast<int64_t>((startSeconds * 44100.0 + 0.5) / sectorFrames);
    lastSector_ = static_cast<int64_t>((endSeconds * 44100.0 + 0.5) / sectorFrames);
    position_ = static_cast<int64_t>(startSeconds * 44100.0);
    for (Buffer& buffer : buffers_)
        buffer.first = buffer.end = 0;
    // Treated like a speed change, so the first failed overlapped read of the new range waits
    // settlePause before its retry.
    speedJustSet_ = true;
    return 0;
}

int DiscReader::read(float* out, int frames)
{
    if (!drive_)
        return CdStatus::NotInitialised;
    // Sizes the buffers even when setBuffers was never called, and allocates nothing once they are
    // large enough.
    if (setBuffers(sectorsPerRead_) != 0)
        return CdStatus::OutOfMemory;
    while (frames > 0) {
        if (position_ >= buffers_[current_].end)
            if (int status = fillNext())
                return status;
        const Buffer& buffer = buffers_[current_];
        // A placement that leaves the position outside the buffer would
        // deliver wrong frames or none at all.
        if (position_ < buffer.first || position_ >= buffer.end)
            return CdStatus::GapOrOverlap;
        int count = static_cast<int>(std::min<int64_t>(buffer.end - position_, frames));
        // Each frame is 4 bytes: two 16-bit samples, low byte first unless byteSwap exchanges
        // them.
        const uint8_t* from = buffer.data.data() + (position_ - buffer.first) * 4;
        for (int i = 0; i < count * 2; ++i) {
            auto low = from[2 * i], high = from[2 * i + 1];
            if (byteSwap)
                std::swap(low, high);
            *out++ = SampleScale::fromSigned16(static_cast<int16_t>(low | high << 8));
        }
        position_ += count;
        frames -= count;
    }
    return 0;
}

int DiscReader::readSectors(int64_t sector, int count, Buffer& into)
{
    int bytes = count * sectorBytes;
    int got = 0;
    // Sector numbers here include leadInSectors, and the drive address leaves it out.
    int status = execute(ScsiCommand::readCd(static_cast<int32_t>(sector - ScsiCommand::leadInSectors), count),
        into.data.data(), bytes, &got);
    // A short transfer counts as a failed read, since the buffer would hold stale bytes past it.
    if (status == 0 && got < bytes)
        status = CdStatus::CommandFailed;
    return status;
}

int DiscReader::fillNext()
{
    Buffer& previous = buffers_[current_];
    Buffer& next = buffers_[1 - current_];
    // The buffer just drained becomes previous, and the new read is matched against its tail.
    current_ = 1 - current_;
    // After setRange or setDrive the previous buffer is empty, so the read starts at the current
    // position.
    int64_t end = previous.empty() ? position_ : previous.end;
    int64_t sector = end / sectorFrames;
    int count = sectorsPerRead_;
    int overlap = overlap_;
    // A read without overlap starts at the next sector itself, so it too
    // must end at the range's last sector, not overlap sectors past it.
    int early = previous.empty() || overlap == 0 ? 0 : overlap;
    // Example with 12 sectors per read, an overlap of 3 and last sector 1000. At sector 995,
    // 995+12-3 exceeds 1000, so count becomes 8 and the read covers sectors 992 to 999. At sector
    // 1000 count is 3, which adds no new sector, so silence follows.
    if (sector + count - early > lastSector_) {
        count = static_cast<int>(std::max<int64_t>(lastSector_ - sector + early, 0));
        if (count <= early) {
            fillSilence(next, end);
            return 0;
        }
    }
    next.first = next.end = 0;
    if (early == 0) {
        if (int status = readSectors(sector, count, next))
            return status;
        next.first = sector * sectorFrames;
        next.end = next.first + count * sectorFrames;
        return 0;
    }

    // This is where the new data would begin if the drive positioned exactly: overlap sectors
    // before the previous end.
    int64_t nominal = end - overlap * sectorFrames;
    for (int match = 0; match < matchAttempts; ++match) {
        int status = 0;
        for (int attempt = 0; attempt < readAttempts; ++attempt) {
            // Only retries pause, and only the first retry after a speed or range change; after
            // that the flag stays cleared.
            if (attempt > 0 && speedJustSet_ && settlePause > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(settlePause));
                speedJustSet_ = false;
            }
            status = readSectors(sector - overlap, count, next);
            if (status == 0)
                break;
        }
        if (status)
            return status;
        int64_t offset = 0;
        if (matchOverlap(previous, nominal, next, offset)) {
            // The byte offset becomes frames: a match 8 bytes after nominal places the buffer 2
            // frames later.
            next.first = nominal + offset / 4;
            next.end = next.first + count * sectorFrames;
            // A drive delivering early cannot reach the range's last frames
            // without reading past its last sector: they are silence, or
            // every later fill would land here again.
            if (next.end <= end)
                fillSilence(next, end);
            return 0;
        }
    }
    next.first = nominal;
    next.end = nominal + count * sectorFrames;
    return CdStatus::GapOrOverlap;
}

void DiscReader::fillSilence(Buffer& buffer, int64_t from)
{
    // Zeroes a full read's worth of frames and places them at `from`.
    std::fill(buffer.data.begin(), buffer.data.begin() + static_cast<size_t>(sectorsPerRead_) * sectorBytes, 0);
    buffer.first = from;
    buffer.end = from + sectorsPerRead_ * sectorFrames;
}

bool DiscReader::matchOverlap(const Buffer& previous, int64_t nominal, const Buffer& fresh, int64_t& offset) const
{
    // Half the overlap is compared, and the same value bounds the search: with 3 overlap sectors
    // of 2352 bytes, 3528 bytes are compared and offsets up to ±3524 are tried.
    const int64_t compared = overlap_ * sectorBytes / 2;
    const int64_t previousBytes = (previous.end - previous.first) * 4;
    const int64_t base = (nominal - previous.first) * 4;
    if (compared <= 0 || static_cast<int64_t>(fresh.data.size()) < compared
        || static_cast<int64_t>(previous.data.size()) < previousBytes)
        return false;
    // Only candidates lying wholly inside the previous buffer's data: with
    // an overlap above two thirds of a read the backward ones would
    // otherwise start before it.
    auto matches = [&](int64_t at) {
        return at >= 0 && at + compared <= previousBytes
            && std::memcmp(previous.data.data() + at, fresh.data.data(), static_cast<size_t>(compared)) == 0;
    };
    // Offsets are tried nearest first and alternating (0, +4, −4, +8, −8), so the smallest shift
    // wins.
    for (int64_t k = 0; k < compared; k += 4) {
        if (matches(base + k)) {
            offset = k;
            return true;
        }
        if (k > 0 && matches(base - k)) {
            offset = -k;
            return true;
        }
    }
    return false;
}
