/*
 * Reads and writes the Extended Audio container: a 72-byte header holding the sample layout, then
 * 8-byte-padded chunks tagged by 8 characters with 64-bit sizes. openFile checks the header and
 * stores the layout in reading_ before walkChunks visits the DETAILS, MARKERS and WAVEFORM chunks.
 * walkChunks passes the first two to readDetails and readMarkers when info_ or cues_ is set, and
 * notes where the samples lie. createFile writes the header, the details, the markers and a
 * WAVEFORM header with zero sizes. After the samples, finishFile pads the file and patches those
 * sizes and the frame count. Questions about damage go through askOnce, so an open asks at most
 * one.
 */
#include "audiofile/xac.h"

#include "audiofile/byte_fields.h"
#include "audiofile/cue_list.h"
#include "audiofile/format_list.h"
#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace ByteFields;

namespace {

// Only its 8 characters are compared or written, never a terminator.
constexpr const char* signature = "XACFF100";
constexpr const char* askFileSize = "Internal file size is incorrect.  The file may be corrupt.\n\nOpen anyway?";
constexpr const char* askInconsistent
    = "Файл содержит противоречивые данные, испорчен или усечен.\n\nВсе равно открыть?";
constexpr const char* askOrder = "File contains information that is not ordered correctly.\n\nOpen anyway?";

// Tags are exactly 8 characters, space-padded where needed, and are compared without a terminator.
constexpr int tagBytes = 8;
// A chunk header is a tag followed by a 64-bit little-endian body size.
constexpr int chunkHeaderBytes = 16;
// Both probe and openFile reject any other FORMAT body size.
constexpr uint64_t formatBodyBytes = 40;
// Caps the name and text lengths of a marker, terminator included, both when reading and when
// writing.
constexpr uint32_t longestMarkerText = 100000;

// The information items' tags, in item order.
constexpr const char* itemTags[Oap::infoItemCount] = { "ALBUM   ", "ARTIST  ", "COPYRIGH", "DESCRIPT", "DATE    ",
    "GENRE   ", "TITLE   ", "URL     ", "TOOL    ", "TRACKNUM", "ISRC    " };

bool isTag(const uint8_t* p, const char* tag)
{
    // Exactly 8 bytes are compared, so every tag string passed in must be 8 characters long.
    return std::memcmp(p, tag, tagBytes) == 0;
}

// Sizes are padded to 8 bytes; callers have bounded size by the file's.
uint64_t padded(uint64_t size)
{
    // Rounds up to a multiple of 8: 13 gives 16 and 16 stays 16.
    return (size + 7) & ~uint64_t { 7 };
}

// Builds a format-list entry allocated with new and returned raw. Its rate is 0 with AnyRate set,
// so any rate can be chosen; preferred adds DefaultFormat.
XacFormat* layout(int encoding, int bits, int channels, bool preferred)
{
    auto* format = new XacFormat;
    format->encoding = encoding;
    format->bits = bits;
    format->channels = channels;
    format->rate = 0;
    format->flags = Oap::AnyRate | Oap::Beyond4GB | (preferred ? Oap::DefaultFormat : 0);
    return format;
}

// Appends little-endian fields and padded chunks to a byte buffer.
struct Output {
    std::vector<uint8_t> bytes;

    void tag(const char* text) { bytes.insert(bytes.end(), text, text + tagBytes); }
    void u16(uint32_t v)
    {
        bytes.resize(bytes.size() + 2);
        put16le(bytes.data() + bytes.size() - 2, v);
    }
    void u32(uint32_t v)
    {
        bytes.resize(bytes.size() + 4);
        put32le(bytes.data() + bytes.size() - 4, v);
    }
    void u64(uint64_t v)
    {
        bytes.resize(bytes.size() + 8);
        put64le(bytes.data() + bytes.size() - 8, v);
    }
    // Writes the string together with its terminating zero byte.
    void text(const std::string& value) { bytes.insert(bytes.end(), value.c_str(), value.c_str() + value.size() + 1); }
    void pad() { bytes.resize(padded(bytes.size()), 0); }
    // The stored size counts the body but not its padding; a 13-byte body gives 8 + 8 + 13 + 3 =
    // 32 bytes.
    void chunk(const char* name, const std::vector<uint8_t>& body)
    {
        tag(name);
        u64(body.size());
        bytes.insert(bytes.end(), body.begin(), body.end());
        pad();
    }
};

} // namespace

// The default layout is 16-bit stereo 44100 Hz signed little-endian PCM. Beyond4GB is set, but
// AnyRate is not.
XacFormat::XacFormat()
{
    encoding = Pcm;
    bits = 16;
    channels = 2;
    rate = 44100;
    isSigned = true;
    bigEndian = false;
    showEndian = false;
    flags = Oap::Beyond4GB;
}

Oap::FormatList* makeXacFormatList()
{
    auto* list = new OwnedFormatList;
    // PCM at 8, 16, 24 and 32 bits in stereo and mono, with both 16-bit entries marked default,
    // then 32-bit float in stereo and mono: ten entries.
    for (int bits : { 8, 16, 24, 32 })
        for (int channels : { 2, 1 })
            list->add(layout(RawFormat::Pcm, bits, channels, bits == 16));
    for (int channels : { 2, 1 })
        list->add(layout(RawFormat::IeeeFloat, 32, channels, false));
    return list;
}

// What the chunk walk found.
struct Xac::Walk {
    // Stays 0 for a usable walk; otherwise it holds the Oerr code that stopped it.
    int code = 0;
    bool haveData = false;
    uint64_t dataStart = 0;
    uint64_t dataSize = 0;
    // The frame count stored at the start of the WAVEFORM body, not yet checked against dataSize.
    uint64_t frames = 0;
    bool detailsSeen = false;
    bool markersSeen = false;
    bool waveformSeen = false;
};

Xac::Xac() = default;

bool Xac::probe(const std::string&, const uint8_t* bytes, int count, const std::string&)
{
    // More than 96 bytes are required: the signature, the FORMAT tag at 16 and a body size of 40
    // at 24.
    return count > 96 && std::memcmp(bytes, signature, 8) == 0 && isTag(bytes + 16, "FORMAT  ")
        && get64le(bytes + 24) == formatBodyBytes;
}

Oap::Format* Xac::CurrentFormat()
{
    // Either branch returns a newly allocated format for the caller.
    if (fileOpen_)
        return reading_.copy();
    return new XacFormat;
}

void Xac::askOnce(const char* message)
{
    if (damaged_)
        return;
    askOrCancel(message);
    // Set only once askOrCancel returns, so later calls skip the question.
    damaged_ = true;
}

void Xac::openFile(const std::string& path, Oap::Format*)
{
    damaged_ = false;
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    const int64_t fileSize = file.size();
    uint8_t header[headerBytes] = {};
    const int64_t got = file.readAt(header, headerBytes, 0);
    // Without the signature the file is a different type; with the signature but a short header it
    // is corrupt.
    if (got < 8 || std::memcmp(header, signature, 8) != 0)
        throw Oerr::Exception(Oerr::TypeNotSupported);
    if (got < headerBytes)
        throw Oerr::Exception(Oerr::Corrupt);
    // Every size below is compared with what the file really holds, never
    // added to first: a size near 2^64 would wrap around.
    const auto available = static_cast<uint64_t>(fileSize - 16);
    uint64_t rest = get64le(header + 8);
    if (rest > available) {
        askOrCancel(askFileSize);
        rest = available;
        damaged_ = true;
    }
    // Fixed header offsets: rate at 60, channels at 68, bits at 70, and the encoding tag at 32.
    const uint32_t rate = get32le(header + 60);
    const int channels = get16le(header + 68);
    const int bits = get16le(header + 70);
    if (get64le(header + 24) != formatBodyBytes || channels == 0 || rate == 0)
        throw Oerr::Exception(Oerr::Corrupt);
    if (bits < 1 || bits > 64 || channels > 2 || rate < 100 || rate > 192000)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    XacFormat reading;
    if (isTag(header + 32, "PCM     "))
        reading.encoding = RawFormat::Pcm;
    else if (isTag(header + 32, "FLOAT   "))
        reading.encoding = RawFormat::IeeeFloat;
    else
        throw Oerr::Exception(Oerr::FormatNotSupported);
    reading.bits = bits;
    reading.channels = channels;
    reading.rate = static_cast<int>(rate);

    // Markers convert their frames to seconds at this rate as they are read.
    reading_ = reading;
    Walk walk;
    walkChunks(file, 16 + rest, walk);
    // A No answer is rethrown as is and is never treated as damage to ask about.
    if (walk.code == Oerr::Cancelled)
        throw Oerr::Exception(walk.code);
    // Damage found after usable samples prompts a question, and the file then opens with what the
    // walk gathered.
    if (walk.code != 0 && walk.dataSize != 0 && walk.frames != 0) {
        askOnce(askInconsistent);
        walk.code = 0;
    }
    if (walk.code != 0)
        throw Oerr::Exception(walk.code);

    reading.flags &= ~Oap::AnyRate;
    if (!hasRawCodec(reading))
        throw Oerr::Exception(Oerr::FormatNotSupported);
    // A damaged file's stored count can promise more than its data holds.
    const auto frameBytes = static_cast<uint64_t>(reading.bytesPerSample()) * static_cast<uint64_t>(channels);
    const uint64_t held = walk.dataSize / frameBytes;
    // With dataSize 6000, 4-byte frames hold 1500 frames; a stored 2000 becomes 1500, and a stored
    // 0 takes all 1500.
    const uint64_t frames = walk.frames == 0 ? held : std::min(walk.frames, held);
    // The decoder reads whole frames only, so a trailing partial frame is left out.
    decoder_ = rawDecoder(reading,
        std::make_unique<CodecFileReader>(
            path, static_cast<int64_t>(walk.dataStart), static_cast<int64_t>(frames * frameBytes)));
    if (!decoder_)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    length_ = static_cast<int64_t>(frames);
    reading_ = reading;
    fileOpen_ = true;
}

void Xac::walkChunks(File& file, uint64_t end, Walk& walk)
{
    uint64_t position = headerBytes;
    try {
        // position < end is tested first so that end - position cannot wrap. Fewer than 17 bytes
        // left ends the walk.
        while (position < end && end - position > chunkHeaderBytes) {
            uint8_t header[chunkHeaderBytes];
            if (file.readAt(header, chunkHeaderBytes, static_cast<int64_t>(position)) != chunkHeaderBytes)
                throw Oerr::Exception(Oerr::Corrupt);
            uint64_t size = get64le(header + tagBytes);
            // A zero size would keep the walk in place, so it is treated as corruption.
            if (size == 0)
                throw Oerr::Exception(Oerr::Corrupt);
            const uint64_t body = position + chunkHeaderBytes;
            // end - body cannot wrap because more than 16 bytes remain. An oversized chunk prompts
            // a question and is cut to what remains.
            if (size > end - body) {
                askOnce(askInconsistent);
                size = end - body;
            }
            const bool details = isTag(header, "DETAILS ");
            const bool markers = isTag(header, "MARKERS ");
            const bool waveform = isTag(header, "WAVEFORM");
            // The expected order is DETAILS, then MARKERS, then WAVEFORM, each once. A repeat, or
            // an earlier kind after a later one, prompts a question. Unknown tags are skipped.
            const bool outOfOrder = (details && (walk.detailsSeen || walk.markersSeen || walk.waveformSeen))
                || (markers && (walk.markersSeen || walk.waveformSeen)) || (waveform && walk.waveformSeen);
            if (outOfOrder)
                askOnce(askOrder);
            if (details) {
                walk.detailsSeen = true;
                if (info_)
                    readDetails(file, body, size);
            } else if (markers) {
                walk.markersSeen = true;
                if (cues_)
                    readMarkers(file, body, size);
            } else if (waveform) {
                walk.waveformSeen = true;
                // A body under 8 bytes cannot hold the frame count.
                if (size < 8)
                    throw Oerr::Exception(Oerr::Corrupt);
                uint8_t count[8];
                if (file.readAt(count, 8, static_cast<int64_t>(body)) != 8)
                    throw Oerr::Exception(Oerr::Corrupt);
                // A repeated WAVEFORM replaces the values of the earlier one.
                walk.haveData = true;
                walk.frames = get64le(count);
                walk.dataStart = body + 8;
                walk.dataSize = size - 8;
            }
            // size is at least 1 and at most what the file holds, so the
            // walk moves forward and the sum cannot wrap.
            position = body + padded(size);
        }
    } catch (const Oerr::Exception& failure) {
        walk.code = failure.code();
        return;
    }
    // A clean walk still needs a WAVEFORM with data bytes or a nonzero count; otherwise it reports
    // NoAudio.
    walk.code = walk.haveData && (walk.dataSize != 0 || walk.frames != 0) ? 0 : Oerr::NoAudio;
}

// Items are nested tag-and-size chunks. A short read, or an item that reaches the parent's end,
// stops the read quietly without an error.
void Xac::readDetails(File& file, uint64_t body, uint64_t size)
{
    uint64_t position = body;
    const uint64_t end = body + size;
    while (end - position > chunkHeaderBytes) {
        uint8_t header[chunkHeaderBytes];
        if (file.readAt(header, chunkHeaderBytes, static_cast<int64_t>(position)) != chunkHeaderBytes)
            return;
        const uint64_t itemBody = position + chunkHeaderBytes;
        // An item ends with its parent at the latest.
        const uint64_t itemSize = std::min(get64le(header + tagBytes), end - itemBody);
        // Items with unknown tags and items of size zero are skipped.
        for (int item = 0; item < Oap::infoItemCount && itemSize != 0; ++item) {
            if (!isTag(header, itemTags[item]))
                continue;
            std::string text(static_cast<size_t>(itemSize), '\0');
            if (file.readAt(text.data(), static_cast<int64_t>(itemSize), static_cast<int64_t>(itemBody))
                != static_cast<int64_t>(itemSize))
                return;
            // The text is cut at its first zero, dropping the terminator and any padding.
            text.resize(std::strlen(text.c_str()));
            info_->Set(item, text.c_str());
            break;
        }
        const uint64_t step = padded(itemSize);
        // Stops once the next item would start at or past the end, which also keeps the sum from
        // overshooting.
        if (step >= end - itemBody)
            return;
        position = itemBody + step;
    }
}

// The body is a 64-bit count followed by MARKER chunks. Each one holds a 64-bit frame, a 32-bit
// name length, the name, a 32-bit text length and the text. Any bad marker ends the read quietly,
// and the cues already added are kept.
void Xac::readMarkers(File& file, uint64_t body, uint64_t size)
{
    if (size < 8)
        return;
    uint8_t field[8];
    if (file.readAt(field, 8, static_cast<int64_t>(body)) != 8)
        return;
    const uint64_t count = get64le(field);
    const uint64_t end = body + size;
    uint64_t position = body + 8;
    std::vector<uint8_t> marker;
    // Both the stored count and the chunk's end bound the loop, so a huge count cannot drive it on
    // its own.
    for (uint64_t i = 0; i < count && end - position > chunkHeaderBytes; ++i) {
        uint8_t header[chunkHeaderBytes];
        if (file.readAt(header, chunkHeaderBytes, static_cast<int64_t>(position)) != chunkHeaderBytes)
            return;
        const uint64_t markerBody = position + chunkHeaderBytes;
        const uint64_t markerSize = get64le(header + tagBytes);
        // The lengths inside are checked against this size, and the size
        // against the chunk that holds it.
        if (!isTag(header, "MARKER  ") || markerSize < 17 || markerSize > end - markerBody
            || markerSize > 16 + 2 * uint64_t { longestMarkerText })
            return;
        marker.resize(static_cast<size_t>(markerSize));
        if (file.readAt(marker.data(), static_cast<int64_t>(markerSize), static_cast<int64_t>(markerBody))
            != static_cast<int64_t>(markerSize))
            return;
        const uint64_t frame = get64le(marker.data());
        const uint32_t nameLength = get32le(marker.data() + 8);
        // 16 + nameLength ≤ markerSize guarantees that the text length field at 12 + nameLength
        // lies inside the buffer.
        if (nameLength < 1 || nameLength > longestMarkerText || 16 + uint64_t { nameLength } > markerSize)
            return;
        const uint32_t textLength = get32le(marker.data() + 12 + nameLength);
        if (textLength > longestMarkerText || 16 + uint64_t { nameLength } + textLength > markerSize)
            return;
        char* name = reinterpret_cast<char*>(marker.data() + 12);
        // The last byte is forced to zero so the string ends inside the buffer even when the
        // stored terminator is missing.
        name[nameLength - 1] = '\0';
        char* text = reinterpret_cast<char*>(marker.data() + 16 + nameLength);
        if (textLength > 0)
            text[textLength - 1] = '\0';
        // Frame 88200 at 44100 Hz gives a position of 2.0 seconds.
        Oap::CuePoint cue { static_cast<double>(frame) / reading_.rate, name, textLength > 0 ? text : "" };
        cues_->Add(&cue);
        position = markerBody + padded(markerSize);
    }
}

void Xac::createFile(const std::string& path, Oap::Format* format)
{
    auto* given = dynamic_cast<XacFormat*>(format);
    // Only signed little-endian PCM or float with one or two channels, a positive rate and a raw
    // codec, given as an XacFormat of this type, is accepted.
    if (!given || std::strcmp(format->TypeName(), Name()) != 0 || given->rate <= 0 || given->bits > 64
        || given->channels < 1 || given->channels > 2
        || (given->encoding != RawFormat::Pcm && given->encoding != RawFormat::IeeeFloat) || given->bigEndian
        || !given->isSigned || !hasRawCodec(*given))
        throw Oerr::Exception(Oerr::FormatNotSupported);
    writing_ = *given;
    openOutput(path);
    output_.raiseErrors(true);

    const int sampleBytes = writing_.bytesPerSample();
    Output out;
    out.tag(signature);
    // Placeholder for the size after offset 16, which finishFile patches.
    out.u64(0);
    out.tag("FORMAT  ");
    out.u64(formatBodyBytes);
    out.tag(writing_.encoding == RawFormat::IeeeFloat ? "FLOAT   " : "PCM     ");
    out.tag("NONE    ");
    out.u32(static_cast<uint32_t>(sampleBytes * writing_.channels));
    out.u64(1);
    out.u32(static_cast<uint32_t>(writing_.rate));
    out.u32(0);
    out.u16(static_cast<uint32_t>(writing_.channels));
    // The bits field holds whole bytes × 8, so 3-byte samples are stored as 24.
    out.u16(static_cast<uint32_t>(sampleBytes * 8));
    output_.write(out.bytes.data(), static_cast<int64_t>(out.bytes.size()));
    writeDetails();
    writeMarkers();
    // Placeholders for the WAVEFORM size and frame count, which finishFile patches; the samples
    // follow them.
    Output waveform;
    waveform.tag("WAVEFORM");
    waveform.u64(0);
    waveform.u64(0);
    const int64_t start = output_.seek(0, File::Origin::Current);
    output_.write(waveform.bytes.data(), static_cast<int64_t>(waveform.bytes.size()));
    // Points at the frame count field, and the WAVEFORM size sits 8 bytes before it.
    waveformField_ = start + chunkHeaderBytes;
    encoder_ = rawEncoder(writing_, output_);
}

// Only non-empty items are written, each with its terminator as a nested chunk. If no item
// qualifies, no DETAILS chunk is written.
void Xac::writeDetails()
{
    if (!info_)
        return;
    Output items;
    for (int item = 0; item < Oap::infoItemCount; ++item) {
        const char* value = info_->Get(item);
        if (!value || !*value)
            continue;
        std::vector<uint8_t> body(value, value + std::strlen(value) + 1);
        items.chunk(itemTags[item], body);
    }
    if (items.bytes.empty())
        return;
    Output chunk;
    chunk.chunk("DETAILS ", items.bytes);
    output_.write(chunk.bytes.data(), static_cast<int64_t>(chunk.bytes.size()));
}

void Xac::writeMarkers()
{
    if (!cues_ || cues_->count <= 0)
        return;
    // The whole count: a 16-bit one would lose every cue past 65535.
    Output body;
    // Placeholder count, patched at 838 with the markers actually written, since cues without a
    // name are skipped.
    body.u64(0);
    uint64_t written = 0;
    for (int i = 0; i < cues_->count; ++i) {
        const Oap::CuePoint* cue = cues_->Get(i);
        if (!cue || !cue->name)
            continue;
        std::string name = cue->name;
        // Cut one short of the limit so that the length with its terminator passes the reader's
        // check.
        name.resize(std::min<size_t>(name.size(), longestMarkerText - 1));
        std::string text = cue->text ? cue->text : "";
        text.resize(std::min<size_t>(text.size(), longestMarkerText - 1));
        // Rounds to the nearest frame: 1.00001 s at 44100 Hz gives 44100.441, and adding 0.5 and
        // truncating yields 44100.
        const double frames = std::trunc(cue->position * writing_.rate + 0.5);
        Output marker;
        // Negative positions become 0. The 1.8e19 cap stays below 2^64 so the conversion stays in
        // range.
        marker.u64(frames > 0 ? static_cast<uint64_t>(std::min(frames, 1.8e19)) : 0);
        marker.u32(static_cast<uint32_t>(name.size() + 1));
        marker.text(name);
        // Empty text is written as length 0 with no bytes, which the reader turns back into "".
        marker.u32(text.empty() ? 0 : static_cast<uint32_t>(text.size() + 1));
        if (!text.empty())
            marker.text(text);
        body.chunk("MARKER  ", marker.bytes);
        ++written;
    }
    put64le(body.bytes.data(), written);
    Output chunk;
    chunk.chunk("MARKERS ", body.bytes);
    output_.write(chunk.bytes.data(), static_cast<int64_t>(chunk.bytes.size()));
}

void Xac::finishFile()
{
    int64_t end = output_.seek(0, File::Origin::End);
    // Bytes from the frame count field to the end, which is the WAVEFORM body size before padding.
    const int64_t waveformSize = end - waveformField_;
    const uint8_t zeros[8] = {};
    if (end % 8 != 0) {
        output_.write(zeros, 8 - end % 8);
        end += 8 - end % 8;
    }
    uint8_t field[8];
    // Stored as end - 16 to match the reader's 16 + rest.
    put64le(field, static_cast<uint64_t>(end - 16));
    output_.writeAt(field, 8, 8);
    put64le(field, static_cast<uint64_t>(waveformSize));
    output_.writeAt(field, 8, waveformField_ - 8);
    put64le(field, static_cast<uint64_t>(written_));
    // written_ fills the frame count field that createFile left at zero.
    output_.writeAt(field, 8, waveformField_);
}
