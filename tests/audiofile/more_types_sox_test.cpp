// The IFF, AU, VOC, SMP, SDS, MAT and VOX files of other tools open with the
// samples those tools decode, and what we save decodes in them to the
// samples we wrote, at the rate and length we saved.
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "base/referencer.h"
#include "support/required_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// Chooses how expectSame matches our decode against another tool's: bit for bit, by the integer
// code each scale gives, or within a fixed distance.
enum class Compare {
    Exact, // same float bits
    Signed8, // same 8-bit codes: we scale by 127, sox by 128
    Pcm16, // same 16-bit codes: we scale by 32767, sox by 32768
    Law, // within one step of the law code's segment
    Wide, // within 2^-23: 24 and 32-bit integers, floats through sox's 32-bit path
};

// One file made by sox: the arguments that pick its type and encoding, its layout, how reading is
// compared, and the name our matching type must report.
struct ToolCase {
    const char* name;
    const char* extension;
    const char* soxArguments; // the file type and encoding sox writes
    int channels;
    int rate;
    Compare compare;
    const char* ourType; // the type that opens it
};

// gtest prints a parameter through PrintTo, so a failure names the case instead of dumping its
// fields.
void PrintTo(const ToolCase& c, std::ostream* os)
{
    *os << c.name;
}

// The largest step of a law code's segment, as a float.
constexpr float lawStep = 1024.0f / 32768.0f;

// Lengths must agree before any sample is compared, and the first sample that differs stops the
// loop. These fatal assertions return from expectSame only, yet they still fail the test.
void expectSame(
    const std::vector<float>& ours, const std::vector<float>& theirs, Compare compare, const std::string& what)
{
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        switch (compare) {
        case Compare::Exact:
            ASSERT_EQ(ours[i], theirs[i]) << what << " sample " << i;
            break;
        case Compare::Signed8:
            // Example: code 64 reads as 64/127 here and as 0.5 in sox; 64/127 x 127 and 0.5 x 128
            // both round to 64.
            ASSERT_EQ(std::lrint(ours[i] * 127.0), std::lrint(theirs[i] * 128.0)) << what << " sample " << i;
            break;
        case Compare::Pcm16:
            // Example: code 16384 reads as 16384/32767 here and as exactly 0.5 in sox, and both
            // round back to 16384.
            ASSERT_EQ(std::lrint(ours[i] * 32767.0), std::lrint(theirs[i] * 32768.0)) << what << " sample " << i;
            break;
        case Compare::Law:
            ASSERT_LE(std::fabs(ours[i] - theirs[i]), lawStep) << what << " sample " << i;
            break;
        case Compare::Wide:
            // 1/8388608 is 2^-23, about 1.19e-7.
            ASSERT_LE(std::fabs(ours[i] - theirs[i]), 1.0f / 8388608) << what << " sample " << i;
            break;
        }
    }
}

// The sample count must be whole frames. Each Write gets at most 777 frames, so a save splits at
// uneven points.
void writeAll(Oap::AudioFile& writer, const std::vector<float>& samples, int channels)
{
    for (size_t done = 0; done < samples.size();) {
        // Example: 3000 stereo samples are 1500 frames, written as 777 and then 723.
        int frames = static_cast<int>(std::min<size_t>(777, (samples.size() - done) / channels));
        // An ASSERT here returns from writeAll only, so the caller goes on to Finish with the
        // failure already recorded.
        ASSERT_EQ(writer.Write(samples.data() + done, frames), 0);
        done += static_cast<size_t>(frames) * channels;
    }
}

// Fixture that runs the sox round trip once for each ToolCase below.
class ToolMadeFile : public testing::TestWithParam<ToolCase> { };

TEST_P(ToolMadeFile, OpensAsSoxDecodesAndSavesWhatSoxReadsBack)
{
    SKIP_WITHOUT(requireTool("sox"));
    const ToolCase& c = GetParam();
    TempDir dir;
    std::string in = dir.file(std::string("in.") + c.extension);
    std::string out = dir.file(std::string("out.") + c.extension);
    // -n makes a file from nothing: 0.37 seconds of white noise at 0.9 of full scale. -D leaves
    // out dither and -R makes the noise repeatable, so the codes in the file are exactly what sox
    // was asked for, the same on every run.
    runCommand("sox -V1 -D -R -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " "
        + c.soxArguments + " '" + in + "' synth 0.37 whitenoise vol 0.9");
    // Sox's decode of its own file is the reference for both the read and the save below.
    std::vector<float> soxIn = soxDecode(in);
    ASSERT_FALSE(soxIn.empty());

    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(in.c_str()));
    ASSERT_TRUE(file);
    // The type chosen from the path must be the one the case names; the 8SVX cases, like the AIFF
    // ones, expect "Apple".
    EXPECT_STREQ(file->Name(), c.ourType);
    ASSERT_EQ(file->Open(in.c_str(), nullptr), 0);
    // Length counts frames, so times channels it must equal the number of samples sox decoded.
    EXPECT_EQ(file->Length() * c.channels, static_cast<int64_t>(soxIn.size()));
    std::vector<float> ours = readAll(*file, c.channels, 999);
    expectSame(ours, soxIn, c.compare, "reading");

    // The save goes back out in exactly the format the file was read in, rate and channels
    // included.
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_EQ(format->Rate(), c.rate);
    EXPECT_EQ(format->Channels(), c.channels);
    // The same factory that took a path above takes the format's type name here.
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile(format->TypeName()));
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->Create(out.c_str(), format.get()), 0);
    writeAll(*writer, ours, c.channels);
    ASSERT_EQ(writer->Finish(), 0);
    std::vector<float> soxOut = soxDecode(out);
    // Our save re-encodes what we decoded, so each integer or law code must come back as sox first
    // wrote it, and sox's two decodes then match bit for bit; only Wide cases keep a tolerance.
    expectSame(soxOut, soxIn, c.compare == Compare::Wide ? Compare::Wide : Compare::Exact, "saved");
    EXPECT_EQ(runText("soxi -r '" + out + "'"), std::to_string(c.rate) + "\n");
    if (std::string(c.extension) != "voc") { // no total in the file: soxi says 0
        // soxi -s gives the length in frames, hence ours.size() / channels.
        EXPECT_EQ(runText("soxi -s '" + out + "'"), std::to_string(ours.size() / c.channels) + "\n");
    }
    EXPECT_EQ(runText("soxi -c '" + out + "'"), std::to_string(c.channels) + "\n");

    Referencer<Oap::AudioFile> again(createBuiltinAudioFile(out.c_str()));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->Open(out.c_str(), nullptr), 0);
    // Reading our own save must give back exactly the floats we wrote.
    EXPECT_EQ(readAll(*again, c.channels), ours);
}

// Each case becomes a test named by its name field; the rates run from 8000 to 96000 Hz, including
// 8363, in mono and stereo.
INSTANTIATE_TEST_SUITE_P(Types, ToolMadeFile,
    testing::Values(ToolCase { "Aiff8Mono", "aif", "-t aiff -b 8 -e signed", 1, 11025, Compare::Signed8, "Apple" },
        ToolCase { "Aiff16Stereo", "aif", "-t aiff -b 16 -e signed", 2, 44100, Compare::Pcm16, "Apple" },
        ToolCase { "Aiff24Stereo", "aif", "-t aiff -b 24 -e signed", 2, 48000, Compare::Wide, "Apple" },
        ToolCase { "Aiff32Mono", "aif", "-t aiff -b 32 -e signed", 1, 22050, Compare::Wide, "Apple" },
        ToolCase { "Aifc16Mono", "aifc", "-t aifc -b 16 -e signed", 1, 8000, Compare::Pcm16, "Apple" },
        ToolCase { "Aifc24Stereo", "aifc", "-t aifc -b 24 -e signed", 2, 96000, Compare::Wide, "Apple" },
        ToolCase { "Amiga8Mono", "8svx", "-t 8svx -b 8 -e signed", 1, 8363, Compare::Signed8, "Apple" },
        ToolCase { "Amiga8Stereo", "8svx", "-t 8svx -b 8 -e signed", 2, 16000, Compare::Signed8, "Apple" },
        ToolCase { "Sun8Mono", "au", "-t au -b 8 -e signed", 1, 8000, Compare::Signed8, "Sun" },
        ToolCase { "Sun16Stereo", "au", "-t au -b 16 -e signed", 2, 44100, Compare::Pcm16, "Sun" },
        ToolCase { "SunMuLawMono", "au", "-t au -e mu-law", 1, 8000, Compare::Law, "Sun" },
        ToolCase { "SunALawStereo", "au", "-t au -e a-law", 2, 22050, Compare::Law, "Sun" },
        ToolCase { "Sun24Stereo", "au", "-t au -b 24 -e signed", 2, 48000, Compare::Wide, "Sun" },
        ToolCase { "SunFloatMono", "au", "-t au -b 32 -e float", 1, 44100, Compare::Wide, "Sun" },
        ToolCase { "SunDoubleStereo", "au", "-t au -b 64 -e float", 2, 8000, Compare::Wide, "Sun" },
        ToolCase { "VocUnsigned8Mono", "voc", "-t voc -b 8 -e unsigned", 1, 8000, Compare::Exact, "Sound Blaster" },
        ToolCase { "VocUnsigned8Stereo", "voc", "-t voc -b 8 -e unsigned", 2, 22050, Compare::Exact, "Sound Blaster" },
        ToolCase { "Voc16Mono", "voc", "-t voc -b 16 -e signed", 1, 11025, Compare::Pcm16, "Sound Blaster" },
        ToolCase { "Voc16Stereo", "voc", "-t voc -b 16 -e signed", 2, 44100, Compare::Pcm16, "Sound Blaster" },
        ToolCase { "VocMuLawMono", "voc", "-t voc -e mu-law", 1, 8000, Compare::Law, "Sound Blaster" },
        ToolCase { "VocALawStereo", "voc", "-t voc -e a-law", 2, 16000, Compare::Law, "Sound Blaster" },
        ToolCase { "SampleVision16", "smp", "-t smp -b 16 -e signed", 1, 32000, Compare::Pcm16, "Sample Vision" },
        ToolCase { "Matlab16Stereo", "mat", "-t mat4 -b 16 -e signed", 2, 44100, Compare::Pcm16, "Matlab" },
        ToolCase { "Matlab32Mono", "mat", "-t mat4 -b 32 -e signed", 1, 22050, Compare::Wide, "Matlab" }),
    [](const auto& info) { return std::string(info.param.name); });

// A ramp to save, with both ends of the range.
std::vector<float> ramp(size_t samples)
{
    // The fast sine carries the signal and the slow cosine bends its envelope through both signs;
    // no value passes 0.95, so no code clips. Sample 0 is 0.
    std::vector<float> signal(samples);
    for (size_t i = 0; i < samples; ++i)
        signal[i] = 0.95f * std::sin(static_cast<float>(i) * 0.013f) * std::cos(static_cast<float>(i) * 0.0007f);
    return signal;
}

// One save of ours: the type name, the index into that type's format list, the rate to set and how
// near the decodes must come to the ramp.
struct SavedCase {
    const char* name;
    const char* type;
    const char* extension;
    int formatIndex; // in the type's format list
    int rate;
    float tolerance; // of the tool's decode against what we wrote
};

void PrintTo(const SavedCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedFile : public testing::TestWithParam<SavedCase> { };

// Every format of the lists, saved by us, decodes in sox at its rate and
// length to what we wrote.
TEST_P(SavedFile, DecodesInSoxAsWritten)
{
    SKIP_WITHOUT(requireTool("sox"));
    const SavedCase& c = GetParam();
    TempDir dir;
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile(c.type));
    ASSERT_TRUE(writer);
    Referencer<Oap::FormatList> list(writer->Formats());
    // The index must exist in the list before Get is used.
    ASSERT_LT(c.formatIndex, list->count);
    // SetRate acts on a clone rather than on the list's own entry.
    Referencer<Oap::Format> format(list->Get(c.formatIndex)->Clone());
    ASSERT_EQ(format->SetRate(c.rate), 0);
    const int channels = format->Channels();
    std::string path = dir.file(std::string("saved.") + c.extension);
    // 3001 frames, which writeAll sends as 777, 777, 777 and 670.
    std::vector<float> signal = ramp(3001 * static_cast<size_t>(channels));
    ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0);
    writeAll(*writer, signal, channels);
    ASSERT_EQ(writer->Finish(), 0);

    EXPECT_EQ(runText("soxi -r '" + path + "'"), std::to_string(c.rate) + "\n");
    // VOC saves hold no total, so soxi -s reads 0 there.
    if (std::string(c.extension) != "voc") {
        EXPECT_EQ(runText("soxi -s '" + path + "'"), "3001\n");
    }
    EXPECT_EQ(runText("soxi -c '" + path + "'"), std::to_string(channels) + "\n");
    std::vector<float> sox = soxDecode(path);
    ASSERT_EQ(sox.size(), signal.size());
    // The tolerance covers the one-step scale gap between our codes and sox's plus rounding.
    for (size_t i = 0; i < sox.size(); ++i)
        ASSERT_NEAR(sox[i], signal[i], c.tolerance) << "sample " << i;

    Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0);
    // Length counts frames: 3001, whatever the channel count.
    EXPECT_EQ(reader->Length(), 3001);
    std::vector<float> back = readAll(*reader, channels);
    ASSERT_EQ(back.size(), signal.size());
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_NEAR(back[i], signal[i], c.tolerance) << "read back, sample " << i;
}

// sox reads 8 and 16-bit codes on a scale one step wider than ours.
constexpr float bits8 = 2.0f / 127;
// Example for 8 bits: 0.95 saves as code 121 (0.95 x 127 = 120.65), which sox reads as 121/128 =
// 0.9453, 0.0047 from what we wrote and well inside 2/127 = 0.0157.
constexpr float bits16 = 2.0f / 32767;
// 0.04 sits above the widest law step, 1024/32768 = 0.03125.
constexpr float law = 0.04f;

// 24-bit saves use the 16-bit tolerance and the 32-bit Matlab save 1e-6; the three Sound Blaster
// 8-bit mono cases differ only in rate, 3000 Hz being the lowest of all.
INSTANTIATE_TEST_SUITE_P(Formats, SavedFile,
    testing::Values(SavedCase { "Apple8Stereo", "Apple", "aif", 0, 11025, bits8 },
        SavedCase { "Apple16Mono", "Apple", "aif", 3, 44100, bits16 },
        SavedCase { "Apple24Stereo", "Apple", "aif", 4, 96000, bits16 },
        SavedCase { "AppleC16Stereo", "Apple-C", "aifc", 2, 22050, bits16 },
        SavedCase { "AppleC24Mono", "Apple-C", "aifc", 5, 48000, bits16 },
        SavedCase { "Amiga8Stereo", "Amiga", "8svx", 0, 22050, bits8 },
        SavedCase { "Amiga8Mono", "Amiga", "8svx", 1, 8000, bits8 },
        SavedCase { "SunPcm8Stereo", "Sun", "au", 1, 8000, bits8 },
        SavedCase { "SunPcm16Mono", "Sun", "au", 4, 44100, bits16 },
        SavedCase { "SunMuLawStereo", "Sun", "au", 5, 8000, law },
        SavedCase { "SunALawMono", "Sun", "au", 8, 16000, law },
        SavedCase { "VocUnsigned8Mono", "Sound Blaster", "voc", 1, 8000, bits8 },
        SavedCase { "VocUnsigned8MonoOddRate", "Sound Blaster", "voc", 1, 11025, bits8 },
        SavedCase { "VocUnsigned8MonoLowRate", "Sound Blaster", "voc", 1, 3000, bits8 },
        SavedCase { "VocUnsigned8Stereo", "Sound Blaster", "voc", 0, 22050, bits8 },
        SavedCase { "Voc16Stereo", "Sound Blaster", "voc", 2, 44100, bits16 },
        SavedCase { "VocMuLawMono", "Sound Blaster", "voc", 5, 8000, law },
        SavedCase { "VocALawStereo", "Sound Blaster", "voc", 6, 11025, law },
        SavedCase { "SampleVision", "Sample Vision", "smp", 0, 44100, bits16 },
        SavedCase { "Matlab16SignedStereo", "Matlab", "mat", 2, 44100, bits16 },
        SavedCase { "Matlab16BigEndianMono", "Matlab", "mat", 7, 8000, bits16 },
        SavedCase { "Matlab32Stereo", "Matlab", "mat", 8, 22050, 1e-6f }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- MAT against scipy

// scipy writes matrices column by column, as MATLAB does: a frames x 2
// matrix holds all of the first channel first. Our float and double saves
// load in scipy as the samples we wrote.
TEST(MatlabFiles, ScipyReadsOursAndWeReadScipys)
{
    SKIP_WITHOUT(requirePythonModule("scipy"));
    TempDir dir;
    std::string theirs = dir.file("scipy.mat");
    // Builds a 100 x 2 matrix whose first column is i/100 and second -i/200, and saves it beside a
    // 1 x 1 samplerate matrix as a version 4 MAT file.
    runCommand(std::string(python)
        + " -c \"import numpy as np, scipy.io\nx = np.zeros((100, 2))\n"
          "x[:, 0] = np.arange(100) / 100.0\nx[:, 1] = -np.arange(100) / 200.0\n"
          "scipy.io.savemat('"
        + theirs + "', {'samplerate': np.array([[32000.0]]), 'x': x}, format='4')\"");
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(theirs.c_str()));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Open(theirs.c_str(), nullptr), 0);
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_EQ(format->Rate(), 32000);
    ASSERT_EQ(format->Channels(), 2);
    std::vector<float> samples = readAll(*file, 2);
    // 100 frames of 2 channels.
    ASSERT_EQ(samples.size(), 200u);
    for (size_t i = 0; i < 100; ++i) {
        // Channel 0 sits at even places in our interleaved buffer and comes from scipy's first
        // column.
        ASSERT_FLOAT_EQ(samples[2 * i], static_cast<float>(i / 100.0)) << i;
        ASSERT_FLOAT_EQ(samples[2 * i + 1], static_cast<float>(-(i / 200.0))) << i;
    }

    Referencer<Oap::AudioFile> type(createBuiltinAudioFile("Matlab"));
    Referencer<Oap::FormatList> list(type->Formats());
    // Each list entry from index 8 to the end is saved by us and loaded by scipy.
    for (int index = 8; index < list->count; ++index) {
        std::string ours = dir.file("ours" + std::to_string(index) + ".mat");
        Referencer<Oap::Format> saved(list->Get(index)->Clone());
        ASSERT_EQ(saved->SetRate(22050), 0);
        const int channels = saved->Channels();
        // 501 frames per channel.
        std::vector<float> signal = ramp(501 * static_cast<size_t>(channels));
        Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Matlab"));
        ASSERT_EQ(writer->Create(ours.c_str(), saved.get()), 0);
        writeAll(*writer, signal, channels);
        ASSERT_EQ(writer->Finish(), 0);
        // scipy gives the matrix as channels x frames; printed frame by frame.
        std::string printed
            = runText(std::string(python) + " -c \"import numpy as np, scipy.io\nm = scipy.io.loadmat('" + ours
                + "')\nprint(float(m['samplerate'][0, 0]))\nw = m['wavedata']\n"
                  "s = 2147483648.0 if w.dtype.kind == 'i' else 1.0\n"
                  "print(' '.join(repr(v) for v in (w.T.flatten().astype(np.float64) / s)))\"");
        // The Python script prints the samplerate value, then every sample. Flattening w.T lists
        // the samples frame by frame, in the order we wrote them, and integer matrices are divided
        // by 2^31, so every type compares on the -1..1 scale.
        std::istringstream in(printed);
        double rate = 0;
        in >> rate;
        EXPECT_EQ(rate, 22050) << index;
        std::vector<double> loaded;
        // The rest of the text is the samples, read until the stream runs out.
        for (double v; in >> v;)
            loaded.push_back(v);
        ASSERT_EQ(loaded.size(), signal.size()) << index;
        for (size_t i = 0; i < loaded.size(); ++i)
            ASSERT_NEAR(loaded[i], signal[i], 1e-6) << index << " sample " << i;
    }
}

// ---- AIFF markers against Python's aifc

TEST(AiffMarkers, PythonMarkersComeBackAsCuesAndOursReadInPython)
{
    SKIP_WITHOUT(requirePythonModule("aifc"));
    TempDir dir;
    std::string theirs = dir.file("theirs.aif");
    std::string ours = dir.file("ours.aif");
    // Python saves one second of 16-bit mono silence at 8000 Hz, 16000 zero bytes, with markers at
    // frames 800 and 4000.
    runCommand(std::string(python) + " -W ignore -c \"import aifc\nf = aifc.open('" + theirs
        + "', 'wb')\nf.setnchannels(1)\nf.setsampwidth(2)\nf.setframerate(8000)\nf.setmark(1, 800, b'One')\n"
          "f.setmark(2, 4000, b'Second')\nf.writeframes(bytes(16000))\nf.close()\"");
    CueTable cues;
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(theirs.c_str()));
    ASSERT_TRUE(file);
    file->Attach(&cues, nullptr, nullptr);
    ASSERT_EQ(file->Open(theirs.c_str(), nullptr), 0);
    EXPECT_EQ(file->Length(), 8000);
    ASSERT_EQ(cues.count, 2);
    // Positions are in seconds: 800 / 8000 = 0.1, and 4000 / 8000 below is 0.5.
    EXPECT_DOUBLE_EQ(cues.Get(0)->position, 0.1);
    EXPECT_STREQ(cues.Get(0)->name, "One");
    EXPECT_DOUBLE_EQ(cues.Get(1)->position, 0.5);
    EXPECT_STREQ(cues.Get(1)->name, "Second");

    // Both "Apple" and "Apple-C" writers must save all three cues.
    for (const char* type : { "Apple", "Apple-C" }) {
        // 0.75 s at 8000 Hz lands on frame 6000.
        Oap::CuePoint third { 0.75, "Third", "with a comment" };
        cues.Add(&third);
        Referencer<Oap::AudioFile> writer(createBuiltinAudioFile(type));
        writer->Attach(&cues, nullptr, nullptr);
        Referencer<Oap::FormatList> list(writer->Formats());
        Referencer<Oap::Format> mono16(list->Get(3)->Clone());
        ASSERT_EQ(mono16->SetRate(8000), 0);
        ASSERT_EQ(writer->Create(ours.c_str(), mono16.get()), 0);
        std::vector<float> silence(8000);
        ASSERT_EQ(writer->Write(silence.data(), 8000), 0);
        ASSERT_EQ(writer->Finish(), 0);
        // aifc lists the markers numbered 1, 2 and 3 in cue order, with frame positions and names;
        // the third cue's comment is not part of that list.
        EXPECT_EQ(runText(std::string(python) + " -W ignore -c \"import aifc\nprint(aifc.open('" + ours
                      + "').getmarkers())\""),
            "[(1, 800, b'One'), (2, 4000, b'Second'), (3, 6000, b'Third')]\n")
            << type;
        CueTable back;
        Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(ours.c_str()));
        reader->Attach(&back, nullptr, nullptr);
        ASSERT_EQ(reader->Open(ours.c_str(), nullptr), 0);
        ASSERT_EQ(back.count, 3);
        // The third cue's comment survives the round trip.
        EXPECT_STREQ(back.Get(2)->text, "with a comment");
        // Taking the third cue back out leaves the table as Python gave it for the next type.
        cues.Remove(2);
    }
}

// sox puts its name in a comment on no marker: no cue comes of it.
TEST(AiffMarkers, SoxCommentOnNoMarkerMakesNoCue)
{
    SKIP_WITHOUT(requireTool("sox"));
    TempDir dir;
    std::string path = dir.file("sox.aif");
    runCommand("sox -n -r 8000 -c 1 -b 16 '" + path + "' synth 0.1 sine 440");
    // Guards the premise: without a COMT chunk the test would pass on nothing. "|| true" keeps
    // grep's failing exit on a count of 0 from failing the command.
    ASSERT_NE(runText("grep -c COMT '" + path + "' || true"), "0\n") << "sox no longer writes a comment";
    CueTable cues;
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    file->Attach(&cues, nullptr, nullptr);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    // Sox's comment points at marker 0, to which no cue belongs.
    EXPECT_EQ(cues.count, 0);
}

// ---- AU against Python's sunau

TEST(SunFiles, PythonSunauFileReadsAsWritten)
{
    SKIP_WITHOUT(requirePythonModule("sunau"));
    TempDir dir;
    std::string path = dir.file("python.au");
    // Python writes four stereo frames of big-endian 16-bit codes at 11025 Hz: both extremes, 0,
    // plus and minus 1, and mixed values.
    runCommand(std::string(python) + " -W ignore -c \"import sunau, struct\nf = sunau.open('" + path
        + "', 'wb')\nf.setnchannels(2)\nf.setsampwidth(2)\nf.setframerate(11025)\n"
          "f.setcomptype('NONE', 'not compressed')\n"
          "f.writeframes(struct.pack('>8h', 0, 32767, -32768, 1, -1, 1000, -1000, 12345))\nf.close()\"");
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    EXPECT_EQ(file->Length(), 4);
    std::vector<float> samples = readAll(*file, 2);
    const int expected[] = { 0, 32767, -32768, 1, -1, 1000, -1000, 12345 };
    ASSERT_EQ(samples.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::lrint(samples[i] * 32767.0f), expected[i]) << i;
}

// ---- VOC against ffmpeg

TEST(VocFiles, FfmpegFileReadsAsFfmpegDecodes)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    TempDir dir;
    std::string path = dir.file("ffmpeg.voc");
    // ffmpeg's lavfi source gives a 700 Hz sine, half a second long at 22050 Hz, stored as stereo
    // 16-bit VOC.
    runCommand("ffmpeg -v error -f lavfi -i 'sine=frequency=700:sample_rate=22050:duration=0.5' -ac 2 -c:a pcm_s16le '"
        + path + "'");
    // ffmpeg's own decode to raw 32-bit floats is the reference.
    std::vector<float> theirs = asFloats(runCommand("ffmpeg -v error -i '" + path + "' -f f32le -"));
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_EQ(format->Rate(), 22050);
    EXPECT_EQ(format->Channels(), 2);
    // ffmpeg scales 16-bit codes by 32768, as sox does, hence Pcm16.
    expectSame(readAll(*file, 2), theirs, Compare::Pcm16, "ffmpeg's file");
}

// Past 7 MB of samples a block is full and a continuation block carries on;
// ffprobe still sees the whole sound.
TEST(VocFiles, LongSaveContinuesInABlockOfType2)
{
    SKIP_WITHOUT(requireTool("ffprobe"));
    TempDir dir;
    std::string path = dir.file("long.voc");
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Sound Blaster"));
    Referencer<Oap::FormatList> list(writer->Formats());
    Referencer<Oap::Format> format(list->Get(2)->Clone()); // 16-bit stereo
    ASSERT_EQ(format->SetRate(48000), 0);
    ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0);
    // 1,920,000 frames of 4 bytes each.
    const int frames = 48000 * 40; // 7.68 MB
    std::vector<float> block(8192 * 2);
    // The same 8192-frame block is written again and again.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * std::sin(static_cast<float>(i) * 0.01f);
    for (int done = 0; done < frames;) {
        // 234 full blocks, then a last one of 3072 frames.
        int n = std::min(8192, frames - done);
        ASSERT_EQ(writer->Write(block.data(), n), 0);
        done += n;
    }
    ASSERT_EQ(writer->Finish(), 0);

    std::vector<uint8_t> bytes = readBytes(path);
    // VOC blocks start after the 26-byte header. Each one is a type byte and a 24-bit
    // little-endian length, so the walk jumps 4 + length until it meets type 0.
    size_t at = 26;
    std::vector<int> types;
    while (at + 4 <= bytes.size() && bytes[at] != 0) {
        types.push_back(bytes[at]);
        at += 4 + (bytes[at + 1] | bytes[at + 2] << 8 | bytes[at + 3] << 16);
    }
    // Stopping exactly one byte short of the end means the blocks tile the file and the terminator
    // is its last byte.
    ASSERT_EQ(at + 1, bytes.size()) << "the blocks end in the terminator";
    // One type 9 block starts the sound and one type 2 continuation carries the rest.
    ASSERT_EQ(types, (std::vector<int> { 9, 2 }));
    const double duration
        = std::stod(runText("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'"));
    EXPECT_NEAR(duration, 40.0, 0.001);
    // ffmpeg must decode 4 bytes, two 16-bit channels, for every frame.
    EXPECT_EQ(runCommand("ffmpeg -v error -i '" + path + "' -f s16le -").size(), static_cast<size_t>(frames) * 4);

    Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
    ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0);
    EXPECT_EQ(reader->Length(), frames);
    // The last 10 frames lie in the continuation block, so reading them checks that seeking
    // crosses into it.
    ASSERT_EQ(reader->Seek(frames - 10), 0);
    // 20 floats hold the 10 stereo frames.
    std::vector<float> tail(20);
    ASSERT_EQ(reader->Read(tail.data(), 10), 10);
}

// ---- SDS against ffmpeg

TEST(SampleDumpFiles, OurDumpDecodesInFfmpegToOurSamples)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    // Each of the first four SDS formats is saved at 22050 Hz and checked against both ffmpeg's
    // decode and our own reader.
    for (int index : { 0, 1, 2, 3 }) {
        TempDir dir;
        std::string path = dir.file("ours.sds");
        Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("MIDI Instrument Sample"));
        Referencer<Oap::FormatList> list(writer->Formats());
        Referencer<Oap::Format> format(list->Get(index)->Clone());
        ASSERT_EQ(format->SetRate(22050), 0);
        std::vector<float> signal = ramp(1001);
        ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0);
        writeAll(*writer, signal, 1);
        ASSERT_EQ(writer->Finish(), 0);

        Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0);
        std::vector<float> ours = readAll(*reader, 1);
        ASSERT_EQ(ours.size(), signal.size());
        std::vector<float> theirs = asFloats(runCommand("ffmpeg -v error -i '" + path + "' -f f32le -"));
        // ffmpeg may give more samples than we read; only the first ours.size() are compared.
        ASSERT_GE(theirs.size(), ours.size()) << index;
        // One step of a code of 12 + 4 x index bits, capped at 24: 1/2048 for index 0, 1/32768 for
        // index 1 and 1/8388608 for index 3.
        const float step = 1.0f / static_cast<float>(1 << (std::min(24, 12 + 4 * index) - 1));
        for (size_t i = 0; i < ours.size(); ++i) {
            // ffmpeg and we must agree closely, while our read stays within one step of the ramp.
            ASSERT_NEAR(theirs[i], ours[i], 1e-6f) << "format " << index << " sample " << i;
            ASSERT_NEAR(ours[i], signal[i], step) << "format " << index << " sample " << i;
        }
    }
}

// ---- VOX against sox's ADPCM

double snr(const std::vector<float>& reference, const std::vector<float>& test)
{
    // Signal-to-noise ratio in decibels: 10 log10 of the reference's energy over the energy of the
    // difference. Example: a difference energy 1% of the signal gives 20 dB, and 25 dB allows
    // about 0.32%. test must hold at least reference.size() samples.
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += (static_cast<double>(reference[i]) - test[i]) * (static_cast<double>(reference[i]) - test[i]);
    }
    // Flooring the noise at 1e-20 makes equal inputs give a large finite value instead of dividing
    // by zero.
    return 10 * std::log10(signal / std::max(noise, 1e-20));
}

// ADPCM loses detail, so both directions are judged by SNR rather than sample by sample.
TEST(VoxFiles, ReadsAndWritesLikeSoxAdpcm)
{
    SKIP_WITHOUT(requireTool("sox"));
    TempDir dir;
    std::string theirs = dir.file("sox.vox");
    std::string ours = dir.file("ours.vox");
    // Sox writes one second of a 300 Hz sine at half scale as VOX ADPCM at 8000 Hz.
    runCommand("sox -n -r 8000 -c 1 -t vox '" + theirs + "' synth 1 sine 300 vol 0.5");
    // The same synth as raw floats is the clean signal that our own save is judged against.
    std::vector<float> reference = asFloats(runCommand("sox -n -r 8000 -c 1 -t f32 - synth 1 sine 300 vol 0.5"));
    // VOX bytes carry no header, so sox needs -r 8000 to decode them.
    std::vector<float> soxDecoded = asFloats(runCommand("sox -t vox -r 8000 '" + theirs + "' -t f32 -"));

    Referencer<Oap::AudioFile> file(createBuiltinAudioFile("Dialogic"));
    Referencer<Oap::FormatList> list(file->Formats());
    // Open takes this format because the bytes carry no header to give the rate or coding.
    Referencer<Oap::Format> format(list->Get(2)->Clone()); // ADPCM 8000 Hz
    ASSERT_EQ(format->Rate(), 8000);
    ASSERT_EQ(file->Open(theirs.c_str(), format.get()), 0);
    // Length must match sox's sample count, one channel.
    EXPECT_EQ(file->Length(), static_cast<int64_t>(soxDecoded.size()));
    std::vector<float> read = readAll(*file, 1);
    ASSERT_EQ(read.size(), soxDecoded.size());
    EXPECT_GE(snr(soxDecoded, read), 25.0);

    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Dialogic"));
    ASSERT_EQ(writer->Create(ours.c_str(), format.get()), 0);
    writeAll(*writer, reference, 1);
    ASSERT_EQ(writer->Finish(), 0);
    std::vector<float> soxOfOurs = asFloats(runCommand("sox -t vox -r 8000 '" + ours + "' -t f32 -"));
    ASSERT_EQ(soxOfOurs.size(), reference.size());
    EXPECT_GE(snr(reference, soxOfOurs), 25.0);
}

} // namespace
