// Compressed WAVE formats through the FFmpeg bridge, against sox's own
// ADPCM and GSM codecs.
#include "audiofile/audio_register.h"
#include "audiofile/compression.h"
#include "audiofile/wave.h"
#include "base/errors.h"
#include "base/referencer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct SoxCodecCase {
    const char* name;
    // Encoding option given to sox when it makes the input file.
    const char* soxEncoding;
    int channels;
    int rate;
    int tag;
    int tolerance; // in 16-bit steps between our decode and sox's, whose
                   // ADPCM decoders round differently from FFmpeg's
};

// Lets failure messages name the case instead of dumping the struct.
void PrintTo(const SoxCodecCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoxMadeCompressed : public testing::TestWithParam<SoxCodecCase> { };

TEST_P(SoxMadeCompressed, DecodesCloseToSox)
{
    const SoxCodecCase& c = GetParam();
    TempDir dir;
    std::string in = dir.file("in.wav");
    // sox synthesizes 0.77 s of two sines at -3 dB straight into the compressed encoding, at the
    // rate and channel count of the case.
    runCommand("sox -D -R -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " + c.soxEncoding
        + " '" + in + "' synth 0.77 sine 300 sine 1200 gain -3");
    // sox's own decode of the same file, the reference for the tolerance check.
    std::vector<float> sox = soxDecode(in);

    // The type is chosen from the file path.
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(in.c_str()));
    ASSERT_TRUE(file);
    // No answers are scripted; the test then expects no question at all.
    ScriptedAsker asker;
    file->Attach(nullptr, nullptr, &asker);
    ASSERT_EQ(file->Open(in.c_str(), nullptr), 0);
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_EQ(format->Flags(), Oap::DecodeWhole | Oap::InexactLength);
    EXPECT_EQ(format->Channels(), c.channels);
    EXPECT_EQ(format->Rate(), c.rate);
    std::vector<float> ours = readAll(*file, c.channels, 4096);
    // sox decodes the padding of the last block too; the "fact" chunk that
    // sox wrote says where the sound ends, and we stop there.
    EXPECT_TRUE(asker.questions.empty());
    // Length comes from the fact chunk. At 11025 Hz, 0.77 s is 8489.25 frames, rounded to 8489.
    EXPECT_EQ(file->Length(), std::lround(0.77 * c.rate));
    ASSERT_EQ(ours.size(), static_cast<size_t>(file->Length()) * c.channels);
    ASSERT_GE(sox.size(), ours.size());
    long worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::labs(std::lrint(ours[i] * 32767.0) - std::lrint(sox[i] * 32768.0)));
    EXPECT_LE(worst, c.tolerance);

    // The ffmpeg program's decode of the same file, sample for sample.
    std::vector<uint8_t> raw = runCommand("ffmpeg -v error -i '" + in + "' -f s16le -");
    ASSERT_GE(raw.size() / 2, ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // Two bytes, low first, cast to int16_t so that values above 32767 become negative.
        auto expected = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
        // Exact equality: our floats times 32767 round back to ffmpeg's integers.
        ASSERT_EQ(std::lrint(ours[i] * 32767.0), expected) << "sample " << i;
    }
}

// IMA and MS ADPCM in mono and stereo, and GSM, which must match sox's decode with no difference
// at all.
INSTANTIATE_TEST_SUITE_P(Codecs, SoxMadeCompressed,
    testing::Values(SoxCodecCase { "ImaAdpcmMono", "-e ima-adpcm", 1, 22050, 0x11, 48 },
        SoxCodecCase { "ImaAdpcmStereo", "-e ima-adpcm", 2, 44100, 0x11, 48 },
        SoxCodecCase { "MsAdpcmMono", "-e ms-adpcm", 1, 11025, 0x02, 96 },
        SoxCodecCase { "MsAdpcmStereo", "-e ms-adpcm", 2, 22050, 0x02, 96 },
        SoxCodecCase { "Gsm", "-e gsm-full-rate", 1, 8000, 0x31, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Index in the format list of the first compressed format with this tag,
// rate and channel count.
int listed(Oap::FormatList& list, int tag, int rate, int channels)
{
    // dynamic_cast gives null for entries that are not WaveFormat, and those are skipped; the
    // first match wins.
    for (int i = 0; i < list.count; ++i) {
        auto* format = dynamic_cast<WaveFormat*>(list.Get(i));
        if (format && format->record().tag() == tag && format->Rate() == rate && format->Channels() == channels)
            return i;
    }
    return -1;
}

struct EncodeCase {
    const char* name;
    int tag;
    int rate;
    int channels;
    double maxNoise; // error energy over signal energy, in sox's decode
};

void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OurCompressed : public testing::TestWithParam<EncodeCase> { };

TEST_P(OurCompressed, DecodesInSox)
{
    const EncodeCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("ours.wav");
    Referencer<Oap::AudioFile> type(createBuiltinAudioFile("Wave"));
    Referencer<Oap::FormatList> list(type->Formats());
    // The list entry for this case; the test stops if the list has none.
    int index = listed(*list, c.tag, c.rate, c.channels);
    ASSERT_GE(index, 0);
    Oap::Format* format = list->Get(index);
    EXPECT_EQ(format->Flags(), Oap::DecodeWhole | Oap::InexactLength);
    EXPECT_EQ(format->SetRate(c.rate + 1), 18) << "compressed formats keep their rate";

    // Half a second plus 123 frames, e.g. 4123 at 8000 Hz, so the last block is only partly
    // filled.
    const int frames = c.rate / 2 + 123;
    std::vector<float> signal(static_cast<size_t>(frames) * c.channels);
    // Amplitude 0.5: 300 Hz on channel 0 and 440 Hz on channel 1.
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            signal[static_cast<size_t>(i) * c.channels + ch]
                = 0.5f * std::sin(2 * 3.14159265f * (ch ? 440.0f : 300.0f) * static_cast<float>(i) / c.rate);
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Wave"));
    ASSERT_EQ(writer->Create(path.c_str(), format), 0);
    // Written 1000 frames per call, so 4123 frames go as four calls of 1000 and one of 123.
    for (int done = 0; done < frames;) {
        int n = std::min(1000, frames - done);
        ASSERT_EQ(writer->Write(signal.data() + static_cast<size_t>(done) * c.channels, n), 0);
        done += n;
    }
    ASSERT_EQ(writer->Finish(), 0);

    std::vector<float> sox = soxDecode(path);
    // sox counts whole blocks; the last one is padded with silence.
    ASSERT_GE(sox.size(), signal.size());
    // At most 2048 frames per channel of padding beyond the signal.
    ASSERT_LT(sox.size(), signal.size() + 2048u * c.channels);
    double error = 0, energy = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        error += (sox[i] - signal[i]) * (sox[i] - signal[i]);
        energy += signal[i] * signal[i];
    }
    // Error energy over signal energy, summed over the written samples only.
    EXPECT_LT(error / energy, c.maxNoise);
    EXPECT_EQ(runText("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 '" + path + "'"),
        std::to_string(c.rate) + "," + std::to_string(c.channels) + "\n");

    // Our reader stops at the frame count of the "fact" chunk.
    Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
    ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0);
    // Length equals the frames written, not whole blocks.
    EXPECT_EQ(reader->Length(), frames);
    EXPECT_EQ(readAll(*reader, c.channels).size(), signal.size());
}

INSTANTIATE_TEST_SUITE_P(Codecs, OurCompressed,
    testing::Values(EncodeCase { "ImaAdpcmMono", 0x11, 22050, 1, 0.01 },
        EncodeCase { "ImaAdpcmStereo", 0x11, 44100, 2, 0.01 }, EncodeCase { "MsAdpcmMono", 0x02, 8000, 1, 0.01 },
        EncodeCase { "MsAdpcmStereo", 0x02, 44100, 2, 0.01 }, EncodeCase { "Gsm", 0x31, 8000, 1, 0.2 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompressedWave, DescriptionsNameTheCodec)
{
    Referencer<Oap::AudioFile> type(createBuiltinAudioFile("Wave"));
    Referencer<Oap::FormatList> list(type->Formats());
    int ima = listed(*list, 0x11, 22050, 1);
    ASSERT_GE(ima, 0);
    EXPECT_STREQ(list->Get(ima)->Description(), "IMA ADPCM 22050 Hz, 4 bit, mono");
    // Integer arithmetic: 22050 × 512 = 11289600, which / 1017 truncates to 11100; × 8 gives
    // 88800.
    EXPECT_EQ(list->Get(ima)->BitRate(), 22050 * 512 / 1017 * 8);
}

} // namespace

namespace {

// A compressed file without its "fact" chunk: the user is asked, and the
// length is estimated from the data size in whole blocks.
TEST(CompressedWave, MissingFactIsAskedAndEstimated)
{
    TempDir dir;
    std::string path = dir.file("nofact.wav");
    // 0.5 s at 22050 Hz is 11025 samples.
    runCommand("sox -D -R -n -r 22050 -c 1 -e ima-adpcm '" + path + "' synth 0.5 sine 300");
    std::vector<uint8_t> bytes = readBytes(path);
    // std::end minus 1 drops the literal's terminating zero, so only the four letters are searched
    // for.
    auto fact = std::search(bytes.begin(), bytes.end(), std::begin("fact"), std::end("fact") - 1);
    ASSERT_NE(fact, bytes.end());
    // Renamed to junk, the chunk keeps its size: the chunk list can still be walked, but no fact
    // chunk is found.
    std::copy_n("junk", 4, fact);
    writeBytes(path, bytes);

    // A fresh object for each answer, each with its own one-answer asker.
    for (int answer : { Oap::AnswerYes, Oap::AnswerNo }) {
        ScriptedAsker asker({ answer });
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
        file->Attach(nullptr, nullptr, &asker);
        int code = file->Open(path.c_str(), nullptr);
        ASSERT_EQ(asker.questions.size(), 1u);
        // Only the first 44 characters are compared.
        EXPECT_EQ(asker.questions[0].substr(0, 44), "Wave file does not have a valid 'fact' chuck");
        if (answer == Oap::AnswerNo) {
            EXPECT_EQ(code, Oerr::Cancelled);
            continue;
        }
        ASSERT_EQ(code, 0);
        // 11025 samples make 22 blocks of 505 frames (the last one padded).
        EXPECT_EQ(file->Length(), 22 * 505);
        EXPECT_EQ(readAll(*file, 1).size(), 22u * 505);
    }
}

} // namespace

namespace {

// A service that opens nothing: every compressed tag has no codec.
class NoCodecs final : public CompressionService {
public:
    // open gives null for every pair of records, and formats gives none, so no compressed format
    // exists.
    std::unique_ptr<CompressionStream> open(const WaveRecord&, const WaveRecord&) override { return nullptr; }
    std::vector<WaveRecord> formats() override { return {}; }
    std::string tagName(int) override { return "None"; }
    std::string details(const WaveRecord&) override { return ""; }
};

TEST(CompressedWave, WithoutACodecOpenAndCreateAreCode12)
{
    TempDir dir;
    std::string path = dir.file("ima.wav");
    // 0.2 s of mono IMA ADPCM at 8000 Hz.
    runCommand("sox -D -R -n -r 8000 -c 1 -e ima-adpcm '" + path + "' synth 0.2 sine 300");
    Referencer<Oap::AudioFile> type(createBuiltinAudioFile("Wave"));
    Referencer<Oap::FormatList> full(type->Formats());
    int ima = listed(*full, 0x11, 8000, 1);
    ASSERT_GE(ima, 0);
    // Cloned from the full list, since the codec-less list holds only plain entries.
    Referencer<Oap::Format> format(full->Get(ima)->Clone());

    NoCodecs none;
    FileTypeChoices withoutCodecs;
    withoutCodecs.compression = &none;
    // The choices carry the service that opens nothing, so the IMA file cannot be decoded.
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str(), withoutCodecs));
    EXPECT_EQ(file->Open(path.c_str(), nullptr), Oerr::NoCodec);
    Referencer<Oap::AudioFile> plainType(createBuiltinAudioFile("Wave", withoutCodecs));
    Referencer<Oap::FormatList> plainOnly(plainType->Formats());
    // With no compressed formats the list holds the 16 plain ones.
    EXPECT_EQ(plainOnly->count, 16);
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Wave", withoutCodecs));
    EXPECT_EQ(writer->Create(dir.file("out.wav").c_str(), format.get()), Oerr::NoCodec);
    Referencer<Oap::FormatList> stillFull(type->Formats());
    EXPECT_EQ(stillFull->count, full->count) << "an object made with other choices keeps its own";
}

// A "fact" count far from what the data holds: the user is asked whether
// to take the length from the file's size.
TEST(CompressedWave, InconsistentLengthIsAsked)
{
    TempDir dir;
    std::string path = dir.file("long.wav");
    // 3 s at 8000 Hz: 24000 frames.
    runCommand("sox -D -R -n -r 8000 -c 1 -e ima-adpcm '" + path + "' synth 3 sine 300");
    std::vector<uint8_t> bytes = readBytes(path);
    auto fact = std::search(bytes.begin(), bytes.end(), std::begin("fact"), std::end("fact") - 1);
    ASSERT_NE(fact, bytes.end());
    uint32_t claimed = 8000 * 30; // ten times the real length
    // The frame count sits 8 bytes after the start of "fact", past the id and the size, and is
    // written low byte first.
    for (int i = 0; i < 4; ++i)
        fact[8 + i] = static_cast<uint8_t>(claimed >> (8 * i));
    writeBytes(path, bytes);

    for (int answer : { Oap::AnswerYes, Oap::AnswerNo }) {
        ScriptedAsker asker({ answer });
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
        file->Attach(nullptr, nullptr, &asker);
        // Open succeeds with either answer; the answer only picks the length.
        ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
        ASSERT_EQ(asker.questions.size(), 1u);
        EXPECT_EQ(asker.questions[0],
            "File contains inconsistent length information.\n\nCalculate the length based on the file's size?");
        if (answer == Oap::AnswerYes) {
            // truncate(rate x (data bytes / average bytes - 0.1)): just under 3 s
            EXPECT_GT(file->Length(), 8000 * 2.8);
            EXPECT_LT(file->Length(), 8000 * 3);
        } else {
            // No keeps the claimed 240000 frames.
            EXPECT_EQ(file->Length(), claimed);
            // Reading still ends where the data ends, well under 4 s.
            EXPECT_LT(readAll(*file, 1).size(), 8000u * 4) << "reading stops at the end of the data";
        }
    }
}

} // namespace
