// AIFC files in the compression types other programs write open with the
// samples sox decodes from the same bytes.
#include "audiofile/audio_register.h"
#include "base/referencer.h"
#include "support/required_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// `make` holds IN and OUT as placeholders, replaced by quoted paths before it runs. `tolerance`
// bounds the largest sample difference against sox.
struct AifcCase {
    const char* name;
    const char* make; // writes OUT from IN, a 16-bit WAVE
    const char* renameTo; // a compression type written over the file's, or empty
    const char* soxRaw; // how sox reads the SSND bytes as raw samples
    double tolerance;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const AifcCase& c, std::ostream* os)
{
    *os << c.name;
}

// Offset of a chunk's body, or 0.
size_t chunkBody(const std::vector<uint8_t>& file, const char* id)
{
    // Walks chunks from byte 12, past the FORM id, size and form type. Sizes are big-endian and
    // odd sizes are padded to even, so a 23-byte chunk at `at` puts the next one at at + 32.
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = static_cast<uint32_t>(file[at + 4]) << 24 | static_cast<uint32_t>(file[at + 5]) << 16
            | static_cast<uint32_t>(file[at + 6]) << 8 | file[at + 7];
        if (std::memcmp(file.data() + at, id, 4) == 0)
            return at + 8;
        at += 8 + size + (size & 1);
    }
    return 0;
}

class AifcCompression : public testing::TestWithParam<AifcCase> { };

TEST_P(AifcCompression, OpensWithSoxsSamples)
{
    SKIP_WITHOUT(requireTool("sox"));
    SKIP_WITHOUT(requireTool("ffmpeg"));
    const AifcCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file("in.wav");
    const std::string path = dir.file("out.aifc");
    // Half a second at 22050 Hz stereo is 11025 frames, or 22050 samples, enough to pass the 20000
    // check below.
    runCommand("sox -n -b 16 -r 22050 -c 2 '" + source + "' synth 0.5 sine 300 sine 770 vol 0.45 2>/dev/null");
    std::string make = c.make;
    // IN is replaced first. OUT's position is looked up afterwards, in the already lengthened
    // command.
    make.replace(make.find("IN"), 2, "'" + source + "'");
    make.replace(make.find("OUT"), 3, "'" + path + "'");
    runCommand(make);

    std::vector<uint8_t> bytes = readBytes(path);
    const size_t comm = chunkBody(bytes, "COMM");
    const size_t ssnd = chunkBody(bytes, "SSND");
    // The COMM body holds channels, frames, bits and the 10-byte rate in 18 bytes, then the 4-byte
    // compression type, hence comm + 22.
    ASSERT_TRUE(comm && ssnd && bytes.size() >= comm + 22);
    if (*c.renameTo) {
        // The type is written over in another spelling (SOWT, FL32, ULAW, in24, IN32), and that
        // spelling must be read as the same encoding.
        std::memcpy(bytes.data() + comm + 18, c.renameTo, 4);
        writeBytes(path, bytes);
    }
    const std::string payload = dir.file("payload.raw");
    // The SSND size sits in the last 4 bytes of the chunk header, just before the body.
    const uint32_t ssndSize = static_cast<uint32_t>(bytes[ssnd - 4]) << 24 | static_cast<uint32_t>(bytes[ssnd - 3]) << 16
        | static_cast<uint32_t>(bytes[ssnd - 2]) << 8 | bytes[ssnd - 1];
    // The SSND body opens with 8 bytes of offset and block size. The samples run from there to the
    // end of the body, and only they go to sox as raw data.
    writeBytes(payload, std::vector<uint8_t>(bytes.begin() + static_cast<long>(ssnd + 8),
                            bytes.begin() + static_cast<long>(ssnd + ssndSize)));
    const std::vector<float> theirs
        = asFloats(runCommand("sox -t raw -r 22050 -c 2 " + std::string(c.soxRaw) + " '" + payload + "' -t f32 -"));

    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_EQ(format->Channels(), 2);
    EXPECT_EQ(format->Rate(), 22050);
    const std::vector<float> ours = readAll(*file, 2, 777);
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_GT(ours.size(), 20000u);
    double worst = 0;
    // Takes the largest absolute difference over every interleaved sample and compares it once
    // against the row's tolerance.
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(ours[i]) - theirs[i]));
    EXPECT_LE(worst, c.tolerance);
}

// 16-bit scales differ by one part in 32768 between sox and us; the laws
// decode to the lower edge of the step here and to its middle in sox.
INSTANTIATE_TEST_SUITE_P(Types, AifcCompression,
    testing::Values(AifcCase { "ffmpeg_sowt", "ffmpeg -v error -i IN -c:a pcm_s16le -f aiff OUT", "",
                        "-e signed -b 16 -L", 1e-4 },
        AifcCase { "ffmpeg_SOWT", "ffmpeg -v error -i IN -c:a pcm_s16le -f aiff OUT", "SOWT", "-e signed -b 16 -L",
            1e-4 },
        AifcCase { "sox_fl32", "sox IN -e floating-point -b 32 -t aifc OUT", "", "-e floating-point -b 32 -B", 0 },
        AifcCase { "ffmpeg_FL32", "ffmpeg -v error -i IN -c:a pcm_f32be -f aiff OUT", "FL32",
            "-e floating-point -b 32 -B", 0 },
        AifcCase { "sox_fl64", "sox IN -e floating-point -b 64 -t aifc OUT", "", "-e floating-point -b 64 -B", 1e-7 },
        AifcCase { "ffmpeg_ulaw", "ffmpeg -v error -i IN -c:a pcm_mulaw -f aiff OUT", "", "-e mu-law -b 8", 1.0 / 64 },
        AifcCase { "ffmpeg_ULAW", "ffmpeg -v error -i IN -c:a pcm_mulaw -f aiff OUT", "ULAW", "-e mu-law -b 8",
            1.0 / 64 },
        AifcCase { "ffmpeg_alaw", "ffmpeg -v error -i IN -c:a pcm_alaw -f aiff OUT", "", "-e a-law -b 8", 1.0 / 64 },
        AifcCase { "sox_in24", "sox IN -e signed -b 24 -t aifc OUT", "in24", "-e signed -b 24 -B", 1e-7 },
        AifcCase { "sox_IN32", "sox IN -e signed -b 32 -t aifc OUT", "IN32", "-e signed -b 32 -B", 1e-7 }),
    [](const testing::TestParamInfo<AifcCase>& info) { return std::string(info.param.name); });

} // namespace
