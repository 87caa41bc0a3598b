// MP3 files of ffmpeg open with the rate, channels and bit rate ffprobe
// reports and decode to ffmpeg's samples; what we save, ffprobe and ffmpeg
// read back with its bit rate, title and sound.
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/mpeg_format.h"
#include "base/referencer.h"
#include "support/aligned_snr.h"
#include "support/required_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

std::vector<float> ffmpegDecode(const std::string& path)
{
    // Asks ffmpeg for interleaved 32-bit little-endian floats on standard output. The single
    // quotes keep a path with spaces as one shell word.
    return asFloats(runCommand("ffmpeg -v error -i '" + path + "' -f f32le -"));
}

// One ffprobe field of the first audio stream ("stream=sample_rate") or of
// the container ("format_tags=title").
std::string probe(const std::string& path, const std::string& entry)
{
    // With nokey=1 and noprint_wrappers=1, ffprobe prints only the bare value, one per line.
    std::string out = runText("ffprobe -v error -select_streams a:0 -show_entries " + entry
        + " -of default=noprint_wrappers=1:nokey=1 '" + path + "'");
    // Strips the trailing line end so callers can compare against plain strings or pass the text
    // to std::stoi.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// One ffmpeg-made stream: the name becomes the test's suffix and the options are appended to the
// encode command.
struct ToolMadeCase {
    const char* name;
    const char* arguments; // ffmpeg's encoding options
    int bitRate; // for CBR streams; 0 for VBR
};

// gtest calls this to print a parameter in failure messages, so a failure shows the case name
// rather than raw bytes.
void PrintTo(const ToolMadeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FfmpegMadeMp3 : public testing::TestWithParam<ToolMadeCase> { };

TEST_P(FfmpegMadeMp3, OpensAsFfprobeSaysAndDecodesAsFfmpeg)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    SKIP_WITHOUT(requireTool("ffprobe"));
    const ToolMadeCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("made.mp3");
    // Mixes stereo pink noise with a 330 Hz sine so both channels carry changing sound, then
    // encodes it with the case's own options. A mono case gets its single channel from the -ac in
    // those options.
    runCommand(std::string("ffmpeg -v error -f lavfi -i 'anoisesrc=d=2.5:a=0.2:c=pink,aformat=channel_layouts=stereo' ")
        + "-f lavfi -i 'sine=f=330:d=2.5' -filter_complex '[0][1]amix=inputs=2' " + c.arguments + " '" + path + "'");
    // Rate and channels are taken from ffprobe rather than from the options, so the expectation is
    // whatever the file really holds.
    int rate = std::stoi(probe(path, "stream=sample_rate"));
    int channels = std::stoi(probe(path, "stream=channels"));

    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->Name(), "MPEG Audio");
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_EQ(format->Rate(), rate);
    EXPECT_EQ(format->Channels(), channels);
    EXPECT_NE(format->Flags() & Oap::DecodeWhole, 0);
    EXPECT_NE(format->Flags() & Oap::InexactLength, 0);
    std::string description = format->Description();
    // The cast relies on a file named "MPEG Audio" returning an MpegFormat, which is how vbr() is
    // reached.
    auto* mpeg = static_cast<MpegFormat*>(format.get());
    if (c.bitRate > 0) {
        EXPECT_EQ(format->BitRate(), c.bitRate);
        EXPECT_FALSE(mpeg->vbr()) << description;
    } else {
        EXPECT_TRUE(mpeg->vbr()) << description;
        // A VBR description ends in ", VBR"; a CBR stream instead has its bit rate checked exactly
        // against the case.
        EXPECT_EQ(description.substr(description.size() - 5), ", VBR");
        // The highest frame bit rate: above the average ffprobe gives.
        EXPECT_GT(format->BitRate(), std::stoi(probe(path, "format=bit_rate")));
    }

    // Both decodes must yield the same count of interleaved samples before the aligned SNR
    // compares them with a threshold of 90.
    std::vector<float> ours = readAll(*file, channels, 4321);
    std::vector<float> theirs = ffmpegDecode(path);
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_GE(alignedSnr(theirs, ours, channels, 2000), 90.0);

    // Seeking decodes again from the start: forward and back land on the
    // samples a whole read gave.
    std::vector<float> piece(static_cast<size_t>(500) * channels);
    // The order matters: 30000 seeks forward, then 777 and 0 seek backward. For stereo, seeking to
    // 30000 compares the piece against ours[60000..61000).
    for (int64_t at : { int64_t { 30000 }, int64_t { 777 }, int64_t { 0 } }) {
        ASSERT_EQ(file->Seek(at), 0) << at;
        ASSERT_EQ(file->Read(piece.data(), 500), 500) << at;
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), ours.begin() + at * channels)) << at;
    }
}

// The lambda names each instance after its case, for example
// Streams/FfmpegMadeMp3.OpensAsFfprobeSaysAndDecodesAsFfmpeg/vbr_quality_2.
INSTANTIATE_TEST_SUITE_P(Streams, FfmpegMadeMp3,
    testing::Values(ToolMadeCase { "rate_22050_64k", "-ar 22050 -ac 2 -b:a 64k", 64000 },
        ToolMadeCase { "rate_44100_128k", "-ar 44100 -ac 2 -b:a 128k", 128000 },
        ToolMadeCase { "mono_48000_96k", "-ar 48000 -ac 1 -b:a 96k", 96000 },
        ToolMadeCase { "vbr_quality_2", "-ar 44100 -ac 2 -q:a 2", 0 }),
    [](const testing::TestParamInfo<ToolMadeCase>& info) { return std::string(info.param.name); });

// Three tones, 2.5 s of stereo at 44100 Hz.
std::vector<float> tones(int channels, int rate = 44100, double seconds = 2.5)
{
    // With the defaults this is 44100 * 2.5 = 110250 frames, truncated toward zero for a rate and
    // length that give a fraction.
    auto frames = static_cast<size_t>(rate * seconds);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(
                0.3 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t)
                + 0.15 * std::sin(2 * std::numbers::pi * 1250 * t) + 0.05 * std::sin(2 * std::numbers::pi * 5100 * t));
    }
    return samples;
}

// Because this helper's ASSERTs return only from save, a caller keeps running after a failed save
// and fails on its own checks.
void save(const std::string& path, MpegFormat& format, const std::vector<float>& samples, Oap::InfoList* info)
{
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("MPEG Audio"));
    ASSERT_TRUE(writer);
    // The info list is attached before Create, so the tags it holds are written with the file; a
    // null list writes no tag.
    writer->Attach(nullptr, info, nullptr);
    ASSERT_EQ(writer->Create(path.c_str(), &format), 0);
    int channels = format.Channels();
    for (size_t done = 0; done < samples.size();) {
        // Writes in pieces of at most 5000 frames. For 110250 stereo frames that is 22 full pieces
        // and a last one of 250 frames.
        int frames = static_cast<int>(std::min<size_t>(5000, (samples.size() - done) / channels));
        ASSERT_EQ(writer->Write(samples.data() + done, frames), 0);
        done += static_cast<size_t>(frames) * channels;
    }
    ASSERT_EQ(writer->Finish(), 0);
}

TEST(SavedMp3, FfprobeReadsItsBitRateTitleAndLength)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    SKIP_WITHOUT(requireTool("ffprobe"));
    TempDir dir;
    std::string path = dir.file("saved.mp3");
    std::vector<float> source = tones(2);
    MpegFormat format;
    // No bit rate or rate is set, so the expected 44100 Hz and 128000 bit/s below are what a
    // default MpegFormat writes.
    format.mode = MpegFormat::ChannelMode::JointStereo;
    InfoTable info;
    info.Set(InfoItem::Title, "Песня о море");
    info.Set(InfoItem::Artist, "Artist");
    save(path, format, source, &info);

    EXPECT_EQ(probe(path, "stream=codec_name"), "mp3");
    EXPECT_EQ(probe(path, "stream=channels"), "2");
    EXPECT_EQ(probe(path, "stream=sample_rate"), "44100");
    EXPECT_EQ(probe(path, "stream=bit_rate"), "128000");
    EXPECT_EQ(probe(path, "format_tags=title"), "Песня о море");
    // TLEN holds the length in milliseconds, zero-padded: 2.5 s gives 2500.
    EXPECT_EQ(probe(path, "format_tags=TLEN"), "000000002500");
    std::vector<float> decoded = ffmpegDecode(path);
    // The information frame tells ffmpeg the encoder's delay and padding.
    EXPECT_EQ(decoded.size(), source.size());
    // The threshold is far below the 90 used for decoder agreement because this is a lossy encode
    // compared with its source.
    EXPECT_GE(alignedSnr(source, decoded, 2, 2000), 20.0);

    InfoTable back;
    Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(reader);
    reader->Attach(nullptr, &back, nullptr);
    ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0);
    EXPECT_STREQ(back.Get(InfoItem::Title), "Песня о море");
    EXPECT_STREQ(back.Get(InfoItem::Artist), "Artist");
    Referencer<Oap::Format> opened(reader->CurrentFormat());
    EXPECT_STREQ(opened->Description(), "Layer-3, 44100 Hz, 128 kbps, joint stereo");
    // Our own reader also trims to the source length, as ffmpeg does.
    EXPECT_EQ(readAll(*reader, 2, 8192).size(), source.size());
}

// The channel mode of every frame header of an MPEG-1 Layer III stream that
// starts the file (bits 7-6 of the fourth byte: 0 stereo, 1 joint stereo,
// 2 dual channel, 3 mono), walked by the standard frame lengths.
std::vector<int> frameModes(const std::vector<uint8_t>& bytes)
{
    static const int kbps[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int rates[4] = { 44100, 48000, 32000, 0 };
    std::vector<int> modes;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        const uint8_t* h = bytes.data() + at;
        const int bitRate = kbps[h[2] >> 4] * 1000;
        const int rate = rates[(h[2] >> 2) & 3];
        // 0xFF and the top bits of the second byte are the frame sync. The mask ignores only the
        // protection bit, so MPEG-2, other layers and free-format or reserved fields all stop the
        // walk.
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA || bitRate == 0 || rate == 0)
            break; // not an MPEG-1 Layer III header
        modes.push_back(h[3] >> 6);
        // A Layer III frame is 144 * bit rate / rate bytes, plus one for the padding bit. At
        // 128000 bit/s and 44100 Hz that is 417 bytes, or 418 when padded.
        at += static_cast<size_t>(144 * bitRate / rate + ((h[2] >> 1) & 1));
    }
    return modes;
}

// A format given two channels writes joint stereo, whatever stereo mode it
// had; one channel writes mono.
TEST(SavedMp3, TwoChannelsAreJointStereoInEveryFrame)
{
    // headerMode is the expected header value: 1 is joint stereo and 3 is mono.
    struct Case {
        const char* name;
        MpegFormat::ChannelMode mode;
        int channels;
        int headerMode;
    } cases[] = {
        { "stereo given two", MpegFormat::ChannelMode::Stereo, 2, 1 },
        { "dual channel given two", MpegFormat::ChannelMode::DualChannel, 2, 1 },
        { "mono given two", MpegFormat::ChannelMode::Mono, 2, 1 },
        { "stereo given one", MpegFormat::ChannelMode::Stereo, 1, 3 },
    };
    TempDir dir;
    for (const Case& c : cases) {
        MpegFormat format;
        format.mode = c.mode;
        ASSERT_EQ(format.SetChannels(c.channels), 0) << c.name;
        const std::string path = dir.file(std::string(c.name) + ".mp3");
        // No info list is given, so no tag precedes the stream and frameModes can start at byte 0.
        // This test needs no external tool.
        save(path, format, tones(c.channels, 44100, 0.5), nullptr);
        const std::vector<int> modes = frameModes(readBytes(path));
        // Half a second at 44100 Hz is 22050 frames, about 19 Layer III frames of 1152, so more
        // than 10 means the walk went well past the first header.
        ASSERT_GT(modes.size(), 10u) << c.name;
        // The count of matching modes must equal the total, so a single frame in another mode
        // fails the case.
        EXPECT_EQ(std::count(modes.begin(), modes.end(), c.headerMode), static_cast<long>(modes.size())) << c.name;
    }
}

TEST(SavedMp3, VbrAndMonoStreamsKeepTheirLength)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    struct Case {
        const char* name;
        int rate;
        MpegFormat::ChannelMode mode;
        int bitRate;
        int maxBitRate;
        bool vbr;
        // Cases marked not exact expect ffmpeg to return more samples than were written.
        bool exact; // the frames are large enough for the information frame
    } cases[] = {
        { "vbr_stereo", 44100, MpegFormat::ChannelMode::JointStereo, 32000, 320000, true, true },
        { "mono_22050", 22050, MpegFormat::ChannelMode::Mono, 64000, 64000, false, true },
        { "mpeg25_11025", 11025, MpegFormat::ChannelMode::Stereo, 32000, 32000, false, true },
        // 130-byte frames: without the encoder's delay and padding, the
        // sound keeps them, in ffmpeg's decode as in ours.
        { "small_frames", 22050, MpegFormat::ChannelMode::Mono, 40000, 40000, false, false },
    };
    TempDir dir;
    for (const Case& c : cases) {
        MpegFormat format;
        format.rate = c.rate;
        format.mode = c.mode;
        format.bitRate = c.bitRate;
        format.maxBitRate = c.maxBitRate;
        format.vbrQuality = 4;
        if (c.vbr)
            format.flags |= MpegFormat::Vbr;
        std::string path = dir.file(std::string(c.name) + ".mp3");
        std::vector<float> source = tones(format.Channels(), c.rate, 1.7);
        save(path, format, source, nullptr);
        std::vector<uint8_t> bytes = readBytes(path);
        // No information: the stream starts the file.
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], 0xFF) << c.name;
        // The top three bits of the second byte complete the 11-bit frame sync, so byte 0 is
        // already audio and not a tag.
        EXPECT_EQ(bytes[1] & 0xE0, 0xE0) << c.name;
        size_t decodedSize = ffmpegDecode(path).size();
        if (c.exact)
            EXPECT_EQ(decodedSize, source.size()) << c.name;
        else
            EXPECT_GT(decodedSize, source.size()) << c.name;

        Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
        ASSERT_TRUE(reader) << c.name;
        ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0) << c.name;
        Referencer<Oap::Format> opened(reader->CurrentFormat());
        EXPECT_EQ(opened->Rate(), c.rate) << c.name;
        EXPECT_EQ(opened->Channels(), format.Channels()) << c.name;
        EXPECT_EQ(static_cast<MpegFormat*>(opened.get())->vbr(), c.vbr) << c.name;
        // Our reader's length must match ffmpeg's, including the extra samples kept by the
        // small_frames case.
        EXPECT_EQ(readAll(*reader, format.Channels(), 8192).size(), decodedSize) << c.name;
    }
}

TEST(FfmpegTaggedMp3, ALargeVersion4TagWithCoverOpens)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    TempDir dir;
    std::string cover = dir.file("cover.png");
    std::string path = dir.file("tagged.mp3");
    // Random pixels compress poorly, so the PNG adds real bulk to the tag alongside the
    // 40000-character comment.
    runCommand("ffmpeg -v error -f lavfi -i 'nullsrc=s=128x128,geq=random(1)*255:128:128' -frames:v 1 '" + cover + "'");
    std::string comment(40000, 'c');
    runCommand("ffmpeg -v error -f lavfi -i 'sine=f=440:d=1' -i '" + cover
        + "' -map 0 -map 1 -c:v copy -disposition:v attached_pic -ar 44100 -b:a 128k -id3v2_version 4 "
          "-metadata title='Большой тег' -metadata comment='"
        + comment + "' '" + path + "'");
    std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_GE(bytes.size(), 10u);
    // The fourth byte of an ID3v2 header is its major version, which here must be 4.
    ASSERT_EQ(bytes[3], 4);
    // Larger than the scan window, so only skipping the tag finds frames.
    ASSERT_GT(id3v2TagSize(bytes.data(), bytes.size()), 40000);

    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    InfoTable info;
    file->Attach(nullptr, &info, nullptr);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    EXPECT_STREQ(info.Get(InfoItem::Title), "Большой тег");
    // The sine source is mono and no -ac is given, so the stream is read as one channel.
    EXPECT_EQ(readAll(*file, 1, 8192).size(), ffmpegDecode(path).size());
}

TEST(Mp3Id3v1, TrackByteGivesTheTrack)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    TempDir dir;
    std::string path = dir.file("v1.mp3");
    // The file is written with neither tag, so the only tag is the ID3v1 block appended below.
    runCommand("ffmpeg -v error -f lavfi -i 'sine=f=440:d=1' -ar 44100 -b:a 128k -id3v2_version 0 -write_id3v1 0 '"
        + path + "'");
    std::vector<uint8_t> bytes = readBytes(path);
    std::vector<uint8_t> v1(128, 0);
    // "TAG" marks an ID3v1 block, and the title follows at offset 3.
    std::memcpy(v1.data(), "TAGOld title", 12);
    // A zero at 125 followed by a nonzero byte at 126 makes 126 the track number.
    v1[125] = 0;
    v1[126] = 7;
    // Genre byte 0 is Blues in the ID3v1 genre list.
    v1[127] = 0;
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    writeBytes(path, bytes);

    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    InfoTable info;
    file->Attach(nullptr, &info, nullptr);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    EXPECT_STREQ(info.Get(InfoItem::TrackNumber), "7");
    EXPECT_STREQ(info.Get(InfoItem::Title), "Old title");
    EXPECT_STREQ(info.Get(InfoItem::Genre), "Blues");
    // The tag is not decoded as sound.
    EXPECT_EQ(readAll(*file, 1, 8192).size(), ffmpegDecode(path).size());
}

} // namespace
