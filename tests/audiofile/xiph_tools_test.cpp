// FLAC, Ogg Vorbis and Opus saves checked by the reference tools and
// ffmpeg; files those tools made and tagged, opened by us.
#include "audiofile/audio_base.h"
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/xiph_format.h"
#include "base/referencer.h"
#include "support/aligned_snr.h"
#include "support/required_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One ffprobe field ("stream=sample_rate", "format_tags=title").
std::string probe(const std::string& path, const std::string& entry)
{
    // Asks ffprobe for the value of one entry of the first audio stream only, with no section
    // wrappers and no key names, so the output is the bare value.
    std::string out = runText("ffprobe -v error -select_streams a:0 -show_entries " + entry
        + " -of default=noprint_wrappers=1:nokey=1 '" + path + "'");
    // Strips the trailing newline or carriage return the tool prints, so the result compares equal
    // to a plain string such as "44100".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::vector<float> ffmpegDecode(const std::string& path)
{
    // Has ffmpeg decode the whole file to raw 32-bit little-endian floats on standard output, then
    // turns those bytes into floats to compare with what was saved.
    return asFloats(runCommand("ffmpeg -v error -i '" + path + "' -f f32le -"));
}

// Music-like material: a chord with overtones under a slow swell, and a
// little noise, different in each channel.
std::vector<float> music(int channels, int rate, double seconds)
{
    // The frame count truncates: 44100 Hz for 4.0 seconds gives 176400 frames. Samples are
    // interleaved, so frame i of channel c sits at i * channels + c.
    auto frames = static_cast<size_t>(rate * seconds);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    // A linear congruential generator with a fixed seed gives the same material on every run,
    // which keeps the SNR thresholds repeatable.
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        // The swell moves between 0.2 and 1.0 at 0.5 Hz, one full cycle every 2 seconds.
        double swell = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.5 * t);
        for (int c = 0; c < channels; ++c) {
            double value = 0;
            // Three fundamentals with four overtones each, at amplitude 0.06/overtone. The peak is
            // at most 0.18 * (1 + 1/2 + 1/3 + 1/4) = 0.375 before the swell, so with the noise the
            // value stays well inside [-1, 1].
            for (double tone : { 220.0, 277.2, 329.6 })
                for (int overtone = 1; overtone <= 4; ++overtone)
                    value += 0.06 / overtone * std::sin(2 * std::numbers::pi * tone * overtone * (1 + 0.002 * c) * t);
            // The generator advances once per sample of each channel, so every channel gets its
            // own noise.
            noise = noise * 1664525u + 1013904223u;
            // noise >> 8 keeps 24 bits; dividing by 2^24 lands in [0, 1), and after subtracting
            // 0.5 and scaling by 0.01 the noise spans about ±0.005.
            value = value * swell + 0.01 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5);
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(value);
        }
    }
    return samples;
}


// Saves in the order real saving uses: attach the tags, announce the data length, Create, Write in
// blocks, then Finish. An ASSERT here returns only from this helper, so the calling test carries
// on after a failure.
void save(const std::string& path, XiphFormat& format, const std::vector<float>& samples, Oap::InfoList* info)
{
    // The type is picked by the format's type name, not by a path.
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile(format.TypeName()));
    ASSERT_TRUE(writer);
    writer->Attach(nullptr, info, nullptr);
    // As saving does: the length to come lets FLAC lay out its seek table.
    auto* own = dynamic_cast<AudioBase*>(writer.get());
    ASSERT_TRUE(own);
    own->expectDataBytes(static_cast<int64_t>(samples.size() / static_cast<size_t>(format.Channels()))
        * format.BitRate() / format.Rate() / 8);
    ASSERT_EQ(writer->Create(path.c_str(), &format), 0);
    const int channels = format.Channels();
    // done counts samples, not frames. Each call writes at most 8192 frames, and the last call
    // writes what remains.
    for (size_t done = 0; done < samples.size();) {
        int frames = static_cast<int>(std::min<size_t>(8192, (samples.size() - done) / channels));
        ASSERT_EQ(writer->Write(samples.data() + done, frames), 0);
        done += static_cast<size_t>(frames) * channels;
    }
    ASSERT_EQ(writer->Finish(), 0);
}

// A file of ours opened and read whole by the type that recognises it.
std::vector<float> openAndRead(const std::string& path, int channels, Oap::InfoList* info = nullptr)
{
    // Given a path, the factory picks the type that recognises the file. If none does, the helper
    // returns an empty vector; it uses EXPECT so the caller's own comparison fails instead of
    // crashing.
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    EXPECT_TRUE(file) << path;
    if (!file)
        return {};
    // Attach comes before Open so that tags read during Open land in info.
    file->Attach(nullptr, info, nullptr);
    EXPECT_EQ(file->Open(path.c_str(), nullptr), 0) << path;
    return readAll(*file, channels, 4096);
}

// Every item the tags carry, with text no encoding mangles silently.
InfoTable everyTag()
{
    // Each value probes one hazard. The title is non-ASCII text, and the artist holds '=', the
    // character that splits names from values in Xiph comments.
    InfoTable info;
    info.Set(InfoItem::Title, "Песня о море");
    info.Set(InfoItem::Artist, "Artist = Name");
    info.Set(InfoItem::Album, "Album");
    info.Set(InfoItem::Date, "2024");
    info.Set(InfoItem::Genre, "Folk");
    info.Set(InfoItem::Description, "A comment");
    info.Set(InfoItem::TrackNumber, "7");
    info.Set(InfoItem::Copyright, "(c) Someone");
    info.Set(InfoItem::Tool, "Ostrevan");
    return info;
}

// Pairs the key ffprobe reports with the item whose text it should equal; Tool is reported as
// "encoder".
struct TagExpected {
    const char* ffprobeKey;
    int item;
};
constexpr TagExpected probedTags[] = { { "title", InfoItem::Title }, { "artist", InfoItem::Artist },
    { "album", InfoItem::Album }, { "date", InfoItem::Date }, { "genre", InfoItem::Genre },
    { "comment", InfoItem::Description }, { "track", InfoItem::TrackNumber },
    { "copyright", InfoItem::Copyright }, { "encoder", InfoItem::Tool } };

// ---- FLAC

struct FlacCase {
    const char* name;
    int bits;
    int channels;
    int rate;
    int level;
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const FlacCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedFlac : public testing::TestWithParam<FlacCase> { };

// The source is a sox-made WAVE read by our own WAVE type, as a user's file
// would be; flac decodes our save to the very integers sox wrote.
TEST_P(SavedFlac, DecodesBitExactlyWithFlac)
{
    // SKIP_WITHOUT skips the test when a needed tool is not installed.
    SKIP_WITHOUT(requireTool("sox"));
    SKIP_WITHOUT(requireTool("flac"));
    const FlacCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file("source.wav");
    // sox writes 3 seconds of pink noise at volume 0.7 with the case's bit depth, rate and channel
    // count.
    runCommand("sox -n -b " + std::to_string(c.bits) + " -r " + std::to_string(c.rate) + " -c "
        + std::to_string(c.channels) + " '" + source
        + "' synth 3 pinknoise vol 0.7 2>/dev/null");
    std::vector<float> samples = openAndRead(source, c.channels);
    // For example, 3 s at 44100 Hz in stereo is 264600 samples.
    ASSERT_EQ(samples.size(), static_cast<size_t>(3 * c.rate * c.channels));

    XiphFormat format(XiphCodec::Flac);
    format.bits = c.bits;
    // For FLAC, setting holds the compression level.
    format.setting = c.level;
    ASSERT_EQ(format.SetChannels(c.channels), 0);
    ASSERT_EQ(format.SetRate(c.rate), 0);
    const std::string saved = dir.file("saved.flac");
    save(saved, format, samples, nullptr);

    // flac's test mode decodes the saved file without writing any output.
    runCommand("flac -s -t '" + saved + "'");
    const std::string decoded = dir.file("decoded.wav");
    runCommand("flac -s -d -o '" + decoded + "' '" + saved + "'");
    // Both WAVE files become raw signed integers at the case's depth and are compared byte for
    // byte, so differences in their headers do not count.
    const std::string raw = " -t raw -e signed -b " + std::to_string(c.bits) + " -";
    EXPECT_TRUE(runCommand("sox '" + decoded + "'" + raw) == runCommand("sox '" + source + "'" + raw));
    EXPECT_EQ(probe(saved, "stream=bits_per_raw_sample"), std::to_string(c.bits));
    EXPECT_EQ(probe(saved, "stream=sample_rate"), std::to_string(c.rate));
    EXPECT_EQ(probe(saved, "stream=channels"), std::to_string(c.channels));
    // Our reader gives the samples back as the WAVE type gave them.
    EXPECT_TRUE(openAndRead(saved, c.channels) == samples);
}

// The case names become the test names.
INSTANTIATE_TEST_SUITE_P(Layouts, SavedFlac,
    testing::Values(FlacCase { "stereo_16_44100_level5", 16, 2, 44100, 5 },
        FlacCase { "stereo_24_96000_level8", 24, 2, 96000, 8 }, FlacCase { "mono_16_22050_level0", 16, 1, 22050, 0 },
        FlacCase { "mono_24_48000_level3", 24, 1, 48000, 3 }, FlacCase { "stereo_8_8000_level5", 8, 2, 8000, 5 },
        // Not a rate the frame header can name: kept in the stream info.
        FlacCase { "stereo_16_37800", 16, 2, 37800, 5 }),
    [](const testing::TestParamInfo<FlacCase>& info) { return std::string(info.param.name); });

TEST(SavedFlacTags, FfprobeShowsEveryTagAndWeReadThemBack)
{
    SKIP_WITHOUT(requireTool("ffprobe"));
    SKIP_WITHOUT(requireTool("metaflac"));
    TempDir dir;
    const std::string path = dir.file("tagged.flac");
    XiphFormat format(XiphCodec::Flac);
    ASSERT_EQ(format.SetRate(44100), 0);
    InfoTable info = everyTag();
    // One second of stereo music at 44100 Hz with every tag.
    save(path, format, music(2, 44100, 1.0), &info);
    for (const TagExpected& tag : probedTags)
        EXPECT_EQ(probe(path, std::string("format_tags=") + tag.ffprobeKey), info.Get(tag.item)) << tag.ffprobeKey;
    // A seek table and room for more tags, as the flac program leaves.
    const std::string blocks = runText("metaflac --list '" + path + "'");
    EXPECT_NE(blocks.find("type: 3 (SEEKTABLE)"), std::string::npos) << blocks;
    EXPECT_NE(blocks.find("type: 1 (PADDING)"), std::string::npos) << blocks;

    InfoTable back;
    openAndRead(path, 2, &back);
    // Compares every item, including any that everyTag leaves unset, so nothing is lost or
    // invented on the way back.
    for (int item = 0; item < Oap::infoItemCount; ++item)
        EXPECT_STREQ(back.Get(item), info.Get(item)) << item;
}

TEST(ToolMadeFlac, OpensInPlaceWithTheTagsMetaflacSet)
{
    SKIP_WITHOUT(requireTool("sox"));
    SKIP_WITHOUT(requireTool("flac"));
    SKIP_WITHOUT(requireTool("metaflac"));
    TempDir dir;
    const std::string source = dir.file("source.wav");
    const std::string path = dir.file("made.flac");
    // 40 seconds, long enough for seeks far into the stream.
    runCommand("sox -n -b 16 -r 44100 -c 2 '" + source + "' synth 40 pinknoise vol 0.5 2>/dev/null");
    runCommand("flac -s -5 -o '" + path + "' '" + source + "'");
    // Tag names in mixed case, such as "artist" and "Genre", check that names match without regard
    // to case.
    runCommand("metaflac --set-tag='TITLE=Ночь' --set-tag=artist=Someone --set-tag=TRACKNUMBER=3 "
               "--set-tag=DESCRIPTION=Notes --set-tag=Genre=Ambient '"
        + path + "'");

    InfoTable info;
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->Name(), "FLAC");
    file->Attach(nullptr, &info, nullptr);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    EXPECT_STREQ(info.Get(InfoItem::Title), "Ночь");
    EXPECT_STREQ(info.Get(InfoItem::Artist), "Someone");
    EXPECT_STREQ(info.Get(InfoItem::TrackNumber), "3");
    EXPECT_STREQ(info.Get(InfoItem::Description), "Notes");
    EXPECT_STREQ(info.Get(InfoItem::Genre), "Ambient");

    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_STREQ(format->Description(), "FLAC 16 bit, 44100 Hz, stereo");
    // A clear DecodeWhole flag means frames are decoded from the file as they are needed, not all
    // up front.
    EXPECT_EQ(format->Flags() & Oap::DecodeWhole, 0) << "read in place";
    // Length is in frames: 40 * 44100 = 1764000.
    EXPECT_EQ(file->Length(), 40 * 44100);

    // Pieces deep inside, reached by seeking, hold what a whole decode by
    // the WAVE reader gives for the same place.
    std::vector<float> whole = openAndRead(source, 2);
    std::vector<float> piece(2 * 3000);
    // The positions are out of order, so seeks go both backward and forward. 39 * 44100 + 100 =
    // 1720000, and the last piece starts at 1764000 - 3000 = 1761000 and ends exactly at the end.
    for (int64_t at : { int64_t { 1234567 }, int64_t { 39 * 44100 + 100 }, int64_t { 4096 }, int64_t { 0 },
             int64_t { 40 * 44100 - 3000 } }) {
        ASSERT_EQ(file->Seek(at), 0) << at;
        ASSERT_EQ(file->Read(piece.data(), 3000), 3000) << at;
        // whole is interleaved stereo, so frame at starts at index at * 2.
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + at * 2)) << at;
    }
    // The last piece ended at the final frame, so another Read yields no frames.
    EXPECT_EQ(file->Read(piece.data(), 3000), 0) << "at the end";

    // A store read in place seeks before every read, mostly to where the
    // last one stopped, and now and then a little ahead.
    std::vector<float> block(2 * 1000);
    // Every seventh read skips 37 frames ahead. The 43 skips over 300 reads of 1000 frames end at
    // 500000 + 300000 + 1591 = 801591, well inside the file.
    int64_t at = 500000;
    for (int i = 0; i < 300; ++i) {
        at += i % 7 == 3 ? 37 : 0;
        ASSERT_EQ(file->Seek(at), 0) << at;
        ASSERT_EQ(file->Read(block.data(), 1000), 1000) << at;
        ASSERT_TRUE(std::equal(block.begin(), block.end(), whole.begin() + at * 2)) << at;
        at += 1000;
    }
}

// A stream written to a pipe has no length in its stream info: it is
// decoded whole, into a store that grows to what the frames hold.
TEST(ToolMadeFlac, AStreamOfUnknownLengthIsDecodedWhole)
{
    SKIP_WITHOUT(requireTool("sox"));
    SKIP_WITHOUT(requireTool("flac"));
    TempDir dir;
    const std::string source = dir.file("source.wav");
    const std::string path = dir.file("piped.flac");
    runCommand("sox -n -b 16 -r 8000 -c 1 '" + source + "' synth 2 sine 300 vol 0.5 2>/dev/null");
    runCommand("sox '" + source + "' -t raw - | flac -s --force-raw-format --endian=little --sign=signed "
               "--channels=1 --bps=16 --sample-rate=8000 -c - 2>/dev/null > '" + path + "'");
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    Referencer<Oap::Format> format(file->CurrentFormat());
    // Both flags must be set: the whole stream is decoded, and its length is known only after
    // decoding.
    EXPECT_EQ(format->Flags() & (Oap::DecodeWhole | Oap::InexactLength), Oap::DecodeWhole | Oap::InexactLength);
    // Reads in 1000-frame pieces and must match the sox source exactly.
    EXPECT_TRUE(readAll(*file, 1, 1000) == openAndRead(source, 1));
}

// Cues go in the cue sheet where their positions allow one track each;
// metaflac lists the tracks, and our reader gives the cues back.
TEST(SavedFlacCues, TheCueSheetHoldsTheCuesThatFit)
{
    SKIP_WITHOUT(requireTool("metaflac"));
    TempDir dir;
    const std::string path = dir.file("cued.flac");
    XiphFormat format(XiphCodec::Flac);
    ASSERT_EQ(format.SetRate(8000), 0);
    CueTable cues;
    // Of these six cues, only three can become tracks. The second cue at 0.5 shares a place with
    // the first, 2.0 s equals the 16000-frame length, and 9.0 lies beyond it.
    const Oap::CuePoint written[] = { { 0.0, "Start", "" }, { 0.5, "Intro", "First words" },
        { 0.5, "Same place", "" }, { 1.25, "Verse", "" }, { 2.0, "At the end", "" }, { 9.0, "Beyond", "" } };
    for (const Oap::CuePoint& cue : written)
        cues.Add(&cue);
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("FLAC"));
    writer->Attach(&cues, nullptr, nullptr);
    auto* own = dynamic_cast<AudioBase*>(writer.get());
    // 2 s * 8000 Hz * 2 channels * 2 bytes = 64000 bytes.
    own->expectDataBytes(2 * 8000 * 2 * 2);
    ASSERT_EQ(writer->Create(path.c_str(), &format), 0);
    const std::vector<float> samples = music(2, 8000, 2.0);
    // 16000 frames is the full 2 seconds of stereo material.
    ASSERT_EQ(writer->Write(samples.data(), 16000), 0);
    ASSERT_EQ(writer->Finish(), 0);

    const std::string sheet = runText("metaflac --export-cuesheet-to=- '" + path + "'");
    // Tracks 01 to 03 must be present and track 04 absent.
    EXPECT_NE(sheet.find("TRACK 01"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("TRACK 03"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("TRACK 04"), std::string::npos) << sheet;

    CueTable back;
    Referencer<Oap::AudioFile> reader(createBuiltinAudioFile(path.c_str()));
    reader->Attach(&back, nullptr, nullptr);
    ASSERT_EQ(reader->Open(path.c_str(), nullptr), 0);
    const Oap::CuePoint expected[] = { { 0.0, "Start", "" }, { 0.5, "Intro", "First words" }, { 1.25, "Verse", "" } };
    // Only the three cues that fit come back, each with its name and text.
    ASSERT_EQ(back.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(back.Get(i)->position, expected[i].position) << i;
        EXPECT_STREQ(back.Get(i)->name, expected[i].name) << i;
        EXPECT_STREQ(back.Get(i)->text, expected[i].text) << i;
    }
}

TEST(ToolMadeFlac, ACueSheetMetaflacImportedGivesNumberedCues)
{
    SKIP_WITHOUT(requireTool("sox"));
    SKIP_WITHOUT(requireTool("flac"));
    SKIP_WITHOUT(requireTool("metaflac"));
    TempDir dir;
    const std::string source = dir.file("cd.wav");
    const std::string path = dir.file("cd.flac");
    const std::string sheet = dir.file("cd.cue");
    runCommand("sox -n -b 16 -r 44100 -c 2 '" + source + "' synth 10 sine 440 vol 0.3 2>/dev/null");
    runCommand("flac -s -o '" + path + "' '" + source + "'");
    // Cue sheet times are mm:ss:ff with 75 frames per second. Track 3 at 00:07:30 is 7 + 30/75 =
    // 7.4 s, and track 2's INDEX 00 at 3 s gives way to its INDEX 01 at 4 s.
    const std::string text = "FILE \"cd.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n    INDEX 00 00:03:00\n    INDEX 01 00:04:00\n"
                             "  TRACK 03 AUDIO\n    INDEX 01 00:07:30\n";
    writeBytes(sheet, std::vector<uint8_t>(text.begin(), text.end()));
    runCommand("metaflac --import-cuesheet-from='" + sheet + "' '" + path + "'");

    CueTable cues;
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    file->Attach(&cues, nullptr, nullptr);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    ASSERT_EQ(cues.count, 3);
    const double positions[] = { 0.0, 4.0, 7.4 };
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cues.Get(i)->position, positions[i], 1e-9) << i;
        // Each cue's name is its track number as text: "1", "2", "3".
        EXPECT_EQ(cues.Get(i)->name, std::to_string(i + 1)) << i;
    }
}

// ---- Ogg Vorbis and Opus

struct LossyCase {
    const char* name;
    XiphCodec codec;
    int setting;
    int channels;
    int rate;
    const char* codecName; // as ffprobe names it
    // The lowest SNR the decoded sound may reach and still pass.
    double minimumSnr; // dB; the lowest settings keep less of the noise
};

void PrintTo(const LossyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedLossy : public testing::TestWithParam<LossyCase> { };

TEST_P(SavedLossy, DecodesNearTheSourceWithItsTags)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    SKIP_WITHOUT(requireTool("ffprobe"));
    const LossyCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("saved");
    XiphFormat format(c.codec);
    format.setting = c.setting;
    ASSERT_EQ(format.SetChannels(c.channels), 0);
    ASSERT_EQ(format.SetRate(c.rate), 0);
    // Four seconds of music at the case's channel count and rate.
    const std::vector<float> source = music(c.channels, c.rate, 4.0);
    InfoTable info = everyTag();
    save(path, format, source, &info);

    EXPECT_EQ(probe(path, "stream=codec_name"), c.codecName);
    EXPECT_EQ(probe(path, "stream=channels"), std::to_string(c.channels));
    EXPECT_EQ(probe(path, "stream=sample_rate"), std::to_string(c.rate));
    // Ogg keeps the comments with the stream.
    for (const TagExpected& tag : probedTags) {
        // For Ogg, the tags are probed with stream_tags, not format_tags.
        std::string shown = probe(path, std::string("stream_tags=") + tag.ffprobeKey);
        // libopusenc names itself as the encoder; ours follows as a second value.
        if (tag.item != InfoItem::Tool)
            EXPECT_EQ(shown, info.Get(tag.item)) << tag.ffprobeKey;
        else
            EXPECT_NE(shown.find("Ostrevan"), std::string::npos) << shown;
    }

    const std::vector<float> decoded = ffmpegDecode(path);
    // Frame counts are the sample counts divided by the channel count.
    const auto sourceFrames = static_cast<int64_t>(source.size()) / c.channels;
    const auto decodedFrames = static_cast<int64_t>(decoded.size()) / c.channels;
    // Both streams tell the decoder how much padding to cut.
    EXPECT_EQ(decodedFrames, sourceFrames);
    // Compares the source with ffmpeg's decode after aligning the two; it must beat the case's
    // threshold.
    EXPECT_GT(alignedSnr(source, decoded, c.channels, 1000), c.minimumSnr);
}

// For Vorbis the setting is the quality; for Opus it is the bitrate in kbps.
INSTANTIATE_TEST_SUITE_P(Codecs, SavedLossy,
    testing::Values(LossyCase { "vorbis_q5_stereo_44100", XiphCodec::Vorbis, 5, 2, 44100, "vorbis", 20 },
        LossyCase { "vorbis_q0_mono_22050", XiphCodec::Vorbis, 0, 1, 22050, "vorbis", 15 },
        LossyCase { "vorbis_q10_stereo_96000", XiphCodec::Vorbis, 10, 2, 96000, "vorbis", 30 },
        LossyCase { "opus_96_stereo", XiphCodec::Opus, 96, 2, 48000, "opus", 20 },
        LossyCase { "opus_32_mono", XiphCodec::Opus, 32, 1, 48000, "opus", 15 },
        LossyCase { "opus_510_stereo", XiphCodec::Opus, 510, 2, 48000, "opus", 30 }),
    [](const testing::TestParamInfo<LossyCase>& info) { return std::string(info.param.name); });

struct ToolTaggedCase {
    const char* name;
    const char* extension;
    const char* encode; // from IN (a WAVE) to OUT
    const char* tag; // tags OUT afterwards, or empty
};

void PrintTo(const ToolTaggedCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToolTagged : public testing::TestWithParam<ToolTaggedCase> { };

TEST_P(ToolTagged, ShowsItsTagsWhenOpened)
{
    const ToolTaggedCase& c = GetParam();
    SKIP_WITHOUT(requireTool("sox"));
    // Only the tools the case uses are required: opusenc for Opus, oggenc for Ogg Vorbis.
    SKIP_WITHOUT(requireTool(c.extension == std::string("opus") ? "opusenc" : "oggenc"));
    SKIP_WITHOUT(requireTool("vorbiscomment"));
    TempDir dir;
    const std::string source = dir.file("in.wav");
    const std::string path = dir.file(std::string("out.") + c.extension);
    runCommand("sox -n -b 16 -r 48000 -c 2 '" + source + "' synth 1 sine 440 vol 0.5 2>/dev/null");
    // Replaces each IN with the quoted WAVE path and each OUT with the quoted output path.
    auto expand = [&](std::string command) {
        for (size_t at; (at = command.find("IN")) != std::string::npos;)
            command.replace(at, 2, "'" + source + "'");
        for (size_t at; (at = command.find("OUT")) != std::string::npos;)
            command.replace(at, 3, "'" + path + "'");
        return command;
    };
    runCommand(expand(c.encode));
    // An empty tag command means the encoder has already written the tags.
    if (*c.tag)
        runCommand(expand(c.tag));
    InfoTable info;
    std::vector<float> samples = openAndRead(path, 2, &info);
    // 1 s at 48000 Hz in stereo is 96000 samples; requiring more than 94000 allows for a little
    // trimming by the encoder.
    EXPECT_GT(samples.size(), 2u * 47000);
    EXPECT_STREQ(info.Get(InfoItem::Title), "Ночь");
    EXPECT_STREQ(info.Get(InfoItem::Artist), "Someone");
    EXPECT_STREQ(info.Get(InfoItem::Album), "Album");
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolTagged,
    testing::Values(ToolTaggedCase { "oggenc_then_vorbiscomment", "ogg", "oggenc -Q -q 5 -o OUT IN",
                        "vorbiscomment -w -t 'TITLE=Ночь' -t 'ARTIST=Someone' -t 'ALBUM=Album' OUT" },
        ToolTaggedCase { "opusenc_tags", "opus",
            "opusenc --quiet --bitrate 96 --title 'Ночь' --artist Someone --album Album IN OUT", "" }),
    [](const testing::TestParamInfo<ToolTaggedCase>& info) { return std::string(info.param.name); });

// ---- Settings

TEST(XiphFormatSettings, CommandLineOptionsTakeOnlyTheirTypesNameAndRange)
{
    struct Case {
        XiphCodec codec;
        const char* option;
        bool taken;
        int setting;
    } cases[] = {
        { XiphCodec::Flac, "level=8", true, 8 },
        { XiphCodec::Flac, "level=0", true, 0 },
        { XiphCodec::Flac, "level=9", false, XiphFormat::defaultFlacLevel },
        { XiphCodec::Flac, "level=", false, XiphFormat::defaultFlacLevel },
        { XiphCodec::Flac, "level=5x", false, XiphFormat::defaultFlacLevel },
        { XiphCodec::Flac, "quality=3", false, XiphFormat::defaultFlacLevel },
        { XiphCodec::Vorbis, "quality=-1", true, -1 },
        { XiphCodec::Vorbis, "quality=10", true, 10 },
        { XiphCodec::Vorbis, "quality=11", false, XiphFormat::defaultVorbisQuality },
        { XiphCodec::Opus, "bitrate=6", true, 6 },
        { XiphCodec::Opus, "bitrate=510", true, 510 },
        { XiphCodec::Opus, "bitrate=5", false, XiphFormat::defaultOpusKbps },
        { XiphCodec::Opus, "level=5", false, XiphFormat::defaultOpusKbps },
    };
    // An option is taken only when it names the codec's own setting (level for FLAC, quality for
    // Vorbis, bitrate for Opus) and is in range. A rejected option leaves the setting at the
    // codec's default.
    for (const Case& c : cases) {
        XiphFormat format(c.codec);
        EXPECT_EQ(format.setOption(c.option), c.taken) << c.option;
        EXPECT_EQ(format.setting, c.setting) << c.option;
    }
}

TEST(XiphFormatSettings, OpusIsAlways48000AndTheOthersTakeTheSoundsRate)
{
    XiphFormat opus(XiphCodec::Opus);
    EXPECT_EQ(opus.Rate(), 48000);
    EXPECT_EQ(opus.Flags() & Oap::AnyRate, 0);
    // Opus rejects any rate other than 48000 with a nonzero result and accepts 48000.
    EXPECT_EQ(opus.SetRate(44100), 18);
    EXPECT_EQ(opus.SetRate(48000), 0);
    // FLAC and Vorbis allow any rate and keep the one set.
    for (XiphCodec codec : { XiphCodec::Flac, XiphCodec::Vorbis }) {
        XiphFormat format(codec);
        EXPECT_NE(format.Flags() & Oap::AnyRate, 0);
        EXPECT_EQ(format.SetRate(44100), 0);
        EXPECT_EQ(format.Rate(), 44100);
    }
}

} // namespace
