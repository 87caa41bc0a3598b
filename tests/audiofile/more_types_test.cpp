// Hand-made IFF, VOC, MAT, VOX, SMP and AU files that show how damaged,
// unusual or out-of-range headers are read, and saves that could not be
// read back.
#include "audiofile/aiff.h"
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/type_format.h"
#include "base/errors.h"
#include "base/referencer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

// Big-endian IFF building blocks.
struct Iff {
    // The bytes built so far; each call appends and returns *this so that calls chain.
    std::vector<uint8_t> data;
    Iff& id(const char* text)
    {
        data.insert(data.end(), text, text + 4);
        return *this;
    }
    // Keeps only the low 8 bits of v. u16 and u32 build on it high byte first, so u32(0x12345678)
    // appends 12 34 56 78.
    Iff& u8(uint32_t v)
    {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Iff& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Iff& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Iff& raw(const std::vector<uint8_t>& bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Iff& text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // The size field counts the body alone; an odd body gets one zero byte after it, which the
    // size leaves out.
    Iff& chunk(const char* name, const Iff& body)
    {
        id(name).u32(static_cast<uint32_t>(body.data.size())).raw(body.data);
        if (body.data.size() & 1)
            data.push_back(0);
        return *this;
    }
};

// 80-bit extended 8000.
Iff rate8000()
{
    // Exponent 0x400B is 16383 + 12, and the mantissa 0xFA00... with the binary point after its
    // top bit is 1.953125, so the value is 1.953125 x 2^12 = 8000.
    return Iff().u16(0x400B).u32(0xFA000000).u32(0);
}

// COMM body: channels, frames, bits per sample, then the 10-byte rate.
Iff comm(int channels, uint32_t frames, int bits)
{
    return Iff().u16(channels).u32(frames).u16(bits).raw(rate8000().data);
}

// The FORM size counts the 4-byte type plus every chunk after it.
std::vector<uint8_t> form(const char* type, const Iff& chunks)
{
    Iff file;
    file.id("FORM").u32(static_cast<uint32_t>(4 + chunks.data.size())).id(type).raw(chunks.data);
    return file.data;
}

Iff ssnd(const std::vector<uint8_t>& samples)
{
    // An offset and block size of 0 put the first sample right after them.
    return Iff().u32(0).u32(0).raw(samples);
}

// Open's result and, only when it is 0, what was read; -1 means no type was made for the file.
struct Opened {
    int code;
    int64_t length = 0;
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
};

// Writes the bytes to a temporary file with the given extension and opens it through the type
// named by type, or through the path when type is null. cues and asker are attached before Open,
// and format goes to Open unchanged.
Opened openBytes(const std::vector<uint8_t>& bytes, const char* extension, CueTable* cues = nullptr,
    Oap::Asker* asker = nullptr, const char* type = nullptr, Oap::Format* format = nullptr)
{
    TempDir dir;
    std::string path = dir.file(std::string("fixture.") + extension);
    writeBytes(path, bytes);
    Referencer<Oap::AudioFile> file(type ? createBuiltinAudioFile(type) : createBuiltinAudioFile(path.c_str()));
    if (!file)
        return Opened { -1, 0, 0, 0, {} };
    file->Attach(cues, nullptr, asker);
    Opened opened { file->Open(path.c_str(), format), 0, 0, 0, {} };
    if (opened.code != 0)
        return opened;
    opened.length = file->Length();
    Referencer<Oap::Format> current(file->CurrentFormat());
    opened.rate = current->Rate();
    opened.channels = current->Channels();
    opened.samples = readAll(*file, opened.channels);
    return opened;
}

// ---- AIFF

struct MarkerCase {
    // mark is the raw MARK body, and comments is a raw COMT body that is left out when empty.
    const char* name;
    std::vector<uint8_t> mark;
    std::vector<uint8_t> comments;
    std::vector<std::pair<double, std::string>> cues; // position in seconds, name
};

void PrintTo(const MarkerCase& c, std::ostream* os)
{
    *os << c.name;
}

class AiffMarkerChunk : public testing::TestWithParam<MarkerCase> { };

TEST_P(AiffMarkerChunk, GivesTheCues)
{
    const MarkerCase& c = GetParam();
    Iff chunks;
    // 8000 frames at 8000 Hz, so a marker at frame n sits at n / 8000 seconds.
    chunks.chunk("COMM", comm(1, 8000, 16)).chunk("SSND", ssnd(std::vector<uint8_t>(16000)));
    Iff mark;
    mark.raw(c.mark);
    chunks.chunk("MARK", mark);
    if (!c.comments.empty())
        chunks.chunk("COMT", Iff().raw(c.comments));
    CueTable cues;
    Opened opened = openBytes(form("AIFF", chunks), "aif", &cues);
    ASSERT_EQ(opened.code, 0);
    ASSERT_EQ(cues.count, static_cast<int>(c.cues.size()));
    for (size_t i = 0; i < c.cues.size(); ++i) {
        EXPECT_DOUBLE_EQ(cues.Get(static_cast<int>(i))->position, c.cues[i].first) << i;
        EXPECT_EQ(cues.Get(static_cast<int>(i))->name, c.cues[i].second) << i;
    }
}

// One marker: identifier 1 at 4000 frames named "Mid" (odd length, no pad).
std::vector<uint8_t> midMarker()
{
    // The Pascal-string name takes a length byte and 3 characters, 4 bytes in all.
    return Iff().u16(1).u32(4000).u8(3).text("Mid").data;
}

// SwappedCount: bytes 01 00 read big-endian claim 256 markers, far beyond the chunk; read low byte
// first they claim 1, which fits. EvenNameIsPadded: "Ab" takes a length byte and 2 characters, 3
// bytes, so a zero pads it, and frames 800 and 1600 give 0.1 and 0.2 s. A count of 40 that the
// chunk cannot hold yields no cue at all, not even the one that fits.
INSTANTIATE_TEST_SUITE_P(Counts, AiffMarkerChunk,
    testing::Values(MarkerCase { "BigEndianCountOfOne", Iff().u16(1).raw(midMarker()).data, {}, { { 0.5, "Mid" } } },
        // Older files of ours stored the count low byte first.
        MarkerCase { "SwappedCountThatAloneFits", Iff().u8(1).u8(0).raw(midMarker()).data, {}, { { 0.5, "Mid" } } },
        MarkerCase { "EvenNameIsPadded",
            Iff().u16(2).u16(1).u32(800).u8(2).text("Ab").u8(0).u16(2).u32(1600).u8(1).text("C").data, {},
            { { 0.1, "Ab" }, { 0.2, "C" } } },
        MarkerCase { "CountBeyondTheChunkIsIgnored", Iff().u16(40).raw(midMarker()).data, {}, {} },
        // A comment on marker 0 belongs to no marker and makes no cue.
        MarkerCase { "CommentOnNoMarker", Iff().u16(1).raw(midMarker()).data,
            Iff().u16(1).u32(0).u16(0).u16(16).text("Processed by SoX").data, { { 0.5, "Mid" } } }),
    [](const auto& info) { return std::string(info.param.name); });

// A hand-made file and the code Open must give for it.
struct AiffFault {
    const char* name;
    std::vector<uint8_t> file;
    int code;
};

void PrintTo(const AiffFault& c, std::ostream* os)
{
    *os << c.name;
}

class AiffRefused : public testing::TestWithParam<AiffFault> { };

TEST_P(AiffRefused, WithItsCode)
{
    EXPECT_EQ(openBytes(GetParam().file, "aif").code, GetParam().code);
}

// AdpcmAifc names compression "ima4" with an empty name, a zero length byte and a pad byte.
// NoSamples has no SSND chunk, and BodyInAiff puts an 8SVX-style BODY chunk inside an AIFF form.
INSTANTIATE_TEST_SUITE_P(Faults, AiffRefused,
    testing::Values(AiffFault { "AdpcmAifc",
                        form("AIFC",
                            Iff()
                                .chunk("COMM", Iff().raw(comm(1, 4, 16).data).id("ima4").u8(0).u8(0))
                                .chunk("SSND", ssnd(std::vector<uint8_t>(8)))),
                        16 },
        // 2 channels x (2^30 + 1) frames x 2 bytes is 4 when worked out in 32 bits.
        AiffFault { "FrameCountBeyondTheFile",
            form("AIFF", Iff().chunk("COMM", comm(2, 0x40000001, 16)).chunk("SSND", ssnd(std::vector<uint8_t>(8)))),
            8 },
        AiffFault { "ThreeChannels",
            form("AIFF", Iff().chunk("COMM", comm(3, 4, 16)).chunk("SSND", ssnd(std::vector<uint8_t>(24)))), 16 },
        AiffFault { "NoSamples", form("AIFF", Iff().chunk("COMM", comm(1, 4, 16))), 11 },
        AiffFault { "BodyInAiff", form("AIFF", Iff().chunk("COMM", comm(1, 4, 16)).chunk("BODY", Iff().u32(0))), 10 }),
    [](const auto& info) { return std::string(info.param.name); });

// A file's rate may be far beyond any we write: its bit rate saturates
// instead of wrapping.
// A rate beyond the highest readable one is refused (effects would size
// their buffers from it); the highest itself opens, its bit rate whole.
TEST(AiffFile, AHugeRateIsRefusedAndTheHighestOpens)
{
    // Each row's exponent puts the rate in [2^exponent, 2^(exponent+1)): 768000 lies between 2^19
    // = 524288 and 2^20, and 1000000000 between 2^29 and 2^30.
    const struct {
        uint32_t rate;
        int exponent; // the rate is 2^exponent x 1.something
        int code;
        const char* description;
    } rows[] = {
        { 1000000000, 29, Oerr::FormatNotSupported, nullptr },
        { 768001, 19, Oerr::FormatNotSupported, nullptr },
        { 768000, 19, 0, "PCM signed 32 bit, 768000 Hz, 49152 kbps, stereo" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        Iff rate;
        // Shifting by 63 - exponent sets the mantissa's top bit, the explicit integer bit of the
        // 80-bit form; 16383 below is the exponent bias.
        const uint64_t mantissa = uint64_t { row.rate } << (63 - row.exponent);
        rate.u16(16383 + row.exponent).u32(static_cast<uint32_t>(mantissa >> 32)).u32(static_cast<uint32_t>(mantissa));
        Iff chunks;
        // Two channels, two frames of 32 bits: 16 bytes of samples.
        chunks.chunk("COMM", Iff().u16(2).u32(2).u16(32).raw(rate.data)).chunk("SSND", ssnd(std::vector<uint8_t>(16)));
        TempDir dir;
        std::string path = dir.file("huge.aif");
        writeBytes(path, form("AIFF", chunks));
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
        ASSERT_EQ(file->Open(path.c_str(), nullptr), row.code);
        if (row.code != 0)
            continue;
        Referencer<Oap::Format> format(file->CurrentFormat());
        EXPECT_EQ(format->Rate(), static_cast<int>(row.rate));
        // 768000 Hz x 32 bits x 2 channels is 49,152,000 bits a second, 49152 kbps.
        EXPECT_STREQ(format->Description(), row.description);
    }
}

TEST(AiffFile, TwelveBitSamplesReadFromTheirContainers)
{
    // 12-bit samples come in 16-bit containers and are read as the whole 16-bit code: 0x7FF0 is
    // 32752 and 0x8000 is -32768.
    Opened opened = openBytes(
        form("AIFF", Iff().chunk("COMM", comm(1, 2, 12)).chunk("SSND", ssnd({ 0x7F, 0xF0, 0x80, 0x00 }))), "aif");
    ASSERT_EQ(opened.code, 0);
    ASSERT_EQ(opened.samples.size(), 2u);
    EXPECT_EQ(std::lrint(opened.samples[0] * 32767), 0x7FF0);
    EXPECT_EQ(std::lrint(opened.samples[1] * 32767), -32768);
}

TEST(AiffFile, StereoAmigaBodyIsPlanar)
{
    Iff vhdr;
    // VHDR: 3 one-shot samples, no repeat, 0 per cycle, 8000 Hz, 1 octave, no compression, volume
    // 65536. CHAN 6 gives two channels. BODY holds the left channel's 3 bytes, then the right's;
    // 0xF6, 0xEC and 0xE2 are -10, -20 and -30.
    vhdr.u32(3).u32(0).u32(0).u16(8000).u8(1).u8(0).u32(65536);
    Opened opened = openBytes(form("8SVX",
                                  Iff()
                                      .chunk("VHDR", vhdr)
                                      .chunk("CHAN", Iff().u32(6))
                                      .chunk("BODY", Iff().raw({ 10, 20, 30, 0xF6, 0xEC, 0xE2 }))),
        "iff");
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.channels, 2);
    EXPECT_EQ(opened.length, 3);
    std::vector<long> codes;
    for (float x : opened.samples)
        codes.push_back(std::lrint(x * 127));
    // The planar body comes out interleaved, left then right for each frame.
    EXPECT_EQ(codes, (std::vector<long> { 10, -10, 20, -20, 30, -30 }));
}

TEST(AiffFile, SavesCuesNumberedFromOneAndOnlyCommentsThatExist)
{
    TempDir dir;
    std::string path = dir.file("cues.aif");
    CueTable cues;
    // The first cue's comment is empty, so no COMT entry is written for it.
    Oap::CuePoint first { 0.25, "First", "" };
    const std::string longName(300, 'n');
    Oap::CuePoint second { 0.5, longName.c_str(), "Said" };
    cues.Add(&first);
    cues.Add(&second);
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Apple"));
    writer->Attach(&cues, nullptr, nullptr);
    Referencer<Oap::FormatList> list(writer->Formats());
    Referencer<Oap::Format> format(list->Get(3)->Clone());
    ASSERT_EQ(format->SetRate(8000), 0);
    ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0);
    std::vector<float> samples(8001);
    ASSERT_EQ(writer->Write(samples.data(), 8001), 0);
    ASSERT_EQ(writer->Finish(), 0);
    std::vector<uint8_t> bytes = readBytes(path);
    std::string text(bytes.begin(), bytes.end());
    // COMT's count follows its 4-byte id and 4-byte size, at +8. Each comment then starts with a
    // 4-byte time stamp, so its marker number sits at +14.
    size_t comt = text.find("COMT");
    ASSERT_NE(comt, std::string::npos);
    EXPECT_EQ(bytes[comt + 8], 0);
    EXPECT_EQ(bytes[comt + 9], 1); // one comment, count big-endian
    EXPECT_EQ(bytes[comt + 14], 0);
    EXPECT_EQ(bytes[comt + 15], 2); // on marker 2
    size_t mark = text.find("MARK");
    ASSERT_NE(mark, std::string::npos);
    // The low byte of MARK's big-endian count: 2 markers.
    EXPECT_EQ(bytes[mark + 9], 2);
    // The offset skips the id and size (8), the count (2), the first marker's id, position and
    // name ("First" with its length byte, 6 bytes, no pad), and the second's id and position,
    // landing on the second name's length byte.
    EXPECT_EQ(bytes[mark + 8 + 2 + (2 + 4 + 1 + 5) + (2 + 4)], 44); // 300 characters kept modulo 256

    CueTable back;
    Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
    reader->Attach(&back, nullptr, nullptr);
    ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0);
    ASSERT_EQ(back.count, 2);
    EXPECT_STREQ(back.Get(0)->name, "First");
    EXPECT_STREQ(back.Get(1)->text, "Said");
    EXPECT_DOUBLE_EQ(back.Get(1)->position, 0.5);
}

TEST(AiffFile, InformationTravelsInTextChunks)
{
    TempDir dir;
    std::string path = dir.file("info.aif");
    InfoTable info;
    info.Set(InfoItem::Title, "A title");
    info.Set(InfoItem::Artist, "Someone");
    info.Set(InfoItem::Copyright, "(c) 2026");
    info.Set(InfoItem::Tool, "not stored");
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Apple"));
    writer->Attach(nullptr, &info, nullptr);
    Referencer<Oap::FormatList> list(writer->Formats());
    Referencer<Oap::Format> format(list->Get(3)->Clone());
    ASSERT_EQ(format->SetRate(8000), 0);
    ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0);
    std::vector<float> samples(11);
    ASSERT_EQ(writer->Write(samples.data(), 11), 0);
    ASSERT_EQ(writer->Finish(), 0);
    std::vector<uint8_t> bytes = readBytes(path);
    std::string text(bytes.begin(), bytes.end());
    // A NAME chunk of size 7 holding "A title" and one pad byte, searched as all 16 bytes, zeros
    // included.
    EXPECT_NE(text.find(std::string("NAME\0\0\0\x07"
                                    "A title\0",
                  16)),
        std::string::npos);
    EXPECT_NE(text.find(std::string("AUTH\0\0\0\x07"
                                    "Someone\0",
                  16)),
        std::string::npos);
    // The Tool text appears nowhere in the file.
    EXPECT_EQ(text.find("not stored"), std::string::npos);

    InfoTable back;
    Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
    reader->Attach(nullptr, &back, nullptr);
    ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0);
    EXPECT_STREQ(back.Get(InfoItem::Title), "A title");
    EXPECT_STREQ(back.Get(InfoItem::Artist), "Someone");
    EXPECT_STREQ(back.Get(InfoItem::Copyright), "(c) 2026");
}

TEST(AiffFile, FormSizeBeyondTheFileIsAskedAbout)
{
    std::vector<uint8_t> file
        = form("AIFF", Iff().chunk("COMM", comm(1, 4, 16)).chunk("SSND", ssnd(std::vector<uint8_t>(8))));
    // Byte 7 is the low byte of the FORM size, so the 54 the form claimed becomes 154, more than
    // the file holds.
    file[7] += 100;
    // ScriptedAsker answers in its given order and records each question.
    ScriptedAsker no({ Oap::AnswerNo });
    // Declining gives 17; accepting below opens the file at its real 4 frames.
    EXPECT_EQ(openBytes(file, "aif", nullptr, &no).code, 17);
    ASSERT_EQ(no.questions.size(), 1u);
    EXPECT_EQ(no.questions[0], "Internal file size is incorrect.  The file may be corrupt.\n\nOpen anyway?");
    ScriptedAsker yes({ Oap::AnswerYes });
    Opened opened = openBytes(file, "aif", nullptr, &yes);
    EXPECT_EQ(opened.code, 0);
    EXPECT_EQ(opened.length, 4);
    EXPECT_EQ(yes.questions.size(), 1u) << "asked once a file";
}

TEST(AiffFile, AmigaRefusesRatesBeyondItsField)
{
    TempDir dir;
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Amiga"));
    Referencer<Oap::FormatList> list(writer->Formats());
    Referencer<Oap::Format> format(list->Get(1)->Clone());
    // VHDR keeps the rate in 16 bits, so 96000 cannot be stored and SetRate refuses it with 18.
    EXPECT_EQ(format->SetRate(96000), 18);
}

struct AiffCreateCase {
    const char* type;
    int formatIndex;
    int rate; // 0 leaves the list entry's "any rate" unset
    int code;
};

// Rate 0 leaves the list entry without a rate; Create then refuses with 16 and must leave no file
// behind.
TEST(AiffFile, CreatingNeedsAChosenRate)
{
    const AiffCreateCase cases[] = {
        { "Apple", 3, 0, 16 },
        { "Apple-C", 3, 0, 16 },
        { "Amiga", 1, 0, 16 },
        { "Apple", 3, 44100, 0 },
        { "Apple-C", 3, 8000, 0 },
        { "Amiga", 1, 22050, 0 },
    };
    TempDir dir;
    for (const AiffCreateCase& c : cases) {
        Referencer<Oap::AudioFile> writer(createBuiltinAudioFile(c.type));
        Referencer<Oap::FormatList> list(writer->Formats());
        Referencer<Oap::Format> format(list->Get(c.formatIndex)->Clone());
        if (c.rate != 0)
            ASSERT_EQ(format->SetRate(c.rate), 0) << c.type;
        // Each case gets its own path, so a file left by an earlier case cannot be mistaken for
        // this one's.
        const std::string path = dir.file(std::string("rate") + std::to_string(c.rate) + c.type);
        EXPECT_EQ(writer->Create(path.c_str(), format.get()), c.code) << c.type << " at " << c.rate;
        if (c.code == 0)
            EXPECT_EQ(writer->Finish(), 0) << c.type;
        else
            EXPECT_FALSE(std::filesystem::exists(path)) << c.type << ": a refused format creates no file";
    }
}

// ---- VOC

std::vector<uint8_t> vocHeader(uint32_t version = 0x010A)
{
    // The 0x1A byte ends the text. Then come the 26-byte header size, the version and its check,
    // 0x1233 - version kept to 16 bits: 0x1129 for the default 0x010A.
    Bytes header;
    header.text("Creative Voice File", false);
    header.data.push_back(0x1A);
    header.u16(26).u16(version).u16((0x1233 - version) & 0xFFFF);
    return header.data;
}

// A type byte, the body length in 3 little-endian bytes, then the body; the caller adds the 0
// terminator.
void vocBlock(std::vector<uint8_t>& file, int type, const std::vector<uint8_t>& body)
{
    file.push_back(static_cast<uint8_t>(type));
    for (int i = 0; i < 3; ++i)
        file.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    file.insert(file.end(), body.begin(), body.end());
}

TEST(VocFile, ExtendedBlockGivesStereoAtTheRoundedRate)
{
    std::vector<uint8_t> file = vocHeader();
    // 65536 - 256000000 / 44100 rounded: 44100.0 Hz before halving.
    const uint32_t constant = 65536 - 5805;
    // Block 8 carries the time constant, pack 0 and mode 1, stereo, for the type 1 block that
    // follows. 256000000 / 5805 is 44099.9, read as 44100 and halved for two channels to 22050.
    vocBlock(file, 8, { static_cast<uint8_t>(constant), static_cast<uint8_t>(constant >> 8), 0, 1 });
    // After block 1's time constant and pack bytes come 4 unsigned codes: 2 stereo frames.
    vocBlock(file, 1, { 0, 0, 128, 129, 127, 128 });
    file.push_back(0);
    Opened opened = openBytes(file, "voc");
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.rate, 22050);
    EXPECT_EQ(opened.channels, 2);
    EXPECT_EQ(opened.length, 2);
}

TEST(VocFile, SegmentsReadAsOne)
{
    std::vector<uint8_t> file = vocHeader(0x0114);
    std::vector<uint8_t> block9 = Bytes().u32(8000).data;
    // After the 32-bit rate come 8 bits, 1 channel, codec 0 and 4 reserved bytes, then one sample,
    // 138.
    block9.insert(block9.end(), { 8, 1, 0, 0, 0, 0, 0, 0, 138 });
    vocBlock(file, 9, block9);
    vocBlock(file, 5, { 'x', 0 }); // text, skipped
    // A type 2 block adds samples with no header of its own, so the sound runs 138, 148, 158.
    vocBlock(file, 2, { 148, 158 });
    file.push_back(0);
    Opened opened = openBytes(file, "voc");
    ASSERT_EQ(opened.code, 0);
    ASSERT_EQ(opened.samples.size(), 3u);
    // Unsigned 8-bit codes sit 128 above zero and scale by 128: (158 - 128) / 128.
    EXPECT_FLOAT_EQ(opened.samples[2], 30.0f / 128);
}

struct VocFault {
    const char* name;
    int type;
    std::vector<uint8_t> body;
    int code;
};

void PrintTo(const VocFault& c, std::ostream* os)
{
    *os << c.name;
}

class VocRefused : public testing::TestWithParam<VocFault> { };

TEST_P(VocRefused, WithItsCode)
{
    std::vector<uint8_t> file = vocHeader();
    vocBlock(file, GetParam().type, GetParam().body);
    file.push_back(0);
    EXPECT_EQ(openBytes(file, "voc").code, GetParam().code);
}

// The fixtures are a type 1 block with codec 1, a type 1 block of one byte, a type 9 block at 8000
// Hz claiming 3 channels, and a block of type 20.
INSTANTIATE_TEST_SUITE_P(Faults, VocRefused,
    testing::Values(VocFault { "PackedAdpcm", 1, { 131, 1, 0, 0 }, 16 }, VocFault { "ShortBlock", 1, { 131 }, 8 },
        VocFault { "TooManyChannels", 9, { 0x40, 0x1F, 0, 0, 8, 3, 0, 0, 0, 0, 0, 0, 1 }, 8 },
        VocFault { "TypeBeyond19", 20, { 0 }, 8 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- MAT

struct Matrix {
    std::vector<uint8_t> bytes;
    // A version 4 MAT matrix: type, rows, columns, an imaginary flag of 0 and the name's length
    // with its terminator, then the name and each value as 8 raw host-order bytes.
    Matrix(uint32_t type, int32_t rows, int32_t columns, const std::string& name, const std::vector<double>& values)
    {
        Bytes b;
        b.u32(type)
            .u32(static_cast<uint32_t>(rows))
            .u32(static_cast<uint32_t>(columns))
            .u32(0)
            .u32(static_cast<uint32_t>(name.size() + 1));
        b.text(name);
        for (double v : values) {
            uint8_t raw[8];
            std::memcpy(raw, &v, 8);
            b.data.insert(b.data.end(), raw, raw + 8);
        }
        bytes = b.data;
    }
};

std::vector<uint8_t> matFile(std::initializer_list<Matrix> matrices)
{
    std::vector<uint8_t> file;
    for (const Matrix& m : matrices)
        file.insert(file.end(), m.bytes.begin(), m.bytes.end());
    return file;
}

TEST(MatlabFile, FramesByTwoMatrixIsReadColumnByColumn)
{
    // Matrices are stored column by column: the first five values are channel 0 and the next five
    // channel 1, and they come out interleaved.
    Opened opened = openBytes(matFile({ Matrix(0, 1, 1, "samplerate", { 22050 }),
                                  Matrix(0, 5, 2, "x", { 0.1, 0.2, 0.3, 0.4, 0.5, -0.1, -0.2, -0.3, -0.4, -0.5 }) }),
        "mat");
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.rate, 22050);
    EXPECT_EQ(opened.channels, 2);
    EXPECT_EQ(opened.samples, (std::vector<float> { 0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f, 0.5f, -0.5f }));
}

TEST(MatlabFile, TwoByFramesMatrixWithoutRateIsStereoAt11025)
{
    // 2 rows of 44100 columns read as 2 channels of 44100 frames; with no samplerate matrix the
    // rate falls to 11025.
    std::vector<double> values(2 * 44100, 0.25);
    Opened opened = openBytes(matFile({ Matrix(0, 2, 44100, "x", values) }), "mat");
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.rate, 11025);
    EXPECT_EQ(opened.channels, 2);
    EXPECT_EQ(opened.length, 44100);
}

struct MatFault {
    const char* name;
    std::vector<uint8_t> file;
    int code;
};

void PrintTo(const MatFault& c, std::ostream* os)
{
    *os << c.name;
}

class MatlabRefused : public testing::TestWithParam<MatFault> { };

TEST_P(MatlabRefused, WithItsCode)
{
    EXPECT_EQ(openBytes(GetParam().file, "mat").code, GetParam().code);
}

// A rate of 1e12 does not fit an int, and a NaN rate has no value; both are refused with the same
// code as negative rows.
INSTANTIATE_TEST_SUITE_P(Faults, MatlabRefused,
    testing::Values(MatFault { "NegativeRows", matFile({ Matrix(0, -4, 1, "wavedata", { 1, 2, 3, 4 }) }), 8 },
        MatFault { "RateBeyondAnInt",
            matFile({ Matrix(0, 1, 1, "samplingrate", { 1e12 }), Matrix(0, 4, 1, "wavedata", { 1, 2, 3, 4 }) }), 8 },
        MatFault { "RateNotANumber",
            matFile({ Matrix(0, 1, 1, "samplerate", { std::nan("") }), Matrix(0, 4, 1, "wavedata", { 1, 2, 3, 4 }) }),
            8 },
        MatFault { "ThreeFrames", matFile({ Matrix(0, 3, 1, "wavedata", { 1, 2, 3 }) }), 11 },
        MatFault { "TextSoundMatrix", matFile({ Matrix(1, 4, 1, "wavedata", { 1, 2, 3, 4 }) }), 16 },
        // 2^31 - 1 rows of 2^31 - 1 columns of doubles: the size must not wrap.
        MatFault { "HugeMatrixBeforeTheSound",
            [] {
                // (2^31 - 1)^2 values of 8 bytes each come to about 2^65 bytes, more than 64 bits
                // can hold; no values follow this header, so the sound matrix starts right after
                // its name.
                std::vector<uint8_t> file = Matrix(0, 0x7FFFFFFF, 0x7FFFFFFF, "big", {}).bytes;
                std::vector<uint8_t> sound = Matrix(0, 4, 1, "wavedata", { 1, 2, 3, 4 }).bytes;
                file.insert(file.end(), sound.begin(), sound.end());
                return file;
            }(),
            11 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- VOX, SMP, AU: lengths that cannot be, and rates no reader takes

TEST(VoxFile, OffsetAtOrBeyondTheEndHasNoSamples)
{
    // A data offset equal to or past the 1000 bytes leaves nothing to read, so each one is refused
    // with 11.
    for (int offset : { 1000, 1001, 5000 }) {
        Referencer<Oap::AudioFile> type(createBuiltinAudioFile("Dialogic"));
        Referencer<Oap::FormatList> list(type->Formats());
        auto* format = dynamic_cast<TypeFormat*>(list->Get(2));
        ASSERT_NE(format, nullptr);
        // A copy of entry 2 with one channel, 8000 Hz and the offset changed.
        TypeFormat shifted(format->rules(), format->code(), format->bits(), 1, 8000, format->Flags(), offset);
        EXPECT_EQ(openBytes(std::vector<uint8_t>(1000), "vox", nullptr, nullptr, "Dialogic", &shifted).code, 11)
            << offset;
    }
    Referencer<Oap::AudioFile> type(createBuiltinAudioFile("Dialogic"));
    Referencer<Oap::FormatList> list(type->Formats());
    // 1000 bytes read with entry 2 unchanged give 2000 samples, two 4-bit codes to a byte.
    Opened opened = openBytes(std::vector<uint8_t>(1000, 0x08), "vox", nullptr, nullptr, "Dialogic", list->Get(2));
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.length, 2000);
    EXPECT_EQ(opened.rate, 8000);
}

TEST(SampleVisionFile, ShorterThanHeaderAndTrailerHasNoSamples)
{
    // Every size listed, 331 included, is refused with 11 even though the header claims ten
    // samples.
    for (size_t size : { 117u, 200u, 330u, 331u }) {
        std::vector<uint8_t> file(size, 0);
        // The 22-byte text that marks a Sample Vision file.
        std::memcpy(file.data(), "SOUND SAMPLE DATA 2.1 ", 22);
        file[112] = 10; // ten samples claimed
        EXPECT_EQ(openBytes(file, "smp").code, 11) << size;
    }
}

// 16-bit samples take three 7-bit groups, 40 to a packet; the checksum is
// the exclusive-or of the packet's bytes from 7E to its last data byte.
TEST(SampleDumpFile, PacketsOfSilence)
{
    TempDir dir;
    std::string path = dir.file("silence.sds");
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("MIDI Instrument Sample"));
    Referencer<Oap::FormatList> list(writer->Formats());
    Referencer<Oap::Format> format(list->Get(1)->Clone());
    ASSERT_EQ(format->SetRate(20000), 0);
    ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0);
    std::vector<float> silence(81);
    ASSERT_EQ(writer->Write(silence.data(), 81), 0);
    ASSERT_EQ(writer->Finish(), 0);
    std::vector<uint8_t> bytes = readBytes(path);
    // A 21-byte dump header and 3 data packets of 127 bytes, holding 40 + 40 + 1 samples.
    ASSERT_EQ(bytes.size(), 21u + 3 * 127);
    // Byte 6 is the sample format: 16 bits.
    EXPECT_EQ(bytes[6], 16);
    // Fields go out as 7-bit groups, low group first; 1e9 / 20000 Hz is 50000 ns.
    EXPECT_EQ(bytes[7] | bytes[8] << 7 | bytes[9] << 14, 50000); // period in ns
    EXPECT_EQ(bytes[10] | bytes[11] << 7 | bytes[12] << 14, 81);
    for (int packet = 0; packet < 3; ++packet) {
        // Packet layout: F0 first, the packet number at byte 4, 120 data bytes from byte 5, the
        // checksum at 125 and F7 at 126.
        const uint8_t* p = bytes.data() + 21 + 127 * packet;
        EXPECT_EQ(p[0], 0xF0);
        EXPECT_EQ(p[4], packet);
        uint8_t sum = 0;
        // Bytes 1 to 124 enter the checksum: everything after F0 up to the last data byte.
        for (int i = 1; i < 125; ++i)
            sum ^= p[i];
        EXPECT_EQ(p[125], sum) << packet;
        EXPECT_EQ(p[126], 0xF7);
        // Silence is the middle of the unsigned range: 0x8000 in 21 bits.
        const int samples = packet < 2 ? 40 : 1;
        // 0x8000 placed at the top of 21 bits is 0x100000, whose top 7-bit group is 0x40 and whose
        // lower two groups are 0. The last packet holds one sample, and its other data bytes go
        // unchecked.
        for (int i = 0; i < samples; ++i)
            EXPECT_EQ(
                (std::vector<int> { p[5 + 3 * i], p[6 + 3 * i], p[7 + 3 * i] }), (std::vector<int> { 0x40, 0, 0 }))
                << packet << " " << i;
    }
}

struct LowRateCase {
    const char* type;
    int formatIndex;
};

TEST(LowRates, SavesBelow1000HzAreRefused)
{
    // For one format of each type, 999 Hz must be refused with 18, while 1000 Hz saves and opens
    // again.
    const LowRateCase cases[]
        = { { "Sun", 4 }, { "Sound Blaster", 3 }, { "Sample Vision", 0 }, { "MIDI Instrument Sample", 1 } };
    TempDir dir;
    for (const LowRateCase& c : cases) {
        Referencer<Oap::AudioFile> writer(createBuiltinAudioFile(c.type));
        Referencer<Oap::FormatList> list(writer->Formats());
        Referencer<Oap::Format> format(list->Get(c.formatIndex)->Clone());
        EXPECT_EQ(format->SetRate(999), 18) << c.type;
        ASSERT_EQ(format->SetRate(1000), 0) << c.type;
        // Each case writes to the same path, replacing the previous type's file.
        std::string path = dir.file("low");
        ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0) << c.type;
        std::vector<float> samples(2000);
        ASSERT_EQ(writer->Write(samples.data(), 2000), 0);
        ASSERT_EQ(writer->Finish(), 0);
        Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
        ASSERT_TRUE(reader) << c.type;
        EXPECT_EQ(reader->Open(path.c_str(), nullptr), 0) << c.type;
    }
}

TEST(SunFile, LittleEndianSamplesAreNotSwapped)
{
    Bytes file;
    // The magic is ".snd" reversed. Then come the data offset 24, 4 data bytes, encoding 3, 8000
    // Hz and 1 channel, followed by the codes 0x1234 and 0xFFFF.
    file.text("dns.", false).u32(24).u32(4).u32(3).u32(8000).u32(1).u16(0x1234).u16(0xFFFF);
    file.data.resize(32, 0);
    Opened opened = openBytes(file.data, "au");
    ASSERT_EQ(opened.code, 0);
    ASSERT_EQ(opened.samples.size(), 2u);
    // The codes come back as written, so no byte swap is applied to the samples: 0x1234 reads as
    // 4660/32767, and 0xFFFF reads as -1.
    EXPECT_EQ(std::lrint(opened.samples[0] * 32767), 0x1234);
    EXPECT_EQ(std::lrint(opened.samples[1] * 32767), -1);
}

} // namespace
