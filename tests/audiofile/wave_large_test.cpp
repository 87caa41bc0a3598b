// WAVE files past the 32-bit sizes: RF64, BW64 and Wave64 made by ffmpeg
// open in place with ffmpeg's samples; saves that pass the size limit
// become RF64 that ffprobe and sox read; hostile 64-bit sizes fail cleanly.
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/wave.h"
#include "base/errors.h"
#include "base/referencer.h"
#include "support/required_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// One parameter row: the ffmpeg codec and channel count, whether ffmpeg writes Wave64 rather than
// RF64, and whether the RF64 signature is then overwritten with "BW64".
struct FfmpegCase {
    const char* name;
    const char* codec;
    int channels;
    bool wave64;
    bool bw64 = false; // ffmpeg's RF64 relabelled BW64, the same layout under the broadcast name
};

// gtest calls this to print a parameter, so failure messages show the case name instead of a dump
// of the struct's bytes.
void PrintTo(const FfmpegCase& c, std::ostream* os)
{
    *os << c.name;
}

class FfmpegMadeLargeWave : public testing::TestWithParam<FfmpegCase> { };

// ffmpeg writes 0.3 s of noise at 22050 Hz in the case's codec and container; the file is opened
// through the register and must give ffmpeg's own float decode, sample count and title.
TEST_P(FfmpegMadeLargeWave, OpensWithFfmpegsSamples)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    SKIP_WITHOUT(requireTool("ffprobe"));
    const FfmpegCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.wave64 ? "made.w64" : "made.wav");
    // "-rf64 always" forces the 64-bit layout on a file of a few kilobytes, so the RF64 reader is
    // exercised without gigabytes of data.
    runCommand("ffmpeg -v error -f lavfi -i anoisesrc=d=0.3:r=22050:a=0.9 -ac " + std::to_string(c.channels)
        + " -c:a " + c.codec + (c.wave64 ? " -f w64" : " -rf64 always")
        + " -metadata title='Полевая запись' -metadata artist=Someone '" + path + "'");
    std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_GE(bytes.size(), 16u);
    // The signature check proves ffmpeg wrote the intended layout before any of our code runs:
    // Wave64 starts with lowercase "riff", RF64 with "RF64".
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.wave64 ? "riff" : "RF64");
    // Only the four signature bytes change, so the BW64 case is byte for byte the RF64 file under
    // another name; ffmpeg's decode below is also taken from the relabelled file.
    if (c.bw64) {
        std::memcpy(bytes.data(), "BW64", 4);
        writeBytes(path, bytes);
    }
    const std::vector<float> theirs = asFloats(runCommand("ffmpeg -v error -i '" + path + "' -f f32le -"));

    CueTable cues;
    InfoTable info;
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->Name(), "Wave");
    // Attach comes before Open so the title and artist land in these tables as the file is parsed.
    file->Attach(&cues, &info, nullptr);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    // ffmpeg rounds a Wave64 data size up to 8 bytes and decodes the padding
    // as a frame; its sample count, where it writes one, gives the length.
    const std::string frames = runText("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + path + "'");
    // ffprobe prints the count followed by a newline, hence the appended "\n".
    EXPECT_EQ(std::to_string(file->Length()) + "\n", frames);
    const std::vector<float> ours = readAll(*file, c.channels, 777);
    ASSERT_EQ(ours.size(), static_cast<size_t>(file->Length() * c.channels));
    // ffmpeg may decode one extra frame from Wave64 padding, so its decode is at least as long as
    // ours and longer by no more than one frame of `channels` samples.
    ASSERT_LE(ours.size(), theirs.size());
    ASSERT_GE(ours.size() + static_cast<size_t>(c.channels), theirs.size());
    // For 16-bit codes each side is multiplied back by its own divisor: code 1000 is 1000/32767
    // for us and 1000/32768 for ffmpeg, and both give 1000 after lrint.
    const bool sixteen = std::string(c.codec) == "pcm_s16le";
    for (size_t i = 0; i < ours.size(); ++i) {
        if (sixteen) // we scale 16-bit codes by 32767, ffmpeg by 32768
            ASSERT_EQ(std::lrint(ours[i] * 32767.0), std::lrint(theirs[i] * 32768.0)) << "sample " << i;
        else
            ASSERT_EQ(ours[i], theirs[i]) << "sample " << i;
    }
    if (!c.wave64) { // ffmpeg writes no information into Wave64
        EXPECT_STREQ(info.Get(InfoItem::Title), "Полевая запись");
        EXPECT_STREQ(info.Get(InfoItem::Artist), "Someone");
    }
}

// The lambda names each instance after its `name` field, which is also what PrintTo shows.
INSTANTIATE_TEST_SUITE_P(Layouts, FfmpegMadeLargeWave,
    testing::Values(FfmpegCase { "Rf64Signed16Stereo", "pcm_s16le", 2, false },
        FfmpegCase { "Rf64Signed24Mono", "pcm_s24le", 1, false },
        FfmpegCase { "Rf64Float32Stereo", "pcm_f32le", 2, false },
        FfmpegCase { "Bw64Signed24Stereo", "pcm_s24le", 2, false, true },
        FfmpegCase { "Wave64Signed16Stereo", "pcm_s16le", 2, true },
        FfmpegCase { "Wave64Signed24Stereo", "pcm_s24le", 2, true },
        FfmpegCase { "Wave64Float32Mono", "pcm_f32le", 1, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A 16-bit stereo ramp of `frames` frames, every value a whole code.
std::vector<float> ramp(int frames)
{
    // The cast to size_t comes before the multiplication, so the count of stereo samples is
    // computed in size_t rather than int.
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<int>(i * 37 % 60001) - 30000) / 32767.0f;
    return samples;
}

// One save scenario: the frame count, the data size announced to the writer beforehand, and the
// header layout the saved file must have.
struct SaveCase {
    const char* name;
    int frames;
    int64_t expectedBytes; // the host's estimate, 0 for none
    const char* header; // what the file starts with
    bool junk; // a "JUNK" chunk follows the header
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

// With the limit lowered, 2000 stereo 16-bit frames (8000 bytes) stay below it and 12000 frames
// (48000 bytes) pass it.
constexpr int64_t lowLimit = 40000; // bytes, in place of 4 GB

class SaveAcrossTheLimit : public testing::TestWithParam<SaveCase> { };

// Writes a ramp with one cue and a title through a Wave whose size limit is lowered, checks the
// signature and first chunk, then reads everything back with our reader, ffprobe and sox.
TEST_P(SaveAcrossTheLimit, BecomesRf64OnlyWhenTheSizesPassIt)
{
    const SaveCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("saved.wav");
    const std::vector<float> samples = ramp(c.frames);
    CueTable cues;
    Oap::CuePoint cue { 0.125, "Start", "of the take" };
    cues.Add(&cue);
    InfoTable info;
    info.Set(InfoItem::Title, "Long take");
    {
        // The writer lives in this block, so its Referencer is gone before the file is read back.
        Referencer<Wave> writer(new Wave);
        writer->setPlainSizeLimit(lowLimit);
        writer->expectDataBytes(c.expectedBytes);
        writer->Attach(&cues, &info, nullptr);
        Referencer<Oap::Format> format(
            new WaveFormat(WaveRecord::make(WaveRecord::Pcm, 2, 8000, 4, 16, 32000), Oap::AnyRate));
        ASSERT_EQ(writer->Create(path.c_str(), format.get()), 0);
        // Writes in pieces of 1000 frames, with a shorter last piece where needed: 12000 frames
        // take twelve Write calls.
        for (int done = 0; done < c.frames;) {
            const int frames = std::min(1000, c.frames - done);
            ASSERT_EQ(writer->Write(samples.data() + static_cast<size_t>(done) * 2, frames), 0);
            done += frames;
        }
        ASSERT_EQ(writer->Finish(), 0);
    }
    const std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_GE(bytes.size(), 20u);
    // Bytes 12..15 hold the first chunk after the signature, size and "WAVE". RF64 needs "ds64"
    // there; an announced size at the limit gets a "JUNK" chunk; a plain file starts with "fmt ".
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.header);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16),
        c.junk ? "JUNK"
            : std::string(c.header) == "RF64" ? "ds64"
                                               : "fmt ");

    // We read back the samples, the cue and the title.
    CueTable readCues;
    InfoTable readInfo;
    Referencer<Oap::AudioFile> again(createBuiltinAudioFile(path.c_str()));
    again->Attach(&readCues, &readInfo, nullptr);
    ASSERT_EQ(again->Open(path.c_str(), nullptr), 0);
    const std::vector<float> readBack = readAll(*again, 2);
    ASSERT_EQ(readBack.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(std::lrint(readBack[i] * 32767.0), std::lrint(samples[i] * 32767.0)) << "sample " << i;
    ASSERT_EQ(readCues.count, 1);
    EXPECT_DOUBLE_EQ(readCues.Get(0)->position, 0.125);
    EXPECT_STREQ(readCues.Get(0)->name, "Start");
    EXPECT_STREQ(readInfo.Get(InfoItem::Title), "Long take");

    // Outside readers take the length from the 64-bit sizes.
    SKIP_WITHOUT(requireTool("ffprobe"));
    EXPECT_EQ(runText("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + path + "'"),
        std::to_string(c.frames) + "\n");
    SKIP_WITHOUT(requireTool("sox"));
    EXPECT_EQ(runText("soxi -s '" + path + "'"), std::to_string(c.frames) + "\n");
    const std::vector<float> sox = soxDecode(path);
    ASSERT_EQ(sox.size(), samples.size());
    for (size_t i = 0; i < sox.size(); ++i)
        ASSERT_EQ(std::lrint(sox[i] * 32768.0), std::lrint(samples[i] * 32767.0)) << "sample " << i;
}

// The cases: announced 8000 bytes gives plain RIFF; announced exactly the limit gives RIFF with
// "JUNK"; announced 48000 gives RF64; nothing announced but 48000 written still gives RF64 with
// "ds64" first.
INSTANTIATE_TEST_SUITE_P(Sizes, SaveAcrossTheLimit,
    testing::Values(SaveCase { "BelowTheLimit", 2000, 8000, "RIFF", false },
        SaveCase { "ExpectedNearButBelow", 2000, lowLimit, "RIFF", true },
        SaveCase { "ExpectedAndPassing", 12000, 48000, "RF64", false },
        SaveCase { "UnexpectedlyPassing", 12000, 0, "RF64", false }),
    [](const auto& info) { return std::string(info.param.name); });

// Below the limit and without a reservation the file is the plain RIFF that
// Python's wave module writes for the same codes.
TEST(SaveAcrossTheLimit, APlainSaveIsWhatPythonWrites)
{
    TempDir dir;
    const std::string ours = dir.file("ours.wav");
    const std::string fromPython = dir.file("python.wav");
    const std::vector<float> samples = ramp(3000);
    // Created by type name rather than from a path, with no size limit or announced size set.
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Wave"));
    Referencer<Oap::Format> format(
        new WaveFormat(WaveRecord::make(WaveRecord::Pcm, 2, 8000, 4, 16, 32000), Oap::AnyRate));
    ASSERT_EQ(writer->Create(ours.c_str(), format.get()), 0);
    ASSERT_EQ(writer->Write(samples.data(), 3000), 0);
    ASSERT_EQ(writer->Finish(), 0);
    // Python takes everything after our first 44 bytes as sample data, which holds only if our
    // file is 12 bytes of RIFF header, a 24-byte "fmt " chunk and an 8-byte "data" header; the
    // byte comparison then checks our header too.
    runCommand(std::string(python) + " -c \"import wave, sys\nw = wave.open(sys.argv[1], 'wb')\n"
        + "w.setnchannels(2); w.setsampwidth(2); w.setframerate(8000)\n"
        + "w.writeframes(open(sys.argv[2], 'rb').read()[44:]); w.close()\" '" + fromPython + "' '" + ours + "'");
    EXPECT_EQ(readBytes(ours), readBytes(fromPython));
}

// Little-endian 64-bit values for hand-made 64-bit layouts.
Bytes& u64(Bytes& bytes, uint64_t value)
{
    // Writes the low 32 bits, then the high 32 bits, giving the little-endian 64-bit order.
    return bytes.u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32));
}

// "RF64", the marker size, "WAVE", a "ds64" chunk with the given sizes and
// table, then the chunks.
std::vector<uint8_t> rf64(uint64_t riff, uint64_t data, uint32_t tableEntries, uint32_t ds64Size, const Bytes& chunks)
{
    // The ds64 size is passed separately from what is written, so a case can make the chunk claim
    // more or fewer bytes than it holds; 0xFFFFFFFF is the RIFF size marker that defers to ds64.
    Bytes file;
    file.id("RF64").u32(0xFFFFFFFF).id("WAVE").id("ds64").u32(ds64Size);
    u64(file, riff);
    u64(file, data);
    u64(file, 0);
    file.u32(tableEntries);
    // Table entries stop once the file reaches 20 + ds64Size bytes. With ds64Size 28 the fixed
    // fields already end at byte 48 = 20 + 28, so none is written; with 64, three 12-byte entries
    // fill it to 84.
    for (uint32_t i = 0; i < tableEntries && file.data.size() < 20 + ds64Size; ++i)
        u64(file.id("LIST"), 0x7FFFFFFFFFFFFFFF);
    file.raw(chunks.data);
    return file.data;
}

// The bytes count up from zero and wrap modulo 256.
Bytes soundBytes(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.data.push_back(static_cast<uint8_t>(i));
    return bytes;
}

// The stored size is independent of the bytes that follow, so a chunk can claim more than it
// holds.
Bytes dataChunk(uint32_t storedSize, int bytes)
{
    Bytes chunk;
    return chunk.id("data").u32(storedSize).raw(soundBytes(bytes).data);
}

const std::vector<uint8_t> wave64Tail = { 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };

// A Wave64 chunk: a four-letter identifier with the common tail, and a
// size that counts the 24-byte header; padded to 8 bytes.
Bytes wave64Chunk(const char* name, uint64_t size, const Bytes& body)
{
    Bytes chunk;
    chunk.id(name).raw(wave64Tail);
    u64(chunk, size).raw(body.data);
    // E.g. a "data" chunk of 24 + 100 bytes is padded to 128; the stored size still says 124.
    while (chunk.data.size() % 8)
        chunk.data.push_back(0);
    return chunk;
}

// A 16-byte identifier, the 64-bit file size, the 16-byte "wave" identifier, then the chunks;
// these 40 bytes are what the Wave64Plain case adds to the body size.
std::vector<uint8_t> wave64(uint64_t riffSize, const Bytes& chunks)
{
    Bytes file;
    file.raw({ 'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 });
    u64(file, riffSize).id("wave").raw(wave64Tail).raw(chunks.data);
    return file.data;
}

// One hand-made file, the result Open must return for it, and the frame count when it opens.
struct HostileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int code; // of Open, answering every question with its default
    int64_t length; // when it opens
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes fmtChunk()
{
    Bytes chunks;
    chunks.chunk("fmt ", pcmFormat(1, 8000, 16));
    return chunks;
}

// The opening cases all hold 100 bytes of mono 16-bit data, so they give 50 frames however large
// the stated sizes are. Cases whose stated sizes pass the file's end open with what is there; a
// malformed ds64 or a Wave64 chunk size below its own header or past the file is refused.
std::vector<HostileCase> hostileCases()
{
    // The data chunk stores 0xFFFFFFFF, the marker that tells an RF64 reader to take the real size
    // from ds64.
    Bytes fmtAndData = fmtChunk();
    fmtAndData.raw(dataChunk(0xFFFFFFFF, 100).data);
    // The LIST header claims 0xFFFFFFFF bytes but is followed only by "INFO".
    Bytes withLargeList = fmtAndData;
    withLargeList.id("LIST").u32(0xFFFFFFFF).id("INFO");
    // A valid RIFF file relabelled RF64, so it has no ds64 chunk for the 64-bit sizes.
    std::vector<uint8_t> withoutDs64 = riff(fmtAndData);
    std::memcpy(withoutDs64.data(), "RF64", 4);
    Bytes wave64Body = wave64Chunk("fmt ", 24 + 16, pcmFormat(1, 8000, 16));
    wave64Body.raw(wave64Chunk("data", 24 + 100, soundBytes(100)).data);
    const uint64_t huge = 0xFFFFFFFFFFFFFFFF;
    // 4 for "WAVE", 36 for the 28-byte ds64 chunk, 24 for "fmt " and 108 for "data" with 100
    // bytes: 172.
    const uint64_t riffSize = 4 + 36 + 24 + 108;
    return {
        { "Rf64Plain", rf64(riffSize, 100, 0, 28, fmtAndData), 0, 50 },
        // Past the end: a recording cut short, opened with what is there.
        { "Rf64DataPastTheFile", rf64(riffSize, huge, 0, 28, fmtAndData), 0, 50 },
        { "Rf64RiffPastTheFile", rf64(huge, 100, 0, 28, fmtAndData), 0, 50 },
        { "Rf64TableLongerThanTheChunk", rf64(riffSize, 100, 1000, 28, fmtAndData), Oerr::Corrupt, 0 },
        { "Rf64TableGivesAListPastTheFile", rf64(riffSize + 36 + 12, 100, 3, 28 + 36, withLargeList), 0, 50 },
        { "Rf64Ds64PastTheFile", rf64(riffSize, 100, 0, 0x7FFFFFF0, {}), Oerr::Corrupt, 0 },
        { "Rf64Ds64TooShort", rf64(riffSize, 100, 0, 20, fmtAndData), Oerr::Corrupt, 0 },
        { "Rf64WithoutDs64", withoutDs64, Oerr::Corrupt, 0 },
        // Without "ds64" a RIFF file's 0xFFFFFFFF data size is its own.
        { "RiffWithTheMarkerSize", riff(fmtAndData), 0, 50 },
        { "Wave64Plain", wave64(40 + wave64Body.data.size(), wave64Body), 0, 50 },
        { "Wave64RiffPastTheFile", wave64(huge, wave64Body), 0, 50 },
        { "Wave64ChunkSizeBelowItsHeader", wave64(200, wave64Chunk("fmt ", 7, pcmFormat(1, 8000, 16))),
            Oerr::Corrupt, 0 },
        { "Wave64ChunkPastTheFile", wave64(200, wave64Chunk("fmt ", huge, pcmFormat(1, 8000, 16))), Oerr::Corrupt,
            0 },
    };
}

class HostileLargeSizes : public testing::TestWithParam<HostileCase> { };

// Open runs with no cue or information tables and an asker holding no answers; when it succeeds,
// mono readAll must stop at exactly the expected frame count.
TEST_P(HostileLargeSizes, FailOrOpenWhatTheFileHolds)
{
    const HostileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("hostile.wav");
    writeBytes(path, c.bytes);
    ScriptedAsker asker;
    Referencer<Oap::AudioFile> file(Wave::create());
    file->Attach(nullptr, nullptr, &asker);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), c.code);
    if (c.code == 0) {
        EXPECT_EQ(file->Length(), c.length);
        EXPECT_EQ(readAll(*file, 1).size(), static_cast<size_t>(c.length));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostileLargeSizes, testing::ValuesIn(hostileCases()),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
