/*
 * Reads ID3v2.3 and ID3v2.4 tags and ID3v1 tags into an information list, and builds an ID3v2.3
 * tag from one. Reading checks the tag header, undoes unsynchronisation, skips any extended header
 * and walks the frames. Each readable frame goes to readFrame, which maps text, URL and comment
 * frames to items through frameItems and turns Latin-1, UTF-16 or UTF-8 text into UTF-8. Writing
 * walks frameItems the other way, choosing Latin-1 or UTF-16 per text. It closes with a track
 * length frame of twelve zero digits, whose offset is returned so the caller can patch the real
 * length in place.
 */
#include "audiofile/id3_tags.h"

#include "audiofile/byte_fields.h"
#include "audiofile/cue_list.h"

#include <array>
#include <cctype>
#include <cstring>

using namespace ByteFields;

namespace {

// A four-character frame ID and the information item its text belongs to.
struct FrameItem {
    const char* id;
    int item;
};
// The text and URL frames and the items they carry, in the order written.
constexpr FrameItem frameItems[] = { { "TALB", InfoItem::Album }, { "TPE1", InfoItem::Artist },
    { "TCOP", InfoItem::Copyright }, { "TYER", InfoItem::Date }, { "TCON", InfoItem::Genre },
    { "TIT2", InfoItem::Title }, { "WOAR", InfoItem::Url }, { "TSSE", InfoItem::Tool },
    { "TRCK", InfoItem::TrackNumber }, { "TSRC", InfoItem::Isrc } };

// The ID3v1 genre names, indexed by the genre byte at offset 127 of an ID3v1 tag.
constexpr const char* genres[] = { "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel",
    "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",
    "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House",
    "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal",
    "Anime", "JPop", "SynthPop" };
// readId3v1 relies on this bound to ignore genre bytes past the table.
static_assert(std::size(genres) == 148);

// The values of a text frame's leading encoding byte. readFrame passes that byte on unchecked, so
// any value above Utf8 reaches decodeText's default case.
enum Encoding : int { Latin1 = 0, Utf16 = 1, Utf16Be = 2, Utf8 = 3 };

// Chooses one to four bytes by the code point's range; for example 0xE9 gives C3 A9.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of UTF-8 text; a byte that starts no valid sequence
// stands for itself, as Latin-1.
std::vector<uint32_t> codePoints(const std::string& text)
{
    std::vector<uint32_t> points;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint8_t b = p[i];
        // Lead bytes 0xC2 to 0xDF take one continuation byte, 0xE0 to 0xEF take two, and 0xF0 to
        // 0xF7 take three. ASCII, stray continuation bytes, 0xC0, 0xC1 and 0xF8 upward stand
        // alone.
        int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
        if (b >= 0xF8)
            extra = 0;
        // Keeps the lead byte's payload bits. For C3 A9 the mask is 0x1F, leaving 0x03, and the
        // loop below makes 0x03 << 6 | 0x29 = 0xE9.
        uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; valid && k <= extra; ++k)
            valid = i + k < n && (p[i + k] & 0xC0) == 0x80;
        // A truncated or broken sequence yields only its lead byte. The scan then resumes at the
        // very next byte, so the following bytes are judged again on their own.
        if (extra > 0 && !valid) {
            points.push_back(b);
            ++i;
            continue;
        }
        for (int k = 1; k <= extra; ++k)
            c = c << 6 | (p[i + k] & 0x3F);
        points.push_back(c);
        i += 1 + static_cast<size_t>(extra);
    }
    return points;
}

// Each byte is its own code point; the text ends at the first zero byte.
std::string latin1ToUtf8(const uint8_t* p, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n && p[i] != 0; ++i)
        appendUtf8(out, p[i]);
    return out;
}

// UTF-16 up to its terminator; bigEndian unless a byte-order mark says
// otherwise. used gets the bytes taken, terminator included.
std::string utf16ToUtf8(const uint8_t* p, size_t n, bool bigEndian, bool markAllowed, size_t* used = nullptr)
{
    size_t i = 0;
    // A byte-order mark overrides the caller's order and is skipped; decodeText permits a mark
    // only for encoding 1.
    if (markAllowed && n >= 2) {
        if (p[0] == 0xFE && p[1] == 0xFF) {
            bigEndian = true;
            i = 2;
        } else if (p[0] == 0xFF && p[1] == 0xFE) {
            bigEndian = false;
            i = 2;
        }
    }
    std::string out;
    auto unit = [&](size_t at) { return bigEndian ? get16be(p + at) : get16le(p + at); };
    // Walks whole 16-bit units, so an odd trailing byte is dropped. A zero unit ends the text and
    // is counted in used.
    for (; i + 1 < n; i += 2) {
        uint32_t c = unit(i);
        if (c == 0) {
            i += 2;
            break;
        }
        // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is passed on as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, c);
    }
    if (used)
        *used = std::min(i, n);
    return out;
}

// Bytes up to a one-byte terminator.
size_t terminated8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n && p[i] != 0)
        ++i;
    return i;
}

// Item texts are kept to one line: carriage returns and line feeds become spaces.
std::string cleaned(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// A text of the frame's encoding; false for an encoding the tag cannot have.
bool decodeText(int encoding, const uint8_t* p, size_t n, std::string& text, size_t* used = nullptr)
{
    size_t length = 0;
    switch (encoding) {
    case Latin1:
        length = terminated8(p, n);
        text = latin1ToUtf8(p, length);
        break;
    case Utf8:
        length = terminated8(p, n);
        text.assign(reinterpret_cast<const char*>(p), length);
        break;
    case Utf16:
    case Utf16Be: {
        // Encoding 2 is big-endian with no mark. Encoding 1 takes its order from a mark and
        // otherwise reads little-endian.
        text = utf16ToUtf8(p, n, encoding == Utf16Be, encoding == Utf16, used);
        // One leading space is dropped, for UTF-16 texts only.
        if (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        return true;
    }
    default:
        return false;
    }
    // used covers the text and its zero byte, but never more than n when no terminator was found.
    if (used)
        *used = std::min(length + 1, n);
    return true;
}

// An empty text leaves the item as it was, so a later empty frame does not clear an earlier value.
void setItem(Oap::InfoList& info, int item, const std::string& text)
{
    if (!text.empty())
        info.Set(item, cleaned(text).c_str());
}

// Removes the zero byte the writer put after each 0xFF.
std::vector<uint8_t> resynchronised(const uint8_t* p, size_t n)
{
    // Undoes unsynchronisation: FF 00 E0 becomes FF E0.
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0)
            ++i;
    }
    return out;
}

// Each byte gives seven bits, most significant first: 00 00 02 01 is 2 << 7 | 1 = 257.
uint32_t syncsafe(const uint8_t* p)
{
    return static_cast<uint32_t>((p[0] & 0x7F) << 21 | (p[1] & 0x7F) << 14 | (p[2] & 0x7F) << 7 | (p[3] & 0x7F));
}

// False ends the walk over the frames.
bool readFrame(const char* id, const uint8_t* p, size_t n, Oap::InfoList& info)
{
    // Comment frame layout: the encoding byte, a three-letter language, a terminated description,
    // then the text.
    if (std::strcmp(id, "COMM") == 0) {
        if (n < 4)
            return true;
        int encoding = p[0];
        bool english = std::tolower(p[1]) == 'e' && std::tolower(p[2]) == 'n' && std::tolower(p[3]) == 'g';
        // Comments in other languages are skipped. An encoding byte above 3 returns false here,
        // which ends the frame walk.
        if (!english)
            return encoding <= Utf8;
        std::string description;
        size_t used = 0;
        // used marks the end of the description's terminator, so the text is read from just past
        // it.
        if (!decodeText(encoding, p + 4, n - 4, description, &used))
            return false;
        std::string text;
        decodeText(encoding, p + 4 + used, n - 4 - used, text);
        // For UTF-16 comments the description is kept in front of the text; for the other
        // encodings it is dropped. When the description is empty, the joining space is removed.
        if (encoding == Utf16 || encoding == Utf16Be) {
            text = description + " " + text;
            if (text[0] == ' ')
                text.erase(0, 1);
        }
        setItem(info, InfoItem::Description, text);
        return true;
    }
    for (const FrameItem& frame : frameItems) {
        // TDRC is read into the date item just as TYER is.
        if (std::strcmp(id, frame.id) != 0 && !(frame.item == InfoItem::Date && std::strcmp(id, "TDRC") == 0))
            continue;
        // TSSE is matched, but its text is not read into the list.
        if (frame.item == InfoItem::Tool)
            return true;
        // URL frames have no encoding byte: the whole frame is the address.
        if (id[0] == 'W') {
            setItem(info, frame.item, latin1ToUtf8(p, n));
            return true;
        }
        // An empty text frame is passed over; a bad encoding byte ends the walk.
        if (n < 1)
            return true;
        std::string text;
        if (!decodeText(p[0], p + 1, n - 1, text))
            return false;
        setItem(info, frame.item, text);
        return true;
    }
    // Frames of any other ID are skipped.
    return true;
}

} // namespace

// Accepts versions 3 and 4 only, and rejects a revision byte of 0xFF.
bool readId3v2(const uint8_t* tag, size_t size, Oap::InfoList& info)
{
    if (size < 10 || std::memcmp(tag, "ID3", 3) != 0)
        return false;
    int version = tag[3];
    if (version != 3 && version != 4)
        return false;
    if (tag[4] == 0xFF)
        return false;
    // The header's syncsafe size leaves out the ten header bytes. The tag is clipped to the bytes
    // actually given.
    size_t end = std::min<size_t>(size, size_t { syncsafe(tag + 6) } + 10);
    int flags = tag[5];
    std::vector<uint8_t> body(tag + 10, tag + end);
    // In v2.3, flag 0x80 marks the whole tag as unsynchronised, so it is undone before any frame
    // is read. In v2.4 the mark is per frame and is handled below.
    if (version == 3 && (flags & 0x80))
        body = resynchronised(body.data(), body.size());
    size_t at = 0;
    // For the extended header, the v2.3 size field leaves out its own four bytes and the v2.4
    // field includes them. A size past the body leaves no frames to read.
    if (flags & 0x40) {
        if (body.size() < 4)
            return true;
        uint64_t extended = version == 3 ? 4 + uint64_t { get32be(body.data()) } : syncsafe(body.data());
        at = static_cast<size_t>(std::min<uint64_t>(extended, body.size()));
    }
    // A frame needs its ten-byte header plus at least one byte. A zero first byte is padding, and
    // a size of zero or one past the body ends the walk.
    while (body.size() - at > 10) {
        const uint8_t* frame = body.data() + at;
        // Frame sizes are syncsafe in v2.4 and plain big-endian 32-bit in v2.3.
        uint32_t frameSize = version == 4 ? syncsafe(frame + 4) : get32be(frame + 4);
        size_t remaining = body.size() - at - 10;
        if (frame[0] == 0 || frameSize == 0 || frameSize > remaining)
            break;
        char id[5] = { static_cast<char>(frame[0]), static_cast<char>(frame[1]), static_cast<char>(frame[2]),
            static_cast<char>(frame[3]), 0 };
        const uint8_t* data = frame + 10;
        size_t dataSize = frameSize;
        int format = frame[9];
        bool readable = true;
        std::vector<uint8_t> plain;
        if (version == 3) {
            // Compressed, encrypted or grouped frames are left alone.
            readable = format < 0x20;
        } else {
            // In v2.4, bits 0x08 and 0x04 make the frame unreadable. A grouping byte (0x40) and a
            // four-byte data length (0x01) precede the data and are skipped; with both flags set,
            // 5 bytes are skipped.
            readable = (format & 0x0C) == 0;
            size_t skip = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);
            if (skip > dataSize)
                readable = false;
            else {
                data += skip;
                dataSize -= skip;
            }
            // plain owns the undone bytes for as long as data points into them.
            if (readable && (format & 0x02)) {
                plain = resynchronised(data, dataSize);
                data = plain.data();
                dataSize = plain.size();
            }
        }
        if (readable && !readFrame(id, data, dataSize, info))
            break;
        // Frames that were left unread still advance the walk by their full size.
        at += 10 + frameSize;
    }
    // Returns true even when the walk stopped early; the items already read stay in the list.
    return true;
}

// The ID3v1 layout is "TAG" (matched in either case), then title, artist and album of 30 bytes
// each at 3, 33 and 63. The year takes 4 bytes at 93, the comment starts at 97 and the genre byte
// sits at 127.
bool readId3v1(const uint8_t* last, Oap::InfoList& info)
{
    if (std::toupper(last[0]) != 'T' || std::toupper(last[1]) != 'A' || std::toupper(last[2]) != 'G')
        return false;
    // A field ends at its first zero byte and loses any trailing spaces.
    auto field = [&](int from, int length) {
        size_t n = terminated8(last + from, static_cast<size_t>(length));
        while (n > 0 && last[from + n - 1] == ' ')
            --n;
        return latin1ToUtf8(last + from, n);
    };
    setItem(info, InfoItem::Title, field(3, 30));
    setItem(info, InfoItem::Artist, field(33, 30));
    setItem(info, InfoItem::Album, field(63, 30));
    setItem(info, InfoItem::Date, field(93, 4));
    // A zero at 125 followed by a nonzero byte makes byte 126 the track number and shortens the
    // comment to 28 bytes.
    bool hasTrack = last[125] == 0 && last[126] != 0;
    setItem(info, InfoItem::Description, field(97, hasTrack ? 28 : 30));
    if (hasTrack)
        setItem(info, InfoItem::TrackNumber, std::to_string(last[126]));
    // Genre bytes past the table, such as 255, set no genre.
    if (last[127] < std::size(genres))
        setItem(info, InfoItem::Genre, genres[last[127]]);
    return true;
}

namespace {

// A text as Latin-1 when every character is one, else as UTF-16 with a
// byte-order mark; the encoding byte first.
std::vector<uint8_t> encodedText(const std::string& text, bool terminate)
{
    // A single character above 0xFF sends the whole text to UTF-16.
    std::vector<uint32_t> points = codePoints(text);
    bool latin1 = true;
    for (uint32_t c : points)
        latin1 = latin1 && c <= 0xFF;
    std::vector<uint8_t> out;
    if (latin1) {
        out.push_back(Latin1);
        for (uint32_t c : points)
            out.push_back(static_cast<uint8_t>(c));
        if (terminate)
            out.push_back(0);
        return out;
    }
    // UTF-16 is written little-endian after the mark FF FE, so U+20AC becomes 01 FF FE AC 20.
    out.push_back(Utf16);
    auto unit = [&](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    unit(0xFEFF);
    for (uint32_t c : points) {
        // Code points past 0xFFFF become a surrogate pair, the reverse of the join in utf16ToUtf8.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    if (terminate)
        unit(0);
    return out;
}

// Writes a v2.3 frame header: the ID, a plain big-endian size counting only the data, and two zero
// flag bytes.
void appendFrame(std::vector<uint8_t>& tag, const char* id, const std::vector<uint8_t>& data)
{
    tag.insert(tag.end(), id, id + 4);
    uint8_t size[4];
    put32be(size, static_cast<uint32_t>(data.size()));
    tag.insert(tag.end(), size, size + 4);
    tag.push_back(0);
    tag.push_back(0);
    tag.insert(tag.end(), data.begin(), data.end());
}

// An unset item reads as empty.
std::string itemText(Oap::InfoList& info, int item)
{
    const char* text = info.Get(item);
    return text ? text : "";
}

} // namespace

Id3v2Written makeId3v2(Oap::InfoList& info)
{
    Id3v2Written written;
    bool any = false;
    // The writing tool alone does not make a tag, so a list holding only that item yields empty
    // bytes and a lengthOffset of 0.
    for (int item = 0; item < Oap::infoItemCount; ++item)
        any = any || (item != InfoItem::Tool && !itemText(info, item).empty());
    if (!any)
        return written;
    std::vector<uint8_t>& tag = written.bytes;
    // Version 3, revision 0 and no flags; the four size bytes are filled in last.
    tag = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0 };
    for (const FrameItem& frame : frameItems) {
        std::string text = itemText(info, frame.item);
        if (text.empty())
            continue;
        // URL frames carry raw Latin-1 with no encoding byte, and characters past 0xFF become '?'.
        if (frame.id[0] == 'W') {
            std::vector<uint8_t> address;
            for (uint32_t c : codePoints(text))
                address.push_back(c <= 0xFF ? static_cast<uint8_t>(c) : '?');
            appendFrame(tag, frame.id, address);
        } else {
            appendFrame(tag, frame.id, encodedText(text, false));
        }
    }
    std::string comment = itemText(info, InfoItem::Description);
    if (!comment.empty()) {
        // Encoding, language, an empty description in that encoding, the text.
        std::vector<uint8_t> text = encodedText(comment, false);
        // Language "ENG", then the empty description. For UTF-16 that is a mark and a zero unit,
        // otherwise one zero byte. The text follows without its own encoding byte.
        std::vector<uint8_t> data { text[0], 'E', 'N', 'G' };
        if (text[0] == Utf16)
            data.insert(data.end(), { 0xFF, 0xFE, 0, 0 });
        else
            data.push_back(0);
        data.insert(data.end(), text.begin() + 1, text.end());
        appendFrame(tag, "COMM", data);
    }
    // The track length frame's header starts here, so its digits sit at lengthOffset + 11: ten
    // header bytes plus the encoding byte.
    written.lengthOffset = tag.size();
    // Twelve zero digits reserve the frame at full width, so the real length can overwrite them
    // without changing any size.
    std::string zero = trackLengthText(0);
    std::vector<uint8_t> length { Latin1 };
    length.insert(length.end(), zero.begin(), zero.end());
    appendFrame(tag, "TLEN", length);
    // The size leaves out the ten-byte header and is stored syncsafe, seven bits per byte: a
    // 300-byte body gives 00 00 02 2C.
    auto size = static_cast<uint32_t>(tag.size() - 10);
    for (int i = 0; i < 4; ++i)
        tag[6 + i] = static_cast<uint8_t>(size >> (21 - 7 * i) & 0x7F);
    return written;
}

std::string trackLengthText(int64_t milliseconds)
{
    // Negative lengths and lengths needing more than twelve digits give empty text; 1234 becomes
    // 000000001234.
    if (milliseconds < 0 || milliseconds > 999999999999)
        return {};
    std::string digits = std::to_string(milliseconds);
    return std::string(12 - digits.size(), '0') + digits;
}
