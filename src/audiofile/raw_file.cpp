/*
 * Raw, Text and Tmp audio files share one decoding path. Raw opens a file under a layout the
 * caller gives: encoding, width, rate, channels and bytes to skip. It keeps the skipped bytes so
 * that a save can write them back, and it stores the layout in settings as a fixed little-endian
 * record. Text and Tmp read their layout from a header of their own, then decode as Raw does.
 * reading_ holds the open file's layout and is what the options page shows, writing_ holds the
 * layout of the file being created, and Text's finishFile rewrites its header once every sample is
 * written.
 */
#include "audiofile/raw_file.h"

#include "base/errors.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fail(int code)
{
    throw Oerr::Exception(code);
}

constexpr int recordVersion = 1;

// Little-endian on any host: 44100 is stored as bytes 44 AC 00 00. Once ok is false, nothing more
// is written.
void putInt(Obase::ConfigWrite& stream, bool& ok, int32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    ok = ok && stream.writeData(bytes, 4);
}

int32_t getInt(Obase::ConfigRead& stream)
{
    uint8_t bytes[4];
    if (!stream.readData(bytes, 4))
        throw Obase::ConfigException();
    uint32_t value = 0;
    // Reassembles the little-endian bytes; the cast back to int32_t restores negative values.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return static_cast<int32_t>(value);
}

bool getBool(Obase::ConfigRead& stream)
{
    uint8_t byte;
    // Any nonzero byte reads as true.
    if (!stream.readData(&byte, 1))
        throw Obase::ConfigException();
    return byte != 0;
}

// A layout a file can have: a known encoding, a width its codecs take, a
// rate and channel count the engine holds, and a skip the page offers.
bool plausible(const RawFormat& layout)
{
    // A record comes from a settings stream, so every field is bounded before the layout is used.
    if (layout.encoding < 0 || layout.encoding >= RawFormat::encodingCount)
        return false;
    // A rate of 0 passes here; openFile refuses it later.
    if (layout.rate < 0 || layout.rate > 192000 || layout.channels < 1 || layout.channels > 2)
        return false;
    if (layout.skipBytes < 0 || layout.skipBytes > 100000)
        return false;
    // Only these two encodings are checked against hasRawCodec; the others pass on the bounds
    // alone.
    if (layout.encoding == RawFormat::Pcm || layout.encoding == RawFormat::IeeeFloat)
        return hasRawCodec(layout);
    return true;
}

} // namespace

bool writeRawRecord(Obase::ConfigWrite& stream, const RawFormat& layout)
{
    // 30 bytes in all: seven 4-byte integers, with the two flag bytes after bits.
    bool ok = true;
    putInt(stream, ok, recordVersion);
    putInt(stream, ok, layout.encoding);
    putInt(stream, ok, layout.rate);
    putInt(stream, ok, layout.channels);
    putInt(stream, ok, layout.bits);
    uint8_t flags[2] = { static_cast<uint8_t>(layout.isSigned), static_cast<uint8_t>(layout.bigEndian) };
    ok = ok && stream.writeData(flags, 2);
    putInt(stream, ok, layout.flags);
    putInt(stream, ok, layout.skipBytes);
    return ok;
}

bool readRawRecord(Obase::ConfigRead& stream, RawFormat& layout)
{
    // A record of another version is refused before the rest is read; a short record throws
    // ConfigException from getInt or getBool.
    if (getInt(stream) != recordVersion)
        return false;
    RawFormat read;
    read.encoding = getInt(stream);
    read.rate = getInt(stream);
    read.channels = getInt(stream);
    read.bits = getInt(stream);
    read.isSigned = getBool(stream);
    read.bigEndian = getBool(stream);
    read.flags = getInt(stream);
    read.skipBytes = getInt(stream);
    // layout is left untouched unless the whole record is plausible.
    if (!plausible(read))
        return false;
    // showEndian is not in the record, so the current value is kept.
    read.showEndian = layout.showEndian;
    layout.assignLayout(read);
    return true;
}

// ---- Raw

Raw::Raw()
    : Raw(std::make_unique<RawFormat>())
{
    // What the options page shows for a layout it has not been given.
    reading_->bits = 16;
    reading_->rate = 44100;
    reading_->flags = Oap::Beyond4GB;
}

Raw::Raw(std::unique_ptr<RawFormat> reading)
    : reading_(std::move(reading))
{
}

Raw::~Raw()
{
    shutdown();
    // Released, not deleted.
    if (page_)
        page_->Release();
}

Obase::Page* Raw::CreatePage()
{
    // Made on the first call from the current layout; without pageMaker_ the result is null.
    if (!page_ && pageMaker_)
        page_ = pageMaker_(*reading_);
    return page_;
}

bool Raw::WriteConfig(Obase::ConfigWrite& stream)
{
    // A failed write throws instead of returning false.
    if (!writeRawRecord(stream, *reading_))
        throw Obase::ConfigException();
    return true;
}

bool Raw::ReadConfig(Obase::ConfigRead& stream)
{
    if (!readRawRecord(stream, *reading_))
        return false;
    // The page shows reading_, which the read has just changed.
    if (page_)
        page_->reload();
    return true;
}

Oap::Format* Raw::CurrentFormat()
{
    // The caller gets a copy of the current layout.
    return reading_->copy();
}

void Raw::openFile(const std::string& path, Oap::Format* format)
{
    auto* given = dynamic_cast<RawFormat*>(format);
    // The format must be a RawFormat whose type name is this module's, with a nonzero rate.
    if (!given || std::strcmp(format->TypeName(), Name()) != 0 || given->rate == 0)
        fail(Oerr::FormatNotSupported);
    openLayout(path, *given);
}

void Raw::openLayout(const std::string& path, const RawFormat& layout)
{
    // Before any size is divided by it: a layout of no channels or of a
    // width without a codec opens nothing.
    if (!hasRawCodec(layout) || layout.skipBytes < 0)
        fail(Oerr::FormatNotSupported);
    // The work is done on a copy, so a failed open leaves reading_ as it was.
    std::unique_ptr<RawFormat> reading(reading_->copy());
    reading->assignLayout(layout);
    // An opened file has one rate, so AnyRate is cleared.
    reading->flags &= ~Oap::AnyRate;
    reading->skipData.clear();

    File file;
    if (!file.openForReading(path))
        fail(Oerr::CannotOpen);
    int64_t size = file.size();
    if (size < 0)
        fail(Oerr::CannotRead);
    const int64_t skip = reading->skipBytes;
    if (skip > 0) {
        // A file no longer than the skip holds no samples.
        if (size <= skip)
            fail(Oerr::NoAudio);
        reading->skipData.resize(static_cast<size_t>(skip));
        // The skipped bytes are kept so that createFile can write them back.
        if (file.readAt(reading->skipData.data(), skip, 0) != skip)
            fail(Oerr::CannotRead);
        size -= skip;
    }
    // Two-byte samples in two channels make 4-byte frames: a 1100-byte file with a skip of 100 has
    // 250 frames, and a remainder shorter than a frame is dropped.
    const int64_t frameBytes = int64_t { reading->bytesPerSample() } * reading->channels;
    if (size < frameBytes)
        fail(Oerr::NoAudio);
    file.close();
    // The reader starts after the skipped bytes.
    decoder_ = rawDecoder(*reading, std::make_unique<CodecFileReader>(path, skip, -1));
    if (!decoder_)
        fail(Oerr::FormatNotSupported);
    length_ = size / frameBytes;
    // The options page is bound to this very layout: it changes in place.
    reading_->assignLayout(*reading);
    fileOpen_ = true;
}

void Raw::createFile(const std::string& path, Oap::Format* format)
{
    auto* given = dynamic_cast<RawFormat*>(format);
    // writes lets a subclass narrow what it can save; Text accepts only its text encodings.
    if (!given || std::strcmp(format->TypeName(), Name()) != 0 || given->rate == 0 || !writes(*given)
        || given->skipBytes < 0)
        fail(Oerr::FormatNotSupported);
    std::unique_ptr<RawFormat> writing(reading_->copy());
    writing->assignLayout(*given);
    writing_ = std::move(writing);
    openOutput(path);
    output_.raiseErrors(true);
    // The header bytes read with the file go back as they were; a layout
    // without them gets zeros.
    std::vector<uint8_t> header(static_cast<size_t>(writing_->skipBytes), 0);
    if (!header.empty()) {
        // Missing bytes stay zero and surplus kept bytes are cut off: skipBytes 44 with 20 kept
        // bytes writes those 20 and then 24 zeros.
        std::copy_n(writing_->skipData.begin(), std::min(header.size(), writing_->skipData.size()), header.begin());
        output_.write(header.data(), static_cast<int64_t>(header.size()));
    }
    // The encoder writes after the header, so samples start at skipBytes.
    encoder_ = rawEncoder(*writing_, output_);
}

// ---- Text

namespace {

std::unique_ptr<RawFormat> freshTextFormat()
{
    auto format = std::make_unique<TextFormat>();
    format->encoding = RawFormat::AsciiFloat;
    format->skipBytes = Text::headerBytes;
    // AnyRate, since no rate is known until a header has been read.
    format->flags = Oap::AnyRate | Oap::DecodeWhole | Oap::InexactLength;
    return format;
}

// Matches text against a pattern in which " " stands for any run of white
// space (none too) and "%u" for a number as scanf reads one; answers how
// many numbers were read before the first mismatch.
int scanNumbers(const char* text, const char* pattern, uint32_t* numbers, int most)
{
    // The same white space as isspace in the C locale: space, and tab through carriage return.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    int found = 0;
    const char* p = text;
    for (const char* f = pattern; *f; ++f) {
        if (space(*f)) {
            while (space(*p))
                ++p;
        } else if (f[0] == '%' && f[1] == 'u') {
            // Steps onto the "u"; the loop's ++f then moves past it.
            ++f;
            while (space(*p))
                ++p;
            bool negative = *p == '-';
            if (*p == '-' || *p == '+')
                ++p;
            const char* digits = p;
            while (*p >= '0' && *p <= '9')
                ++p;
            // Stops with the count so far when there are no digits or the output is full.
            if (p == digits || found == most)
                return found;
            // As scanf: wrapped to 32 bits, a minus sign negates.
            uint64_t value = 0;
            for (const char* d = digits; d < p; ++d)
                value = value * 10 + static_cast<uint64_t>(*d - '0');
            auto number = static_cast<uint32_t>(value);
            // For example, "-5" stores 4294967291, as scanf's %u does.
            numbers[found++] = negative ? 0u - number : number;
        } else {
            if (*p != *f)
                return found;
            ++p;
        }
    }
    return found;
}

// "[ASCII 8000Hz, Channels: 1, Samples: 10, Flags: 0]" yields 8000, 1, 10 and 0.
constexpr const char* headerPattern = "[ASCII %uHz, Channels: %u, Samples: %u, Flags: %u]";

void appendNumber(std::string& text, uint64_t value)
{
    char digits[24];
    auto written = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, written.ptr);
}

} // namespace

bool parseTextHeader(const uint8_t* bytes, int count, TextHeader& header)
{
    // A whole header's bytes are needed, though the last one is not examined.
    if (count < Text::headerBytes)
        return false;
    // The header line as text, ending at its last byte.
    char text[Text::headerBytes];
    std::memcpy(text, bytes, Text::headerBytes - 1);
    // The terminator replaces the last byte, which finishFile fills with a line feed.
    text[Text::headerBytes - 1] = 0;
    uint32_t numbers[4];
    if (scanNumbers(text, headerPattern, numbers, 4) != 4)
        return false;
    // The first "]" ends the header; in the example above it sits at index 49, so end is 50.
    const char* bracket = std::strchr(text, ']');
    if (!bracket)
        return false;
    header.rate = numbers[0];
    header.channels = numbers[1];
    header.samples = numbers[2];
    header.flags = numbers[3];
    // end is the offset from which samples are read.
    header.end = static_cast<int>(bracket - text) + 1;
    return true;
}

Text::Text()
    : Raw(freshTextFormat())
{
}

bool Text::probe(const std::string&, const uint8_t* bytes, int count, const std::string&)
{
    TextHeader header;
    // A file is claimed only when its first bytes parse as a header; the path and extension are
    // ignored.
    return parseTextHeader(bytes, count, header);
}

Oap::Format* Text::CurrentFormat()
{
    if (fileOpen_)
        return reading_->copy();
    // With no file open, a fresh default layout.
    return freshTextFormat().release();
}

bool Text::writes(const RawFormat& layout)
{
    // The header and the reader know only numbers as text.
    return (layout.encoding == RawFormat::AsciiFloat || layout.encoding == RawFormat::AsciiInteger)
        && layout.skipBytes == headerBytes && Raw::writes(layout);
}

void Text::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        fail(Oerr::CannotOpen);
    uint8_t bytes[headerBytes];
    if (file.readAt(bytes, headerBytes, 0) != headerBytes)
        fail(Oerr::TypeNotSupported);
    TextHeader header;
    if (!parseTextHeader(bytes, headerBytes, header))
        fail(Oerr::TypeNotSupported);
    // A header that parses but is out of range is Corrupt, not TypeNotSupported.
    if (header.rate < 1 || header.rate > 192000 || header.channels < 1 || header.channels > 2)
        fail(Oerr::Corrupt);
    if (header.samples == 0)
        fail(Oerr::NoAudio);
    file.close();
    std::unique_ptr<RawFormat> reading = freshTextFormat();
    // The lowest bit of Flags chooses integers over floats, matching what finishFile writes.
    reading->encoding = (header.flags & 1) ? RawFormat::AsciiInteger : RawFormat::AsciiFloat;
    reading->rate = static_cast<int>(header.rate);
    reading->channels = static_cast<int>(header.channels);
    // The flags are replaced, which drops AnyRate: the header fixed the rate.
    reading->flags = Oap::DecodeWhole | Oap::InexactLength;
    decoder_ = rawDecoder(*reading, std::make_unique<CodecFileReader>(path, header.end, -1));
    // The length is the header's count, not a figure derived from the file size.
    length_ = header.samples;
    reading_->assignLayout(*reading);
    fileOpen_ = true;
}

void Text::finishFile()
{
    // Built once every sample is written, so the count is known; it is written over the first
    // headerBytes bytes that createFile reserved.
    std::string line = "[ASCII ";
    appendNumber(line, static_cast<uint32_t>(writing_->rate));
    line += "Hz, Channels: ";
    appendNumber(line, static_cast<uint32_t>(writing_->channels));
    line += ", Samples: ";
    appendNumber(line, static_cast<uint32_t>(written_));
    line += ", Flags: ";
    line += writing_->encoding == RawFormat::AsciiInteger ? "1" : "0";
    line += "]";
    // Padded with spaces to headerBytes, with the last two bytes then set to CR LF, so the line
    // always fills exactly headerBytes bytes.
    line.resize(headerBytes, ' ');
    line[headerBytes - 2] = '\r';
    line[headerBytes - 1] = '\n';
    output_.writeAt(line.data(), headerBytes, 0);
}

// ---- Tmp

Tmp::Tmp()
    : Raw(std::make_unique<TmpFormat>())
{
}

namespace {

uint32_t le32(const uint8_t* p)
{
    // Little-endian: bytes 44 AC 00 00 read as 44100.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

bool Tmp::probe(const std::string&, const uint8_t* bytes, int count, const std::string& extension)
{
    // Claims a file only on the ".tmp" extension, the tag, at most two channels, a rate up to
    // 200000 and zeros in bytes 10 and 11; at least 13 bytes are needed.
    return extension == ".tmp" && count >= 13 && std::memcmp(bytes, "OVTM", 4) == 0 && le16(bytes + 8) <= 2
        && le32(bytes + 4) <= 200000 && le16(bytes + 10) == 0;
}

Oap::Format* Tmp::CurrentFormat()
{
    if (fileOpen_)
        return reading_->copy();
    // With no file open, a new default layout.
    return new TmpFormat;
}

void Tmp::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        fail(Oerr::CannotOpen);
    uint8_t header[headerBytes];
    // A file shorter than the header has no audio.
    if (file.readAt(header, headerBytes, 0) != headerBytes)
        fail(Oerr::NoAudio);
    file.close();
    if (std::memcmp(header, "OVTM", 4) != 0)
        fail(Oerr::TypeNotSupported);
    uint32_t rate = le32(header + 4);
    uint16_t channels = le16(header + 8);
    if (channels == 0 || channels > 2 || rate > 200000 || le16(header + 10) != 0)
        fail(Oerr::Corrupt);
    // A rate of 0 is refused as FormatNotSupported rather than Corrupt.
    if (rate == 0)
        fail(Oerr::FormatNotSupported);
    TmpFormat layout;
    // The samples are 32-bit IEEE floats after the header, opened through Raw's shared path.
    layout.encoding = RawFormat::IeeeFloat;
    layout.bits = 32;
    layout.rate = static_cast<int>(rate);
    layout.channels = channels;
    layout.skipBytes = headerBytes;
    openLayout(path, layout);
}

void Tmp::createFile(const std::string&, Oap::Format*)
{
    // Files of this kind are only read.
    fail(Oerr::InterfaceNotSupported);
}
