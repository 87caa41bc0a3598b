// Frame headers, the frame scan and how a file's MPEG data is found, on
// hand-made streams whose every byte is known.
#include "audiofile/audio_register.h"
#include "audiofile/mpeg.h"
#include "audiofile/mpeg_format.h"
#include "base/referencer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One header under test: bytes holds the four header bytes, mode is the ChannelMode value as an
// int and length is the frame size in bytes. These fields are checked only when accepted is true.
struct HeaderCase {
    const char* name;
    uint8_t bytes[4];
    bool accepted;
    int rate;
    int bitRate;
    int mode;
    int length;
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameHeader : public testing::TestWithParam<HeaderCase> { };

TEST_P(FrameHeader, GivesRateBitRateModeAndLength)
{
    const HeaderCase& c = GetParam();
    MpegFrameHeader header;
    ASSERT_EQ(parseMpegHeader(c.bytes, header), c.accepted);
    if (!c.accepted)
        return;
    EXPECT_EQ(header.rate, c.rate);
    EXPECT_EQ(header.bitRate, c.bitRate);
    EXPECT_EQ(static_cast<int>(header.mode), c.mode);
    EXPECT_EQ(header.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Layer3, FrameHeader,
    testing::Values(HeaderCase { "mpeg1_128k_44100_joint", { 0xFF, 0xFB, 0x90, 0x40 }, true, 44100, 128000, 1, 417 },
        HeaderCase { "mpeg1_padded", { 0xFF, 0xFB, 0x92, 0x40 }, true, 44100, 128000, 1, 418 },
        HeaderCase { "mpeg1_320k_48000_stereo", { 0xFF, 0xFB, 0xE4, 0x00 }, true, 48000, 320000, 0, 960 },
        HeaderCase { "mpeg1_32k_32000_mono", { 0xFF, 0xFB, 0x18, 0xC0 }, true, 32000, 32000, 3, 144 },
        HeaderCase { "mpeg2_64k_22050", { 0xFF, 0xF3, 0x80, 0x00 }, true, 22050, 64000, 0, 208 },
        HeaderCase { "mpeg2_64k_22050_padded", { 0xFF, 0xF3, 0x82, 0x00 }, true, 22050, 64000, 0, 209 },
        HeaderCase { "mpeg2_160k_24000_dual", { 0xFF, 0xF3, 0xE4, 0x80 }, true, 24000, 160000, 2, 480 },
        HeaderCase { "mpeg25_8k_8000_mono", { 0xFF, 0xE3, 0x18, 0xC0 }, true, 8000, 8000, 3, 72 },
        HeaderCase { "mpeg25_64k_11025", { 0xFF, 0xE3, 0x80, 0x00 }, true, 11025, 64000, 0, 417 },
        // Version 1 is reserved: its rates are undefined.
        HeaderCase { "reserved_version", { 0xFF, 0xEB, 0x90, 0x40 }, false, 0, 0, 0, 0 },
        HeaderCase { "layer2", { 0xFF, 0xFD, 0x90, 0x40 }, false, 0, 0, 0, 0 },
        HeaderCase { "layer1", { 0xFF, 0xFF, 0x90, 0x40 }, false, 0, 0, 0, 0 },
        HeaderCase { "free_bit_rate", { 0xFF, 0xFB, 0x00, 0x40 }, false, 0, 0, 0, 0 },
        HeaderCase { "bad_bit_rate", { 0xFF, 0xFB, 0xF0, 0x40 }, false, 0, 0, 0, 0 },
        HeaderCase { "reserved_rate", { 0xFF, 0xFB, 0x9C, 0x40 }, false, 0, 0, 0, 0 },
        HeaderCase { "no_sync", { 0xFF, 0x1B, 0x90, 0x40 }, false, 0, 0, 0, 0 }),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// A frame of the given header bytes, filled with zeros to its length.
void appendFrame(std::vector<uint8_t>& stream, uint8_t b1, uint8_t b2, uint8_t b3)
{
    // The header is parsed first because its length sets how many bytes the frame takes; the rest
    // of those bytes stay zero after the resize.
    uint8_t header[4] = { 0xFF, b1, b2, b3 };
    MpegFrameHeader parsed;
    EXPECT_TRUE(parseMpegHeader(header, parsed));
    size_t at = stream.size();
    stream.resize(at + static_cast<size_t>(parsed.length));
    std::copy(header, header + 4, stream.begin() + static_cast<long>(at));
}

// MPEG-1 Layer III, 44100 Hz, joint stereo, at the bit rate index.
void appendMpeg1(std::vector<uint8_t>& stream, int bitRateIndex)
{
    // The index sits in the high four bits of the third header byte; index 9 gives 128 kbps, as
    // the 0x90 header above shows.
    appendFrame(stream, 0xFB, static_cast<uint8_t>(bitRateIndex << 4), 0x40);
}

// wanted is the scan's frame limit, with -1 meaning no limit; chain is the count the scan should
// return, which is 0 when a limit is not reached.
struct ScanCase {
    const char* name;
    std::vector<int> bitRateIndices; // one MPEG-1 frame each
    int wanted;
    int chain;
    int bitRate;
    bool vbr;
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameScan : public testing::TestWithParam<ScanCase> { };

TEST_P(FrameScan, CountsTheChainAndTellsVbr)
{
    const ScanCase& c = GetParam();
    std::vector<uint8_t> stream;
    for (int index : c.bitRateIndices)
        appendMpeg1(stream, index);
    MpegFormat format;
    // The scan returns the length of the frame chain it settles on and fills format from that
    // chain.
    EXPECT_EQ(scanMpegFrames(stream.data(), stream.size(), format, c.wanted), c.chain);
    if (c.chain == 0)
        return;
    EXPECT_EQ(format.rate, 44100);
    EXPECT_EQ(format.mode, MpegFormat::ChannelMode::JointStereo);
    EXPECT_EQ(format.bitRate, c.bitRate);
    EXPECT_EQ(format.vbr(), c.vbr);
    std::string description = format.Description();
    // Description() ends with ", VBR" exactly when vbr() is true.
    EXPECT_EQ(description.size() >= 5 && description.substr(description.size() - 5) == ", VBR", c.vbr) << description;
}

// Neighbouring bit rates differ four times in four_changes and five times in five_changes, and
// only the second is VBR, so the threshold lies between four and five changes. In both cases the
// reported bit rate is the highest frame's: 160000 and 192000. With a limit of 2, the scan stops
// at 2 of 3 frames; a single frame under a limit of 2 gives 0.
INSTANTIATE_TEST_SUITE_P(Streams, FrameScan,
    testing::Values(ScanCase { "constant", { 9, 9, 9, 9, 9, 9, 9, 9 }, -1, 8, 128000, false },
        ScanCase { "four_changes", { 9, 10, 9, 10, 9, 9, 9 }, -1, 7, 160000, false },
        ScanCase { "five_changes", { 9, 10, 9, 10, 9, 11, 11 }, -1, 7, 192000, true },
        ScanCase { "limit_reached", { 9, 9, 9 }, 2, 2, 128000, false },
        ScanCase { "limit_not_reached", { 9 }, 2, 0, 0, false }),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Five MPEG-1 frames are followed by three MPEG-2 frames at 22050 Hz. The scan answers with the
// later chain of 3 even though the earlier one is longer, and takes its fields, including Stereo
// from the last header byte 0x00.
TEST(FrameScan, ARateChangeStartsANewChain)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < 5; ++i)
        appendMpeg1(stream, 9);
    for (int i = 0; i < 3; ++i)
        appendFrame(stream, 0xF3, 0x80, 0x00); // MPEG-2, 22050 Hz
    MpegFormat format;
    EXPECT_EQ(scanMpegFrames(stream.data(), stream.size(), format, -1), 3);
    EXPECT_EQ(format.rate, 22050);
    EXPECT_EQ(format.bitRate, 64000);
    EXPECT_EQ(format.mode, MpegFormat::ChannelMode::Stereo);
}

// The four real frames must still be found behind a RIFF/WAVE head whose format chunk holds thirty
// 0xFF bytes, followed by three junk bytes that include a lone 0xFF.
TEST(FrameScan, SkipsAWaveWrapperAndJunkBeforeTheFirstFrame)
{
    Bytes wrapper;
    wrapper.id("RIFF").u32(0).id("WAVE").id("fmt ").u32(30);
    wrapper.data.resize(wrapper.data.size() + 30, 0xFF); // sync-like bytes inside the format chunk
    wrapper.id("data").u32(0);
    std::vector<uint8_t> stream = wrapper.data;
    stream.insert(stream.end(), { 0x12, 0xFF, 0x00 });
    for (int i = 0; i < 4; ++i)
        appendMpeg1(stream, 9);
    MpegFormat format;
    EXPECT_EQ(scanMpegFrames(stream.data(), stream.size(), format, -1), 4);
    EXPECT_EQ(format.bitRate, 128000);
}

struct TagSizeCase {
    const char* name;
    std::vector<uint8_t> head;
    int64_t size;
};

// The size is four bytes of seven bits each, high byte first, plus the 10-byte header: 0x20 in the
// third size byte is 0x20 << 7 = 4096. The footer flag 0x10 adds another 10 bytes only for version
// 4. 0x01 0x7F is 128 + 127 = 255. A size byte with its top bit set, the case with every size bit
// set and a head without "ID3" all give 0.
TEST(Id3v2TagSize, IsTheSyncsafeSizeWithHeaderAndFooter)
{
    const TagSizeCase cases[] = {
        { "v2.3", { 'I', 'D', '3', 3, 0, 0, 0, 0, 0x20, 0x00 }, 4096 + 10 },
        { "v2.4_footer", { 'I', 'D', '3', 4, 0, 0x10, 0, 0, 0x01, 0x7F }, 255 + 20 },
        { "v2.3_footer_bit_ignored", { 'I', 'D', '3', 3, 0, 0x10, 0, 0, 0x01, 0x7F }, 255 + 10 },
        { "v2.2", { 'I', 'D', '3', 2, 0, 0, 0, 0x01, 0, 0 }, 16384 + 10 },
        { "not_syncsafe", { 'I', 'D', '3', 3, 0, 0, 0, 0, 0x80, 0 }, 0 },
        { "size_all_ones", { 'I', 'D', '3', 0xFF, 0xFF, 0, 0x7F, 0x7F, 0x7F, 0x7F }, 0 },
        { "no_tag", { 'T', 'A', 'G', 3, 0, 0, 0, 0, 0, 0 }, 0 },
    };
    for (const TagSizeCase& c : cases)
        EXPECT_EQ(id3v2TagSize(c.head.data(), c.head.size()), c.size) << c.name;
}

// A file of a tag of the given version and size (filled with a text frame
// of spaces) before a few frames.
std::vector<uint8_t> taggedStream(int version, uint32_t tagBodyBytes, int frames)
{
    // Writes the ten-byte tag header ("ID3", the version, then zero revision and flags) with the
    // body size split into four seven-bit groups, high first. A body of zero bytes and the frames
    // follow. For example, 4096 becomes 0, 0, 0x20, 0.
    std::vector<uint8_t> file { 'I', 'D', '3', static_cast<uint8_t>(version), 0, 0 };
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<uint8_t>(tagBodyBytes >> (21 - 7 * i) & 0x7F));
    file.resize(file.size() + tagBodyBytes, 0);
    for (int i = 0; i < frames; ++i)
        appendMpeg1(file, 9);
    return file;
}

struct TaggedCase {
    const char* name;
    int version;
    uint32_t tagBodyBytes;
    int64_t dataStart;
};

// The data starts after the 10-byte header and the body: 4096 + 10 = 4106.
TEST(MpegDataStart, IsAfterEveryLeadingTag)
{
    const TaggedCase cases[] = {
        { "v2.3_4096", 3, 4096, 4106 },
        { "v2.4_40k", 4, 40000, 40010 },
        { "v2.2_100", 2, 100, 110 },
    };
    TempDir dir;
    for (const TaggedCase& c : cases) {
        std::string path = dir.file(std::string(c.name) + ".mp3");
        writeBytes(path, taggedStream(c.version, c.tagBodyBytes, 6));
        File file;
        ASSERT_TRUE(file.openForReading(path));
        EXPECT_EQ(mpegDataStart(file), c.dataStart) << c.name;
    }
    // Two tags in a row.
    std::vector<uint8_t> twice = taggedStream(3, 50, 0);
    std::vector<uint8_t> rest = taggedStream(4, 70, 6);
    twice.insert(twice.end(), rest.begin(), rest.end());
    std::string path = dir.file("twice.mp3");
    writeBytes(path, twice);
    File file;
    ASSERT_TRUE(file.openForReading(path));
    // Each leading tag is skipped in turn: (10 + 50) + (10 + 70) = 140.
    EXPECT_EQ(mpegDataStart(file), 60 + 80);
}

TEST(MpegProbe, NeedsTheExtensionAndAChainAfterTheTag)
{
    TempDir dir;
    // A tag larger than the probe's scan window: only skipping it by its
    // size finds the frames.
    std::vector<uint8_t> bytes = taggedStream(4, 40000, 6);
    // The extension is compared without regard to case; .mp2 and a bare name are not probed even
    // though their bytes are the same.
    struct Case {
        const char* name;
        bool probed;
    } cases[] = { { "song.mp3", true }, { "SONG.MP3", true }, { "song.mp2", false }, { "song", false } };
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        writeBytes(path, bytes);
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
        bool isMpeg = file && std::string(file->Name()) == "MPEG Audio";
        EXPECT_EQ(isMpeg, c.probed) << c.name;
    }
    // One frame after the tag is not enough for the probe to claim the file.
    std::string single = dir.file("single.mp3");
    writeBytes(single, taggedStream(3, 10, 1));
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(single.c_str()));
    EXPECT_FALSE(file && std::string(file->Name()) == "MPEG Audio");
}

struct OpenCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
};

TEST(MpegOpen, RefusesWhatIsNoStream)
{
    // Open refuses each of these with 15: a single frame, 5000 bytes with no sync, frames of the
    // reserved version, and a file too short to hold a header.
    std::vector<uint8_t> one;
    appendMpeg1(one, 9);
    std::vector<uint8_t> junk(5000, 0x55);
    std::vector<uint8_t> reserved;
    // Each block is 4 + 413 = 417 bytes, the length a 128 kbps, 44100 Hz MPEG-1 frame would have,
    // so the spacing fits and only the version bits set these frames apart.
    for (int i = 0; i < 8; ++i) {
        reserved.insert(reserved.end(), { 0xFF, 0xEB, 0x90, 0x40 });
        reserved.resize(reserved.size() + 413, 0);
    }
    const OpenCase cases[] = {
        { "one_frame", one, 15 },
        { "junk", junk, 15 },
        { "reserved_version", reserved, 15 },
        { "tiny", { 0xFF, 0xFB, 0x90 }, 15 },
    };
    TempDir dir;
    for (const OpenCase& c : cases) {
        std::string path = dir.file(std::string(c.name) + ".mp3");
        writeBytes(path, c.bytes);
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile("MPEG Audio"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Open(path.c_str(), nullptr), c.code) << c.name;
        // After a refused Open, Read answers -19.
        EXPECT_EQ(file->Read(nullptr, 0), -19) << c.name;
    }
}

} // namespace
