#include "audiofile/mpeg.h"

#include "audiofile/id3_tags.h"
#include "audiofile/mpeg_codec.h"
#include "base/errors.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fail(int code)
{
    throw Oerr::Exception(code);
}

// The largest tag whose items are read; a bigger one is only skipped.
constexpr int64_t readableTagBytes = 16 << 20;

// Reads up to count bytes at offset; fewer at the end of the file.
std::vector<uint8_t> readBytes(File& file, int64_t offset, int64_t count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(0, count)));
    int64_t got = bytes.empty() ? 0 : file.readAt(bytes.data(), count, offset);
    bytes.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
    return bytes;
}

// Frames of the stream in up to count bytes from start, into format.
int scanFile(File& file, int64_t start, int count, MpegFormat& format, int wanted)
{
    std::vector<uint8_t> bytes = readBytes(file, start, count);
    if (bytes.size() < 128)
        return 0;
    return scanMpegFrames(bytes.data(), bytes.size(), format, wanted);
}

bool hasId3v1(File& file, int64_t size, int64_t dataStart)
{
    if (size - dataStart < 128)
        return false;
    std::vector<uint8_t> last = readBytes(file, size - 128, 128);
    return last.size() == 128 && std::toupper(last[0]) == 'T' && std::toupper(last[1]) == 'A'
        && std::toupper(last[2]) == 'G';
}

void readTags(File& file, int64_t size, int64_t dataStart, Oap::InfoList& info)
{
    std::vector<uint8_t> head = readBytes(file, 0, 10);
    int64_t tagSize = id3v2TagSize(head.data(), head.size());
    if (tagSize > 0 && (head[3] == 3 || head[3] == 4)) {
        std::vector<uint8_t> tag = readBytes(file, 0, std::min(tagSize, readableTagBytes));
        if (readId3v2(tag.data(), tag.size(), info))
            return;
    }
    if (hasId3v1(file, size, dataStart)) {
        std::vector<uint8_t> last = readBytes(file, size - 128, 128);
        readId3v1(last.data(), info);
    }
}

} // namespace

int64_t mpegDataStart(File& file)
{
    int64_t size = file.size();
    int64_t start = 0;
    // Tags may follow one another; each is skipped by its own size.
    for (;;) {
        uint8_t head[10];
        if (size - start < 10 || file.readAt(head, 10, start) != 10)
            return start;
        int64_t tagSize = id3v2TagSize(head, 10);
        if (tagSize == 0 || start + tagSize > size)
            return start;
        start += tagSize;
    }
}

Mpeg::~Mpeg()
{
    shutdown();
    if (page_)
        page_->Release();
}

bool Mpeg::probe(const std::string& path, const uint8_t*, int, const std::string& extension)
{
    if (extension != ".mp3")
        return false;
    File file;
    if (!file.openForReading(path))
        return false;
    MpegFormat format;
    return scanFile(file, mpegDataStart(file), probeScanBytes, format, 2) > 1;
}

Obase::Page* Mpeg::CreatePage()
{
    if (!page_ && pageMaker_)
        page_ = pageMaker_(settings_);
    return page_;
}

bool Mpeg::WriteConfig(Obase::ConfigWrite& stream)
{
    if (!settings_.write(stream))
        throw Obase::ConfigException();
    return true;
}

bool Mpeg::ReadConfig(Obase::ConfigRead& stream)
{
    if (!settings_.read(stream))
        return false;
    if (page_)
        page_->reload();
    return true;
}

void Mpeg::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        fail(Oerr::CannotOpen);
    const int64_t size = file.size();
    if (size < 0)
        fail(Oerr::CannotRead);
    const int64_t dataStart = mpegDataStart(file);
    // A tag that claims more than the file holds would have the decoder skip
    // past the end and find no frame at all: there is no audio to read, as a
    // WAVE without its data says.
    uint8_t head[10];
    if (size - dataStart >= 10 && file.readAt(head, 10, dataStart) == 10) {
        int64_t tagSize = id3v2TagSize(head, 10);
        if (tagSize > 0 && dataStart + tagSize > size)
            fail(Oerr::NoAudio);
    }
    MpegFormat found;
    if (scanFile(file, dataStart, probeScanBytes, found, 2) < 2)
        fail(Oerr::TypeNotSupported);
    int64_t dataLength = size - dataStart;
    if (dataLength <= 127)
        fail(Oerr::NoAudio);
    // A longer look tells a VBR stream by its changing bit rates.
    MpegFormat longer;
    if (scanFile(file, dataStart, vbrScanBytes, longer, -1) > 6 && longer.bitRate >= found.bitRate)
        found = longer;
    if (static_cast<unsigned>(found.mode) > 3 || found.rate < 8000 || found.rate > 48000)
        fail(Oerr::Corrupt);
    if (info_)
        readTags(file, size, dataStart, *info_);
    // A trailing ID3v1 tag is not fed to the decoder.
    if (hasId3v1(file, size, dataStart))
        dataLength -= 128;
    // An estimate: the store the host decodes into grows to the real length.
    auto length = static_cast<int64_t>(static_cast<double>(dataLength) * 8 / found.bitRate * found.rate + 2304);
    if (length <= 0)
        fail(Oerr::NoAudio);
    file.close();

    settings_.rate = found.rate;
    settings_.bitRate = found.bitRate;
    settings_.maxBitRate = found.maxBitRate;
    settings_.mode = found.mode;
    settings_.flags = MpegFormat::defaultFlags | (found.flags & MpegFormat::Vbr);
    decoder_ = std::make_unique<MpegDecoder>(
        std::make_unique<CodecFileReader>(path, dataStart, dataLength), settings_.Channels(), settings_.rate);
    length_ = length;
}

void Mpeg::createFile(const std::string& path, Oap::Format* format)
{
    auto* given = dynamic_cast<MpegFormat*>(format);
    if (!given || std::strcmp(format->TypeName(), MpegFormat::typeName) != 0 || given->rate == 0
        || given->bitRate <= 99)
        fail(Oerr::FormatNotSupported);
    openOutput(path);
    output_.raiseErrors(true);
    lengthFrameOffset_ = 0;
    int64_t dataStart = 0;
    if (info_) {
        Id3v2Written tag = makeId3v2(*info_);
        if (!tag.bytes.empty()) {
            output_.write(tag.bytes.data(), static_cast<int64_t>(tag.bytes.size()));
            lengthFrameOffset_ = static_cast<int64_t>(tag.lengthOffset);
            dataStart = static_cast<int64_t>(tag.bytes.size());
        }
    }
    writeRate_ = given->rate;
    encoder_ = std::make_unique<MpegEncoder>(output_, dataStart, *given);
}

void Mpeg::finishFile()
{
    if (lengthFrameOffset_ == 0 || writeRate_ <= 0)
        return;
    auto milliseconds = static_cast<int64_t>(static_cast<double>(written_) / writeRate_ * 1000 + 0.5);
    std::string digits = trackLengthText(milliseconds);
    if (digits.empty())
        return;
    try {
        output_.writeAt(digits.data(), static_cast<int64_t>(digits.size()),
            lengthFrameOffset_ + static_cast<int64_t>(trackLengthDigitsOffset));
    } catch (const Oerr::Exception&) {
        // The length is a hint to players; the stream is whole without it.
    }
}
