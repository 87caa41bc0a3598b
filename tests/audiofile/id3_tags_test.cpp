// ID3 tags read into and written from the information list, on tags built
// byte by byte.
#include "audiofile/cue_list.h"
#include "audiofile/id3_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the string's bytes one for one with no terminator, so "Caf\xE9" gives four bytes ending
// in the single Latin-1 byte 0xE9.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Takes the left side by value and appends to that copy, so tags can be written as chains like
// frame(...) + frame(...) without changing either operand.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A frame: id, size (plain in v2.3, syncsafe in v2.4), two flag bytes.
Bytes frame(const char* id, const Bytes& data, int version = 3, uint8_t format = 0)
{
    Bytes out = text(id);
    auto size = static_cast<uint32_t>(data.size());
    // Writes the size most significant byte first: in v2.4 seven bits per byte, so 201 becomes
    // 0,0,1,0x49, and otherwise eight bits per byte, so 201 becomes 0,0,0,0xC9.
    for (int i = 0; i < 4; ++i)
        out.push_back(version == 4 ? static_cast<uint8_t>(size >> (21 - 7 * i) & 0x7F)
                                   : static_cast<uint8_t>(size >> (24 - 8 * i)));
    out.push_back(0);
    // The second flag byte carries the format flags, which the cases use for v2.3 compression
    // (0x80) and the v2.4 data length indicator (0x01).
    out.push_back(format);
    return out + data;
}

// Builds the ten-byte header ("ID3", major version, revision 0, flags) and then the length of the
// frames alone, always syncsafe whatever the version; flag 0x40 marks an extended header.
Bytes tag(const Bytes& frames, int version = 3, uint8_t flags = 0)
{
    auto size = static_cast<uint32_t>(frames.size());
    Bytes out { 'I', 'D', '3', static_cast<uint8_t>(version), 0, flags };
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(size >> (21 - 7 * i) & 0x7F));
    return out + frames;
}

// UTF-16 little-endian with a byte-order mark.
Bytes utf16le(const std::u16string& s, bool mark = true)
{
    // Emits each UTF-16 unit low byte first, after the FF FE mark unless mark is false.
    Bytes out;
    if (mark)
        out = { 0xFF, 0xFE };
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// The big-endian twin of utf16le: high byte first, after an FE FF mark unless mark is false.
Bytes utf16be(const std::u16string& s, bool mark = true)
{
    Bytes out;
    if (mark)
        out = { 0xFE, 0xFF };
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

// Collects every item whose text is not null, keyed by index, so comparing with an expected map
// checks both the items that were set and that no others were.
std::map<int, std::string> items(InfoTable& info)
{
    std::map<int, std::string> set;
    for (int i = 0; i < Oap::infoItemCount; ++i)
        if (const char* t = info.Get(i))
            set[i] = t;
    return set;
}

struct ReadCase {
    const char* name;
    Bytes tag;
    std::map<int, std::string> expected;
};

// Lets gtest print a failing parameter by its case name instead of dumping the tag bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class Id3v2Read : public testing::TestWithParam<ReadCase> { };

TEST_P(Id3v2Read, SetsTheItemsOfItsFrames)
{
    const ReadCase& c = GetParam();
    InfoTable info;
    ASSERT_TRUE(readId3v2(c.tag.data(), c.tag.size(), info));
    EXPECT_EQ(items(info), c.expected);
}

using namespace InfoItem;

// Two hundred characters make the frame data 201 bytes, above 127, so its syncsafe size differs
// from a plain one and a reader that used the wrong rule would misplace the next frame.
const std::string longTitle(200, 'x');

// The generator names each test after its case, so names must be unique identifiers. In
// oversized_frame the TALB header declares 0x900 = 2304 bytes with only two left; in
// v24_data_length_indicator the four bytes 0,0,0,2 precede the two real bytes; the extended header
// is a size of 6 followed by six zero bytes.
INSTANTIATE_TEST_SUITE_P(Tags, Id3v2Read,
    testing::Values(ReadCase { "latin1_items",
                        tag(frame("TIT2", Bytes { 0 } + text("Caf\xE9")) + frame("TPE1", Bytes { 0 } + text("Band"))
                            + frame("TRCK", Bytes { 0 } + text("3/12"))),
                        { { Title, "Café" }, { Artist, "Band" }, { TrackNumber, "3/12" } } },
        ReadCase { "utf16_with_either_mark",
            tag(frame("TIT2", Bytes { 1 } + utf16le(u"Песня")) + frame("TALB", Bytes { 1 } + utf16be(u"Альбом"))),
            { { Title, "Песня" }, { Album, "Альбом" } } },
        // A URL frame has no encoding byte; reading its "h" as one must not
        // end the walk before the frames after it.
        ReadCase { "url_then_text",
            tag(frame("WOAR", text("http://example.org/a")) + frame("TALB", Bytes { 0 } + text("After"))),
            { { Url, "http://example.org/a" }, { Album, "After" } } },
        ReadCase { "comment_in_english_only",
            tag(frame("COMM", Bytes { 0 } + text("fra") + Bytes { 0 } + text("non"))
                + frame("COMM", Bytes { 0 } + text("ENG") + text("desc") + Bytes { 0 } + text("yes"))),
            { { Description, "yes" } } },
        ReadCase { "utf16_comment_joins_its_description",
            tag(frame("COMM", Bytes { 1 } + text("eng") + utf16le(u"Про") + Bytes { 0, 0 } + utf16le(u"что"))),
            { { Description, "Про что" } } },
        ReadCase { "utf16_comment_without_description",
            tag(frame("COMM", Bytes { 1 } + text("eng") + utf16le(u"") + Bytes { 0, 0 } + utf16le(u"что"))),
            { { Description, "что" } } },
        ReadCase {
            "line_breaks_become_spaces", tag(frame("TIT2", Bytes { 0 } + text("a\r\nb"))), { { Title, "a  b" } } },
        ReadCase { "tool_is_not_read", tag(frame("TSSE", Bytes { 0 } + text("Lavf"))), {} },
        ReadCase { "unknown_encoding_ends_the_walk",
            tag(frame("TIT2", Bytes { 7 } + text("x")) + frame("TALB", Bytes { 0 } + text("y"))), {} },
        ReadCase { "oversized_frame_ends_the_walk",
            tag(frame("TIT2", Bytes { 0 } + text("t")) + text("TALB") + Bytes { 0, 0, 9, 0, 0, 0 } + text("zz")),
            { { Title, "t" } } },
        ReadCase { "compressed_frame_skipped",
            tag(frame("TALB", Bytes { 0 } + text("packed"), 3, 0x80) + frame("TIT2", Bytes { 0 } + text("t"))),
            { { Title, "t" } } },
        // Version 2.4: syncsafe frame sizes, UTF-8, UTF-16 without a mark,
        // the recording time for the date.
        ReadCase { "v24_syncsafe_sizes",
            tag(frame("TIT2", Bytes { 3 } + text(longTitle), 4) + frame("TPE1", Bytes { 3 } + text("Группа"), 4), 4),
            { { Title, longTitle }, { Artist, "Группа" } } },
        ReadCase { "v24_utf16be_and_date",
            tag(frame("TALB", Bytes { 2 } + utf16be(u"Диск", false), 4) + frame("TDRC", Bytes { 0 } + text("2024"), 4),
                4),
            { { Album, "Диск" }, { Date, "2024" } } },
        ReadCase { "v24_data_length_indicator",
            tag(frame("TIT2", Bytes { 0, 0, 0, 2 } + Bytes { 0 } + text("t"), 4, 0x01), 4), { { Title, "t" } } },
        ReadCase { "extended_header_skipped",
            tag(Bytes { 0, 0, 0, 6, 0, 0, 0, 0, 0, 0 } + frame("TIT2", Bytes { 0 } + text("t")), 3, 0x40),
            { { Title, "t" } } }),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A v2.2 tag with its three-letter frame ids is refused, as is data without the ID3 signature.
TEST(Id3v2Read, RefusesOtherVersions)
{
    InfoTable info;
    Bytes v22 = tag(frame("TT2", Bytes { 0 } + text("t")), 2);
    EXPECT_FALSE(readId3v2(v22.data(), v22.size(), info));
    Bytes none = text("TAG0123456789");
    EXPECT_FALSE(readId3v2(none.data(), none.size(), info));
}

// Lays out the 128-byte tag: "TAG", title, artist and album of 30 bytes, year of 4, comment of 28,
// then bytes 125 and 126 and the genre byte; each field is zero-padded or cut to its width.
Bytes id3v1(const std::string& title, const std::string& comment, uint8_t b125, uint8_t b126, uint8_t genre)
{
    Bytes out = text("TAG");
    // Captures out by reference so each call appends its field in order.
    auto field = [&](const std::string& s, size_t n) {
        Bytes f(n, 0);
        std::memcpy(f.data(), s.data(), std::min(n, s.size()));
        out = out + f;
    };
    field(title, 30);
    field("Artist", 30);
    field("", 30);
    field("1999", 4);
    field(comment, 28);
    out.push_back(b125);
    out.push_back(b126);
    out.push_back(genre);
    return out;
}

// Byte 125 being zero makes byte 126 the track number; nonzero, as in long_comment, both bytes
// extend the comment to 30 characters. Genre 147 is the last one named, while 148 and 255 set no
// genre.
TEST(Id3v1Read, TakesTrackAndGenre)
{
    struct Case {
        const char* name;
        Bytes tag;
        std::map<int, std::string> expected;
    } cases[] = {
        { "track_7", id3v1("Title", "note", 0, 7, 17),
            { { Title, "Title" }, { Artist, "Artist" }, { Date, "1999" }, { Description, "note" }, { TrackNumber, "7" },
                { Genre, "Rock" } } },
        { "long_comment", id3v1("T", "0123456789012345678901234567", 'x', 'y', 255),
            { { Title, "T" }, { Artist, "Artist" }, { Date, "1999" },
                { Description, "0123456789012345678901234567xy" } } },
        { "last_genre", id3v1("T", "", 0, 0, 147),
            { { Title, "T" }, { Artist, "Artist" }, { Date, "1999" }, { Genre, "SynthPop" } } },
        { "latin1_trailing_spaces", id3v1("Ol\xE9   ", "", 0, 0, 148),
            { { Title, "Olé" }, { Artist, "Artist" }, { Date, "1999" } } },
    };
    for (const Case& c : cases) {
        InfoTable info;
        ASSERT_TRUE(readId3v1(c.tag.data(), info)) << c.name;
        EXPECT_EQ(items(info), c.expected) << c.name;
    }
    // A lower-case first letter, "tAG", is still accepted, but changing the third letter to 'X' is
    // refused.
    Bytes lower = id3v1("t", "", 0, 0, 0);
    lower[0] = 't';
    InfoTable info;
    EXPECT_TRUE(readId3v1(lower.data(), info));
    Bytes other = lower;
    other[2] = 'X';
    EXPECT_FALSE(readId3v1(other.data(), info));
}

// The frames of a written tag by id: the data after each frame header.
std::map<std::string, Bytes> framesOf(const Bytes& written)
{
    std::map<std::string, Bytes> frames;
    // Starts past the ten-byte tag header and stops once fewer than ten bytes remain for a frame
    // header; a repeated id keeps only the last frame's data.
    size_t at = 10;
    while (at + 10 <= written.size()) {
        std::string id(written.begin() + static_cast<long>(at), written.begin() + static_cast<long>(at) + 4);
        // Reads the plain v2.3 size; the first byte is widened to uint32_t before the 24-bit shift
        // so its high bit cannot land in an int's sign bit.
        uint32_t size = static_cast<uint32_t>(written[at + 4]) << 24 | written[at + 5] << 16 | written[at + 6] << 8
            | written[at + 7];
        frames[id]
            = Bytes(written.begin() + static_cast<long>(at) + 10, written.begin() + static_cast<long>(at + 10 + size));
        at += 10 + size;
    }
    return frames;
}

// Cyrillic text needs UTF-16 (encoding 1, FF FE mark), while "Café" fits Latin-1 (encoding 0, byte
// E9).
TEST(Id3v2Write, UsesLatin1OnlyForLatin1TextsAndNoEncodingByteForUrls)
{
    InfoTable info;
    info.Set(Title, "Песня");
    info.Set(Artist, "Café");
    info.Set(Url, "http://example.org/");
    info.Set(Description, "Комментарий");
    Id3v2Written written = makeId3v2(info);
    ASSERT_FALSE(written.bytes.empty());
    EXPECT_EQ(Bytes(written.bytes.begin(), written.bytes.begin() + 6), (Bytes { 'I', 'D', '3', 3, 0, 0 }));
    std::map<std::string, Bytes> frames = framesOf(written.bytes);
    EXPECT_EQ(frames["TIT2"], Bytes { 1 } + utf16le(u"Песня"));
    EXPECT_EQ(frames["TPE1"], Bytes { 0 } + text("Caf\xE9"));
    EXPECT_EQ(frames["WOAR"], text("http://example.org/"));
    // The comment has language "ENG" and an empty description, written as a bare mark plus a
    // two-byte terminator before the UTF-16 text.
    EXPECT_EQ(frames["COMM"], (Bytes { 1 } + text("ENG") + Bytes { 0xFF, 0xFE, 0, 0 } + utf16le(u"Комментарий")));
    // The track length starts as twelve zero digits.
    EXPECT_EQ(frames["TLEN"], Bytes { 0 } + text("000000000000"));
    EXPECT_EQ(std::string(written.bytes.begin() + static_cast<long>(written.lengthOffset),
                  written.bytes.begin() + static_cast<long>(written.lengthOffset) + 4),
        "TLEN");
    // TLEN is the last frame: its id at lengthOffset, ten header bytes, one encoding byte and
    // twelve digits end exactly at the tag's end, so no padding follows and the digits sit at
    // lengthOffset + 11.
    EXPECT_EQ(written.lengthOffset + 10 + 13, written.bytes.size());
}

// The emoji lies outside the 16-bit range and needs a surrogate pair, and "©" fits Latin-1.
// Because the read-back items must equal these ten exactly, the written TLEN frame yields no item.
TEST(Id3v2Write, ReadsBackWhatItWrote)
{
    InfoTable info;
    const std::map<int, std::string> set { { Album, "Альбом" }, { Artist, "Artist" }, { Copyright, "© 2024" },
        { Description, "A comment" }, { Date, "2024" }, { Genre, "Rock" }, { Title, "Заголовок 😀" },
        { Url, "http://example.org/x" }, { TrackNumber, "7" }, { Isrc, "XX0000000001" } };
    for (const auto& [item, value] : set)
        info.Set(item, value.c_str());
    Id3v2Written written = makeId3v2(info);
    InfoTable back;
    ASSERT_TRUE(readId3v2(written.bytes.data(), written.bytes.size(), back));
    EXPECT_EQ(items(back), set);
}

// The tool item alone produces no tag; any other item, here the genre, does.
TEST(Id3v2Write, NothingWithoutItemsBeyondTheTool)
{
    InfoTable info;
    EXPECT_TRUE(makeId3v2(info).bytes.empty());
    info.Set(Tool, "Ostrevan");
    EXPECT_TRUE(makeId3v2(info).bytes.empty());
    info.Set(Genre, "Rock");
    EXPECT_FALSE(makeId3v2(info).bytes.empty());
}

// Lengths are zero-padded to twelve digits, and 10^12, which needs thirteen, gives an empty
// string.
TEST(TrackLengthText, IsTwelveDigitsOrNothing)
{
    EXPECT_EQ(trackLengthText(0), "000000000000");
    EXPECT_EQ(trackLengthText(3030), "000000003030");
    EXPECT_EQ(trackLengthText(999999999999), "999999999999");
    EXPECT_EQ(trackLengthText(1000000000000), "");
}

} // namespace
