// WAVE files made by sox open and decode as sox decodes them, and what we
// save decodes in sox as the original did.
#include "audiofile/audio_register.h"
#include "audiofile/wave.h"
#include "base/referencer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

enum class Compare {
    Exact, // same float bits as sox
    Pcm16, // same 16-bit values (we scale by 32767, sox by 32768)
    Law, // within one step of the byte code's segment
    Wide, // within 2^-24: sox rounds 32-bit samples to multiples of 128
          // before making floats, we take the nearest float
};

struct SoxCase {
    const char* name;
    const char* soxArguments;
    int channels;
    Compare compare;
    bool muLaw = false;
};

void PrintTo(const SoxCase& c, std::ostream* os)
{
    *os << c.name;
}

// The quantisation step of the segment a law byte falls in, as a float.
float lawStep(uint8_t byte, bool muLaw)
{
    if (muLaw) {
        int e = ((~byte) >> 4) & 7;
        return static_cast<float>(1 << (e + 1)) / 8192.0f;
    }
    int e = ((byte ^ 0x55) >> 4) & 7;
    return static_cast<float>(e == 0 ? 2 : (2 << (e - 1))) / 4096.0f;
}

void expectSameSamples(const std::vector<float>& ours, const std::vector<float>& sox, Compare compare,
    const std::vector<uint8_t>& codes, bool muLaw, const std::string& what)
{
    ASSERT_EQ(ours.size(), sox.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        switch (compare) {
        case Compare::Exact:
            ASSERT_EQ(ours[i], sox[i]) << what << " sample " << i;
            break;
        case Compare::Pcm16:
            ASSERT_EQ(std::lrint(ours[i] * 32767.0), std::lrint(sox[i] * 32768.0)) << what << " sample " << i;
            break;
        case Compare::Wide:
            ASSERT_LE(std::fabs(ours[i] - sox[i]), 1.0f / 16777216) << what << " sample " << i;
            break;
        case Compare::Law:
            ASSERT_LE(std::fabs(ours[i] - sox[i]), lawStep(codes[i], muLaw)) << what << " sample " << i;
            break;
        }
    }
}

class SoxMadeWave : public testing::TestWithParam<SoxCase> { };

TEST_P(SoxMadeWave, OpensDecodesAndSavesLikeSox)
{
    const SoxCase& c = GetParam();
    TempDir dir;
    std::string in = dir.file("in.wav");
    std::string out = dir.file("out.wav");
    // Noise reaches every code, including both ends of the range.
    runCommand("sox -D -R -n -r 11025 -c " + std::to_string(c.channels) + " " + c.soxArguments + " '" + in
        + "' synth 0.37 whitenoise");
    std::vector<float> soxIn = soxDecode(in);
    std::vector<uint8_t> codes;
    if (c.compare == Compare::Law)
        codes = runCommand("sox '" + in + "' -t raw -");

    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(in.c_str()));
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->Name(), "Wave");
    ASSERT_EQ(file->Open(in.c_str(), nullptr), 0);
    EXPECT_EQ(file->Length() * c.channels, static_cast<int64_t>(soxIn.size()));
    std::vector<float> ours = readAll(*file, c.channels, 999);
    expectSameSamples(ours, soxIn, c.compare, codes, c.muLaw, "reading");
    EXPECT_EQ(file->Read(ours.data(), 10), 0); // after the last frame

    // Saving in the file's own format keeps every sample.
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_EQ(format->Rate(), 11025);
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Wave"));
    ASSERT_EQ(writer->Create(out.c_str(), format.get()), 0);
    for (size_t done = 0; done < ours.size();) {
        int frames = static_cast<int>(std::min<size_t>(777, (ours.size() - done) / c.channels));
        ASSERT_EQ(writer->Write(ours.data() + done, frames), 0);
        done += static_cast<size_t>(frames) * c.channels;
    }
    ASSERT_EQ(writer->Finish(), 0);
    std::vector<float> soxOut = soxDecode(out);
    ASSERT_EQ(soxOut.size(), soxIn.size());
    for (size_t i = 0; i < soxOut.size(); ++i) {
        if (c.compare == Compare::Wide)
            ASSERT_LE(std::fabs(soxOut[i] - soxIn[i]), 1.0f / 16777216) << "saved sample " << i;
        else
            ASSERT_EQ(soxOut[i], soxIn[i]) << "saved sample " << i;
    }
    // And we read back exactly what we read from the original.
    Referencer<Oap::AudioFile> again(createBuiltinAudioFile(out.c_str()));
    ASSERT_EQ(again->Open(out.c_str(), nullptr), 0);
    EXPECT_EQ(readAll(*again, c.channels), ours);
    EXPECT_EQ(runText("soxi -e '" + out + "'"), runText("soxi -e '" + in + "'"));
    EXPECT_EQ(runText("soxi -b '" + out + "'"), runText("soxi -b '" + in + "'"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, SoxMadeWave,
    testing::Values(SoxCase { "Unsigned8Mono", "-b 8 -e unsigned-integer", 1, Compare::Exact },
        SoxCase { "Unsigned8Stereo", "-b 8 -e unsigned-integer", 2, Compare::Exact },
        SoxCase { "Signed16Mono", "-b 16 -e signed-integer", 1, Compare::Pcm16 },
        SoxCase { "Signed16Stereo", "-b 16 -e signed-integer", 2, Compare::Pcm16 },
        SoxCase { "Signed24Mono", "-b 24 -e signed-integer", 1, Compare::Exact },
        SoxCase { "Signed24Stereo", "-b 24 -e signed-integer", 2, Compare::Exact },
        SoxCase { "Signed32Mono", "-b 32 -e signed-integer", 1, Compare::Wide },
        SoxCase { "Signed32Stereo", "-b 32 -e signed-integer", 2, Compare::Wide },
        SoxCase { "Float32Mono", "-b 32 -e floating-point", 1, Compare::Exact },
        SoxCase { "Float32Stereo", "-b 32 -e floating-point", 2, Compare::Exact },
        SoxCase { "Float64Mono", "-b 64 -e floating-point", 1, Compare::Wide },
        SoxCase { "Float64Stereo", "-b 64 -e floating-point", 2, Compare::Wide },
        SoxCase { "MuLawMono", "-e mu-law", 1, Compare::Law, true },
        SoxCase { "MuLawStereo", "-e mu-law", 2, Compare::Law, true },
        SoxCase { "ALawMono", "-e a-law", 1, Compare::Law, false },
        SoxCase { "ALawStereo", "-e a-law", 2, Compare::Law, false }),
    [](const auto& info) { return std::string(info.param.name); });

struct ListedFormat {
    int index; // in the type's format list
    const char* soxEncoding;
    const char* soxBits;
};

// Every plain entry of the format list writes a file that sox reads with
// the advertised encoding, and the samples sox reads are the ones written,
// quantised by that encoding.
TEST(WaveFormatList, EveryPlainFormatWritesWhatSoxReads)
{
    const ListedFormat expected[] = {
        { 0, "Unsigned Integer PCM", "8" },
        { 1, "Unsigned Integer PCM", "8" },
        { 2, "Signed Integer PCM", "16" },
        { 3, "Signed Integer PCM", "16" },
        { 4, "Signed Integer PCM", "24" },
        { 5, "Signed Integer PCM", "24" },
        { 6, "Signed Integer PCM", "32" },
        { 7, "Signed Integer PCM", "32" },
        { 8, "Floating Point PCM", "32" },
        { 9, "Floating Point PCM", "32" },
        { 10, "Floating Point PCM", "64" },
        { 11, "Floating Point PCM", "64" },
        { 12, "u-law", "8" },
        { 13, "u-law", "8" },
        { 14, "A-law", "8" },
        { 15, "A-law", "8" },
    };
    TempDir dir;
    Referencer<Oap::AudioFile> type(createBuiltinAudioFile("Wave"));
    Referencer<Oap::FormatList> list(type->Formats());
    ASSERT_GE(list->count, 16);
    for (const ListedFormat& row : expected) {
        Referencer<Oap::Format> format(list->Get(row.index)->Clone());
        int channels = format->Channels();
        EXPECT_EQ(channels, row.index % 2 == 0 ? 2 : 1) << row.index;
        ASSERT_EQ(format->SetRate(22050), 0);
        std::string path = dir.file("listed" + std::to_string(row.index) + ".wav");
        std::vector<float> signal(2000 * static_cast<size_t>(channels));
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.9f * std::sin(static_cast<float>(i) * 0.01f) * (i % 2 ? -1.0f : 1.0f);
        Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Wave"));
        ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0) << row.index;
        ASSERT_EQ(writer->Write(signal.data(), 2000), 0);
        ASSERT_EQ(writer->Finish(), 0);

        EXPECT_EQ(runText("soxi -e '" + path + "'"), std::string(row.soxEncoding) + "\n") << row.index;
        EXPECT_EQ(runText("soxi -b '" + path + "'"), std::string(row.soxBits) + "\n") << row.index;
        EXPECT_EQ(runText("soxi -r '" + path + "'"), "22050\n");
        EXPECT_EQ(runText("soxi -c '" + path + "'"), std::to_string(channels) + "\n");
        std::vector<float> sox = soxDecode(path);
        ASSERT_EQ(sox.size(), signal.size()) << row.index;
        // Within the encoding's resolution: 8 bits, law codes ~1/32 at the top.
        float tolerance = row.index < 2 ? 1.0f / 127 : row.index < 12 ? 1e-4f : 0.04f;
        for (size_t i = 0; i < sox.size(); ++i)
            ASSERT_NEAR(sox[i], signal[i], tolerance) << row.index << " sample " << i;
    }
}

} // namespace

namespace {

// The in-place store reads a file by Seek then Read at any position: every
// piece must equal the same frames of sox's decode.
TEST(SoxMadeWaveSeek, PiecesAtRandomPositionsMatchTheWholeDecode)
{
    TempDir dir;
    std::string in = dir.file("seek.wav");
    runCommand("sox -D -R -n -r 8000 -c 2 -b 24 '" + in + "' synth 1.3 whitenoise");
    std::vector<float> sox = soxDecode(in);
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(in.c_str()));
    ASSERT_EQ(file->Open(in.c_str(), nullptr), 0);
    const int64_t length = file->Length();
    ASSERT_EQ(length * 2, static_cast<int64_t>(sox.size()));
    uint32_t seed = 7;
    std::vector<float> piece(2 * 3000);
    for (int round = 0; round < 200; ++round) {
        seed = seed * 1103515245 + 12345;
        int64_t position = seed % static_cast<uint32_t>(length + 10);
        int frames = static_cast<int>((seed >> 8) % 3000);
        ASSERT_EQ(file->Seek(position), position <= length ? 0 : 5) << position;
        if (position > length)
            continue;
        int got = file->Read(piece.data(), frames);
        ASSERT_EQ(got, std::min<int64_t>(frames, length - position));
        for (int i = 0; i < got * 2; ++i)
            ASSERT_EQ(piece[i], sox[static_cast<size_t>(position * 2 + i)]) << position << " + " << i;
    }
}

} // namespace
