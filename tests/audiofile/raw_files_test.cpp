// Raw, numerical text and temporary sample files: raw layouts decode as sox
// decodes the same bytes, saving keeps them, and text is the same in every
// locale.
#include "audiofile/audio_register.h"
#include "audiofile/codecs/ascii_codecs.h"
#include "audiofile/raw_file.h"
#include "base/referencer.h"
#include "config/settings_stream.h"
#include "memory_codec_io.h"
#include "support/required_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>

namespace {

// Given a type name, this creates that file type; given a path, it probes the file, and the result
// may be null when no type claims it.
Referencer<Oap::AudioFile> newFile(const char* type)
{
    return Referencer<Oap::AudioFile>(createBuiltinAudioFile(type));
}

// skip is the number of bytes before the samples; the other arguments fill the RawFormat fields of
// the same names.
RawFormat layoutOf(int encoding, int bits, bool isSigned, bool bigEndian, int channels, int rate, int skip = 0)
{
    RawFormat format;
    format.encoding = encoding;
    format.bits = bits;
    format.isSigned = isSigned;
    format.bigEndian = bigEndian;
    format.channels = channels;
    format.rate = rate;
    format.skipBytes = skip;
    return format;
}

// savesIdentical is false for the 32-bit integer and 64-bit float layouts, whose values do not all
// survive the pass through 32-bit floats, so for them only the saved size is compared.
struct SoxRawCase {
    const char* name;
    const char* soxLayout; // sox's options for the same bytes
    RawFormat layout;
    float tolerance; // one step of the stored width
    bool savesIdentical = true;
};

void PrintTo(const SoxRawCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoxRaw : public testing::TestWithParam<SoxRawCase> { };

TEST_P(SoxRaw, DecodesAsSoxAndSavesTheSameBytes)
{
    // Without sox, the test is skipped.
    SKIP_WITHOUT(requireTool("sox"));
    const SoxRawCase& c = GetParam();
    TempDir dir;
    std::string in = dir.file("in.raw");
    std::string out = dir.file("out.raw");
    const std::string channels = " -c " + std::to_string(c.layout.channels);
    // sox writes 0.3 s of white noise at 8000 Hz (2400 frames) in the case's layout, then decodes
    // the same file to little-endian 32-bit floats as the reference.
    runCommand("sox -D -R -n -r 8000" + channels + " -t raw " + c.soxLayout + " '" + in + "' synth 0.3 whitenoise");
    std::vector<float> sox = asFloats(runCommand("sox -D -t raw " + std::string(c.soxLayout) + " -r 8000" + channels
        + " '" + in + "' -t raw -e floating-point -b 32 -L -"));

    Referencer<Oap::AudioFile> file = newFile("Raw");
    RawFormat layout = c.layout;
    ASSERT_EQ(file->Open(in.c_str(), &layout), 0);
    // The file's frame count times its channel count must equal the number of floats sox produced.
    ASSERT_EQ(file->Length() * c.layout.channels, static_cast<int64_t>(sox.size()));
    std::vector<float> ours = readAll(*file, c.layout.channels, 777);
    ASSERT_EQ(ours.size(), sox.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_LE(std::fabs(ours[i] - sox[i]), c.tolerance) << "sample " << i;

    // The format taken from the open file is used for saving, so the writer gets exactly the
    // layout the reader parsed.
    Referencer<Oap::Format> own(file->CurrentFormat());
    EXPECT_EQ(own->Rate(), 8000);
    Referencer<Oap::AudioFile> writer = newFile("Raw");
    ASSERT_EQ(writer->Create(out.c_str(), own.get()), 0);
    ASSERT_EQ(writer->Write(ours.data(), static_cast<int>(ours.size()) / c.layout.channels), 0);
    ASSERT_EQ(writer->Finish(), 0);
    if (c.savesIdentical)
        EXPECT_EQ(readBytes(out), readBytes(in));
    else
        EXPECT_EQ(readBytes(out).size(), readBytes(in).size());
}

// Each tolerance is one step of the stored width with 1 % slack; step32 is 2^-24, because 32-bit
// integers are compared through floats.
constexpr float step8 = 1.0f / 127 * 1.01f;
constexpr float step16 = 1.0f / 32767 * 1.01f;
constexpr float step24 = 1.0f / 8388607 * 1.01f;
constexpr float step32 = 1.0f / 16777216;

// The 32-bit float cases must match sox exactly. Mu-law and A-law allow 0.04 because their
// companded steps are coarse near full scale, and their layouts leave bits at 0.
INSTANTIATE_TEST_SUITE_P(Layouts, SoxRaw,
    testing::Values(SoxRawCase { "Unsigned8Stereo", "-e unsigned-integer -b 8",
                        layoutOf(RawFormat::Pcm, 8, false, false, 2, 8000), step8 },
        SoxRawCase {
            "Signed8Mono", "-e signed-integer -b 8", layoutOf(RawFormat::Pcm, 8, true, false, 1, 8000), step8 },
        SoxRawCase { "Signed16LittleStereo", "-e signed-integer -b 16 -L",
            layoutOf(RawFormat::Pcm, 16, true, false, 2, 8000), step16 },
        SoxRawCase { "Signed16BigMono", "-e signed-integer -b 16 -B", layoutOf(RawFormat::Pcm, 16, true, true, 1, 8000),
            step16 },
        SoxRawCase { "Unsigned16Little", "-e unsigned-integer -b 16 -L",
            layoutOf(RawFormat::Pcm, 16, false, false, 1, 8000), step16 },
        SoxRawCase { "Signed24LittleStereo", "-e signed-integer -b 24 -L",
            layoutOf(RawFormat::Pcm, 24, true, false, 2, 8000), step24 },
        SoxRawCase { "Signed24BigMono", "-e signed-integer -b 24 -B", layoutOf(RawFormat::Pcm, 24, true, true, 1, 8000),
            step24 },
        SoxRawCase { "Signed32LittleStereo", "-e signed-integer -b 32 -L",
            layoutOf(RawFormat::Pcm, 32, true, false, 2, 8000), step32, false },
        SoxRawCase { "Signed32BigMono", "-e signed-integer -b 32 -B", layoutOf(RawFormat::Pcm, 32, true, true, 1, 8000),
            step32, false },
        SoxRawCase { "Float32LittleStereo", "-e floating-point -b 32 -L",
            layoutOf(RawFormat::IeeeFloat, 32, true, false, 2, 8000), 0 },
        SoxRawCase { "Float32BigMono", "-e floating-point -b 32 -B",
            layoutOf(RawFormat::IeeeFloat, 32, true, true, 1, 8000), 0 },
        SoxRawCase { "Float64LittleMono", "-e floating-point -b 64 -L",
            layoutOf(RawFormat::IeeeFloat, 64, true, false, 1, 8000), step32, false },
        SoxRawCase { "Float64BigStereo", "-e floating-point -b 64 -B",
            layoutOf(RawFormat::IeeeFloat, 64, true, true, 2, 8000), step32, false },
        SoxRawCase { "MuLawMono", "-e mu-law", layoutOf(RawFormat::MuLaw, 0, true, false, 1, 8000), 0.04f },
        SoxRawCase { "ALawStereo", "-e a-law", layoutOf(RawFormat::ALaw, 0, true, false, 2, 8000), 0.04f }),
    [](const auto& info) { return std::string(info.param.name); });

// A WAVE file read as raw samples after its 44-byte header and saved in
// the layout it was read with is the same file: the header goes back.
TEST(RawFile, SkippedHeaderIsWrittenBackUnchanged)
{
    SKIP_WITHOUT(requireTool("sox"));
    TempDir dir;
    std::string in = dir.file("in.wav");
    std::string out = dir.file("out.raw");
    // sox writes a 16-bit stereo WAVE file, and its 44 bytes before the samples are treated as the
    // skip.
    runCommand("sox -D -R -n -r 11025 -c 2 -b 16 -e signed-integer '" + in + "' synth 0.2 whitenoise");
    // A size that is a multiple of 4 makes (size − 44) / 4 a count of whole frames.
    ASSERT_EQ(readBytes(in).size() % 4, 0u);
    RawFormat layout = layoutOf(RawFormat::Pcm, 16, true, false, 2, 11025, 44);
    Referencer<Oap::AudioFile> file = newFile("Raw");
    ASSERT_EQ(file->Open(in.c_str(), &layout), 0);
    // Each 16-bit stereo frame is 4 bytes, so the length is the bytes after the skip divided by 4.
    EXPECT_EQ(file->Length(), static_cast<int64_t>(readBytes(in).size() - 44) / 4);
    std::vector<float> samples = readAll(*file, 2);
    Referencer<Oap::Format> own(file->CurrentFormat());
    Referencer<Oap::AudioFile> writer = newFile("Raw");
    ASSERT_EQ(writer->Create(out.c_str(), own.get()), 0);
    ASSERT_EQ(writer->Write(samples.data(), static_cast<int>(samples.size() / 2)), 0);
    ASSERT_EQ(writer->Finish(), 0);
    // Byte-for-byte equality covers both the header and the samples surviving the float round trip
    // at 16 bits.
    EXPECT_EQ(readBytes(out), readBytes(in));
}

TEST(RawFile, CustomLayoutWithoutFileWritesZerosForItsSkip)
{
    TempDir dir;
    std::string out = dir.file("out.raw");
    // With no source file to copy from, the 5 skip bytes are written as zeros; unsigned 8-bit then
    // maps 0.0 to 128 and 1.0 to 255.
    RawFormat layout = layoutOf(RawFormat::Pcm, 8, false, false, 1, 8000, 5);
    Referencer<Oap::AudioFile> writer = newFile("Raw");
    ASSERT_EQ(writer->Create(out.c_str(), &layout), 0);
    float samples[2] = { 0.0f, 1.0f };
    ASSERT_EQ(writer->Write(samples, 2), 0);
    ASSERT_EQ(writer->Finish(), 0);
    EXPECT_EQ(readBytes(out), (std::vector<uint8_t> { 0, 0, 0, 0, 0, 128, 255 }));
}

// frames defaults to 0, the length expected after a refused open.
struct OpenCase {
    const char* name;
    int fileBytes;
    RawFormat layout;
    int code;
    int64_t frames = 0;
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawOpen : public testing::TestWithParam<OpenCase> { };

TEST_P(RawOpen, AnswersTheCodeAndLength)
{
    const OpenCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("sound.raw");
    writeBytes(path, std::vector<uint8_t>(static_cast<size_t>(c.fileBytes), 0x11));
    Referencer<Oap::AudioFile> file = newFile("Raw");
    RawFormat layout = c.layout;
    EXPECT_EQ(file->Open(path.c_str(), &layout), c.code);
    EXPECT_EQ(file->Length(), c.frames);
}

// 1001 bytes of 16-bit stereo are 250 frames of 4 bytes with 1 byte left over; 1044 − 44 = 1000
// also gives 250. A file no longer than its skip, or shorter than one frame, returns 11. A zero
// rate or an unusable layout returns 16.
INSTANTIATE_TEST_SUITE_P(Table, RawOpen,
    testing::Values(
        // The last byte of a frame that is not whole is left out.
        OpenCase { "OddByteLeftOut", 1001, layoutOf(RawFormat::Pcm, 16, true, false, 2, 8000), 0, 250 },
        OpenCase { "AfterSkip", 1044, layoutOf(RawFormat::Pcm, 16, true, false, 2, 8000, 44), 0, 250 },
        OpenCase { "ShorterThanSkip", 40, layoutOf(RawFormat::Pcm, 16, true, false, 2, 8000, 44), 11 },
        OpenCase { "JustTheSkip", 44, layoutOf(RawFormat::Pcm, 16, true, false, 2, 8000, 44), 11 },
        OpenCase { "LessThanAFrame", 3, layoutOf(RawFormat::Pcm, 16, true, false, 2, 8000), 11 },
        OpenCase { "RateZero", 100, layoutOf(RawFormat::Pcm, 16, true, false, 2, 0), 16 },
        // A stored layout of no channels or no width is refused before
        // the size is divided by its frame size.
        OpenCase { "NoChannels", 100, layoutOf(RawFormat::Pcm, 16, true, false, 0, 8000), 16 },
        OpenCase { "ThreeChannels", 100, layoutOf(RawFormat::Pcm, 16, true, false, 3, 8000), 16 },
        OpenCase { "NoBits", 100, layoutOf(RawFormat::Pcm, 0, true, false, 1, 8000), 16 },
        OpenCase { "FloatOf16Bits", 100, layoutOf(RawFormat::IeeeFloat, 16, true, false, 1, 8000), 16 },
        OpenCase { "UnknownEncoding", 100, layoutOf(9, 16, true, false, 1, 8000), 16 }),
    [](const auto& info) { return std::string(info.param.name); });

// Open with no format, or with a text format, returns 16, and a path is not probed as raw.
TEST(RawFile, OpensOnlyWithAFormatOfItsOwnType)
{
    TempDir dir;
    std::string path = dir.file("sound.raw");
    writeBytes(path, std::vector<uint8_t>(100, 0));
    Referencer<Oap::AudioFile> file = newFile("Raw");
    EXPECT_EQ(file->Open(path.c_str(), nullptr), 16);
    TextFormat text;
    text.rate = 8000;
    EXPECT_EQ(file->Open(path.c_str(), &text), 16);
    EXPECT_EQ(newFile(path.c_str()).get(), nullptr) << "raw files are never probed";
}

struct DescriptionCase {
    int entry; // in the raw list, from 0
    int rate;
    const char* text;
};

// Entry 14 at 44100 Hz shows 1411 kbps: 44100 × 16 × 2 / 1000 = 1411.2, rounded down. Without a
// rate, the Hz and kbps parts are left out.
TEST(RawFormatList, DescribesEntriesAsListed)
{
    const DescriptionCase cases[] = {
        { 14, 0, "PCM signed 16 bit, little endian, stereo" },
        { 14, 44100, "PCM signed 16 bit, little endian, 44100 Hz, 1411 kbps, stereo" },
        { 0, 0, "PCM unsigned 8 bit, stereo" },
        { 22, 0, "PCM signed 24 bit, big endian, stereo" },
        { 31, 0, "A-Law, mono" },
        { 33, 0, "ISDN A-Law, mono" },
        { 34, 0, "ASCII float, stereo" },
        { 45, 0, "IEEE float signed 64 bit, big endian, mono" },
    };
    Referencer<Oap::AudioFile> raw = newFile("Raw");
    Referencer<Oap::FormatList> list(raw->Formats());
    ASSERT_EQ(list->count, 46);
    for (const DescriptionCase& c : cases) {
        // SetRate is applied to a clone, not to the list's own entry.
        Referencer<Oap::Format> format(list->Get(c.entry)->Clone());
        if (c.rate)
            ASSERT_EQ(format->SetRate(c.rate), 0);
        EXPECT_STREQ(format->Description(), c.text) << c.entry;
    }
    // The defaults are the signed little-endian 16-bit entries.
    for (int i = 0; i < list->count; ++i)
        EXPECT_EQ((list->Get(i)->Flags() & Oap::DefaultFormat) != 0, i == 14 || i == 15) << i;
    // The text type has its own list of 4 entries; entry 1 is float mono with flags 0x2D.
    Referencer<Oap::AudioFile> text = newFile("Numerical Text");
    Referencer<Oap::FormatList> texts(text->Formats());
    ASSERT_EQ(texts->count, 4);
    EXPECT_STREQ(texts->Get(1)->Description(), "ASCII float, mono");
    EXPECT_EQ(texts->Get(1)->Flags(), 0x2D);
}

TEST(RawFormat, EightBitLayoutsMatchInEitherByteOrder)
{
    // A single byte has no byte order, so 8-bit layouts match either way; at 16 bits they do not.
    RawFormat little = layoutOf(RawFormat::Pcm, 8, true, false, 1, 8000);
    RawFormat big = layoutOf(RawFormat::Pcm, 8, true, true, 1, 8000);
    EXPECT_TRUE(little.Matches(&big));
    little.bits = big.bits = 16;
    EXPECT_FALSE(little.Matches(&big));
    TextFormat text;
    // A format of another type does not match a raw one.
    EXPECT_FALSE(RawFormat().Matches(&text)) << "another type name";
}

// ---- Settings record

TEST(RawRecord, RoundTripsAndRefusesFieldsNoLayoutHas)
{
    // The record is 30 bytes: five 32-bit fields, then 2 bytes, then two more 32-bit fields.
    RawFormat written = layoutOf(RawFormat::Pcm, 24, true, true, 2, 48000, 12);
    SettingsWriter stream;
    ASSERT_TRUE(writeRawRecord(stream, written));
    EXPECT_EQ(stream.size(), 4 * 5 + 2 + 4 * 2);
    RawFormat read;
    SettingsReader reader(stream.data(), stream.size());
    ASSERT_TRUE(readRawRecord(reader, read));
    EXPECT_EQ(read.bits, 24);
    EXPECT_TRUE(read.bigEndian);
    EXPECT_EQ(read.skipBytes, 12);
    EXPECT_EQ(read.rate, 48000);

    struct Bad {
        const char* name;
        int offset; // of the 32-bit field to spoil
        int32_t value;
    };
    // version is at 0, encoding at 4, rate at 8, channels at 12, bits at 16 and skip at 26; each
    // row writes one refused value there.
    const Bad bad[] = { { "version", 0, 2 }, { "encoding", 4, 7 }, { "channels none", 12, 0 },
        { "channels three", 12, 3 }, { "bits", 16, 40 }, { "rate", 8, -5 }, { "skip", 26, -1 } };
    for (const Bad& b : bad) {
        std::vector<uint8_t> bytes(stream.data(), stream.data() + stream.size());
        std::memcpy(bytes.data() + b.offset, &b.value, 4);
        RawFormat kept = layoutOf(RawFormat::Pcm, 16, true, false, 1, 8000);
        SettingsReader spoiled(bytes.data(), static_cast<int>(bytes.size()));
        // Even a spoiled skip, the last field, leaves bits and channels as they were, so nothing
        // is stored into the layout before the whole record is accepted.
        EXPECT_FALSE(readRawRecord(spoiled, kept)) << b.name;
        EXPECT_EQ(kept.bits, 16) << b.name << ": the layout is left as it was";
        EXPECT_EQ(kept.channels, 1) << b.name;
    }
    // A record cut to 10 bytes throws ConfigException instead of returning false.
    SettingsReader cut(stream.data(), 10);
    RawFormat any;
    EXPECT_THROW(readRawRecord(cut, any), Obase::ConfigException);
}

// ---- Text

std::vector<float> decodeText(const std::string& text, int channels, bool integers, int readLimit = 0)
{
    // The decoder reads from memory, and readLimit is passed on to MemoryReader.
    AsciiDecoder decoder(
        std::make_unique<MemoryReader>(std::vector<uint8_t>(text.begin(), text.end()), readLimit), channels, integers);
    decoder.open();
    std::vector<float> all;
    float buffer[64];
    // Each call asks for at most 32 / channels frames and returns the frames read, 0 at the end;
    // got × channels samples are kept from the buffer.
    while (int got = decoder.read(buffer, 32 / channels))
        all.insert(all.end(), buffer, buffer + got * channels);
    return all;
}

struct TextCase {
    const char* text;
    bool integers;
    std::vector<float> samples;
};

TEST(TextSamples, ParseAsTheirLinesSay)
{
    const float step = 1.0f / 32768;
    // Integers are scaled by 1/32768: 16384 and 0x4000 give 0.5, "010" is read as octal 8, text
    // before a number is skipped, and -40000 clamps to -1. Float lines clamp 2.0 to 1.0, accept an
    // exponent and a plus sign, and turn nan into -1.
    const TextCase cases[] = {
        { "16384 \r\n", true, { 0.5f } },
        { "0x4000\n", true, { 0.5f } },
        { "010\n", true, { 8 * step } },
        { "abc 100\n", true, { 100 * step } },
        { "-40000\n", true, { -1.0f } },
        { "0.5 \r\n-1.000000 \r\n2.0\n", false, { 0.5f, -1.0f, 1.0f } },
        { "1e-1\n+0.25\nnan\n", false, { 0.1f, 0.25f, -1.0f } },
        // The last number counts without a line break after it.
        { "0.25\n0.75", false, { 0.25f, 0.75f } },
        { "7", true, { 7 * step } },
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(decodeText(c.text, 1, c.integers), c.samples) << c.text;
}

TEST(TextSamples, StereoBlocksNeverSplitAFrame)
{
    // Longer than a block: blocks end inside lines and after left samples,
    // and every number still comes out once, in order.
    std::string text;
    std::vector<float> expected;
    // Each line is printed with %.6f and read back with strtod, so expected holds exactly the
    // values the text carries.
    for (int i = 0; i < 9001; ++i) {
        float x = static_cast<float>(i % 2000) / 2000.0f * (i % 2 ? -1.0f : 1.0f);
        char line[32];
        std::snprintf(line, sizeof line, "%.6f \r\n", static_cast<double>(x));
        text += line;
        expected.push_back(static_cast<float>(std::strtod(line, nullptr)));
    }
    // 9001 numbers make 4500 stereo frames, so 9000 samples.
    expected.pop_back(); // a lone left sample at the end makes no frame
    EXPECT_EQ(decodeText(text, 2, false), expected);
    const char* used = nullptr;
    float out[4];
    std::string block = "1\n2\n3\n";
    // With room for 4 and 2 channels, parse stops after the first whole frame, "1\n2\n", and
    // leaves used 4 bytes in.
    EXPECT_EQ(AsciiSamples::parse(block.data(), block.data() + block.size(), out, 4, true, 2, used), 2);
    EXPECT_EQ(used - block.data(), 4) << "the third number is left for the next block";
}

// A locale whose decimal separator is a comma, built for the test.
class CommaLocale {
public:
    // localedef builds ru_RU in a private folder, and LOCPATH points the C library at it; if
    // localedef fails, active_ stays false and the test is skipped.
    CommaLocale()
    {
        char pattern[] = "/tmp/ostrevan-locale-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        std::string command = "/usr/bin/localedef -i ru_RU -f UTF-8 '" + folder_ + "/ru_RU.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        setenv("LOCPATH", folder_.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    }
    // Restores the C numeric locale before LOCPATH is cleared and the folder removed.
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    // Checks that the decimal point really is a comma, not just that setlocale succeeded.
    bool active() const { return active_ && std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::string folder_;
    bool active_ = false;
};

// Writes the samples through the Numerical Text writer with the given list entry and rate, and
// returns the file's bytes as text.
std::string textFile(const std::vector<float>& samples, int rate, int channels, int entry)
{
    TempDir dir;
    std::string path = dir.file("sound.txt");
    Referencer<Oap::AudioFile> writer = newFile("Numerical Text");
    Referencer<Oap::FormatList> list(writer->Formats());
    Referencer<Oap::Format> format(list->Get(entry)->Clone());
    EXPECT_EQ(format->SetRate(rate), 0);
    EXPECT_EQ(writer->Create(path.c_str(), format.get()), 0);
    EXPECT_EQ(writer->Write(samples.data(), static_cast<int>(samples.size()) / channels), 0);
    EXPECT_EQ(writer->Finish(), 0);
    std::vector<uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Pads the header line to 78 characters and ends it with CRLF, giving an 80-byte line; an unpadded
// line is refused, as the short case below shows.
std::string header(const std::string& line)
{
    std::string padded = line;
    padded.resize(78, ' ');
    return padded + "\r\n";
}

TEST(TextFile, WritesTheSameInACommaLocale)
{
    CommaLocale comma;
    SKIP_WITHOUT(requireCondition(comma.active(), "a ru_RU locale built by localedef (Debian package locales)"));
    char printed[32];
    std::snprintf(printed, sizeof printed, "%1.6lf", 0.5);
    // Shows the locale is in force: printf now writes a comma, yet the file below must use a
    // point.
    ASSERT_STREQ(printed, "0,500000") << "the C library would write a comma here";

    // Entry 1 writes floats, clamping 2.0 to 1.000000; entry 2 writes integers scaled by 32768, so
    // 0.5 is 16384 and -1.0 is -32768. Samples counts frames: 4 values in 2 channels make 2.
    std::string text = textFile({ 0.5f, -1.0f, 2.0f }, 22050, 1, 1);
    EXPECT_EQ(text,
        header("[ASCII 22050Hz, Channels: 1, Samples: 3, Flags: 0]") + "0.500000 \r\n-1.000000 \r\n1.000000 \r\n");
    std::string integers = textFile({ 0.5f, -0.25f, 1.0f, -1.0f }, 8000, 2, 2);
    EXPECT_EQ(integers,
        header("[ASCII 8000Hz, Channels: 2, Samples: 2, Flags: 1]") + "16384 \r\n-8192 \r\n32768 \r\n-32768 \r\n");

    // And reads back in the same locale.
    TempDir dir;
    std::string path = dir.file("back.txt");
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    // The written text is probed back as Numerical Text by its path.
    Referencer<Oap::AudioFile> file = newFile(path.c_str());
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->Name(), "Numerical Text");
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    EXPECT_EQ(file->Length(), 3);
    EXPECT_EQ(readAll(*file, 1), (std::vector<float> { 0.5f, -1.0f, 1.0f }));
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_STREQ(format->TypeName(), "Numerical Text");
    EXPECT_EQ(format->Rate(), 22050);
    // The rate comes from the header, so the opened format does not claim AnyRate.
    EXPECT_EQ(format->Flags() & Oap::AnyRate, 0);
}

TEST(TextFile, PythonReadsTheNumbersWritten)
{
    SKIP_WITHOUT(requireTool(python));
    std::vector<float> samples;
    for (int i = 0; i < 500; ++i)
        samples.push_back(std::sin(static_cast<float>(i) * 0.37f) * 1.2f);
    std::string text = textFile(samples, 44100, 2, 0);
    TempDir dir;
    std::string path = dir.file("sound.txt");
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    // Python prints the header up to its closing bracket, then the sum of all number lines to six
    // decimals.
    std::string sum = runText(std::string(python)
        + " -c 'import sys; lines=open(sys.argv[1],\"rb\").read().split(b\"\\r\\n\"); "
          "print(lines[0].split(b\"]\")[0].decode() + \"]\"); print(\"%.6f\" % sum(float(l) for l in lines[1:] if "
          "l.strip()))' '"
        + path + "'");
    double expected = 0;
    // Each sample is clamped to ±1 and rounded to six decimals, as the file writes it, before
    // summing.
    for (float x : samples)
        expected += std::round(std::clamp(static_cast<double>(x), -1.0, 1.0) * 1e6) / 1e6;
    char line[64];
    std::snprintf(line, sizeof line, "%.6f", expected);
    EXPECT_EQ(sum, "[ASCII 44100Hz, Channels: 2, Samples: 250, Flags: 0]\n" + std::string(line) + "\n");
}

struct TextOpenCase {
    const char* name;
    std::string content;
    int code;
};

TEST(TextFile, RefusesHeadersAsTheySay)
{
    // An unpadded header gives 15, as does a header that does not parse. A zero rate or three
    // channels gives 8, and zero samples gives 11. A good header opens even when its last line
    // lacks a line break.
    const TextOpenCase cases[] = {
        { "short", "[ASCII 8000Hz, Channels: 1, Samples: 1, Flags: 0]\r\n0.5\r\n", 15 },
        { "no match", header("[ASCII 8000Hz, Channels: one]") + "0.5\r\n", 15 },
        { "rate zero", header("[ASCII 0Hz, Channels: 1, Samples: 1, Flags: 0]") + "0.5\r\n", 8 },
        { "three channels", header("[ASCII 8000Hz, Channels: 3, Samples: 1, Flags: 0]") + "0.5\r\n", 8 },
        { "no samples", header("[ASCII 8000Hz, Channels: 1, Samples: 0, Flags: 0]") + "0.5\r\n", 11 },
        { "good", header("[ASCII 8000Hz, Channels: 1, Samples: 1, Flags: 0]") + "0.5", 0 },
    };
    TempDir dir;
    for (const TextOpenCase& c : cases) {
        std::string path = dir.file("case.txt");
        writeBytes(path, std::vector<uint8_t>(c.content.begin(), c.content.end()));
        Referencer<Oap::AudioFile> file = newFile("Numerical Text");
        EXPECT_EQ(file->Open(path.c_str(), nullptr), c.code) << c.name;
    }
}

// ---- Temporary files

std::vector<uint8_t> tmpFile(uint32_t rate, uint16_t channels, uint16_t zero, const std::vector<float>& samples)
{
    Bytes bytes;
    bytes.id("OVTM").u32(rate).u16(channels).u16(zero);
    for (float x : samples) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        bytes.u32(bits);
    }
    return bytes.data;
}

TEST(TmpFile, ProbesOpensAndRefuses)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool probed;
        int code;
    };
    // Probing needs a .tmp extension in either case and a sound header. Three channels, a rate of
    // 200001 or a nonzero word is neither probed nor opened (8). A zero rate still passes the
    // probe, but Open refuses it with 16. A wrong magic gives 15 and a cut header 11. A .dat file
    // opens though it is not probed.
    const Case cases[] = {
        { "s.tmp", tmpFile(32000, 2, 0, { 0.5f, -0.5f, 0.25f, 1.5f }), true, 0 },
        { "s.TMP", tmpFile(32000, 2, 0, { 0.5f, -0.5f, 0.25f, 1.5f }), true, 0 },
        { "three.tmp", tmpFile(8000, 3, 0, { 0.5f, 0.5f, 0.5f }), false, 8 },
        { "fast.tmp", tmpFile(200001, 1, 0, { 0.5f }), false, 8 },
        { "word.tmp", tmpFile(8000, 1, 1, { 0.5f }), false, 8 },
        { "rate0.tmp", tmpFile(0, 1, 0, { 0.5f }), true, 16 },
        { "magic.tmp", { 'O', 'V', 'T', 'X', 0x40, 0x1F, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }, false, 15 },
        { "short.tmp", { 'O', 'V', 'T', 'M', 0x40 }, false, 11 },
        { "s.dat", tmpFile(32000, 2, 0, { 0.5f, -0.5f }), false, 0 },
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        writeBytes(path, c.bytes);
        Referencer<Oap::AudioFile> probed = newFile(path.c_str());
        EXPECT_EQ(probed && std::string(probed->Name()) == "Ostrevan Tmp File", c.probed) << c.name;
        Referencer<Oap::AudioFile> file = newFile("Ostrevan Tmp File");
        EXPECT_EQ(file->Open(path.c_str(), nullptr), c.code) << c.name;
    }
    std::string path = dir.file("s.tmp");
    Referencer<Oap::AudioFile> file = newFile("Ostrevan Tmp File");
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    // Four floats in two channels are two frames, read back unchanged, 1.5 included.
    EXPECT_EQ(file->Length(), 2);
    EXPECT_EQ(readAll(*file, 2), (std::vector<float> { 0.5f, -0.5f, 0.25f, 1.5f }));
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_STREQ(format->TypeName(), "Ostrevan Tmp File");
    // This type is not written: Create returns 18, and Formats gives no list.
    EXPECT_EQ(file->Create(dir.file("out.tmp").c_str(), format.get()), 18);
    EXPECT_EQ(file->Formats(), nullptr);
}

} // namespace
