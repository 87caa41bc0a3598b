// The system decoders against ffmpeg's own decode of files ffmpeg made:
// lossless files sample for sample, lossy ones to 90 dB; a 5.1 file mixed
// down to stereo; and containers that name other files or addresses, which
// must open nothing but themselves.
#include "audiofile/audio_manager.h"
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/host_open.h"
#include "audiofile/media_file.h"
#include "base/errors.h"
#include "base/referencer.h"
#include "support/required_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <libavformat/version_major.h>
#include <thread>
#include <unistd.h>

namespace {

// A second of a stereo sound with different tones left and right.
std::string makeSource(const TempDir& dir)
{
    // One second at 44100 Hz, so 44100 stereo frames, which the seek test below relies on when it
    // computes 44100 - frame.
    std::string path = dir.file("source.wav");
    runCommand("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:duration=1' -f lavfi -i "
               "'sine=frequency=660:duration=1' -filter_complex '[0][1]amerge=inputs=2' -ac 2 -ar 44100 '"
        + path + "'");
    return path;
}

// ffmpeg's samples of a file; more than two channels mixed down to stereo.
std::vector<float> ffmpegDecode(const std::string& path, int channels = 2)
{
    // Writes raw 32-bit little-endian floats to stdout. `-ac 2` is added only for files wider than
    // stereo, matching the two channels our decoders deliver.
    return asFloats(runCommand("ffmpeg -v error -i '" + path + "' " + (channels > 2 ? "-ac 2 " : "") + "-f f32le -"));
}

// Signal energy over the energy of the difference, in dB. Identical samples give 999 instead of a
// division by zero. `ours` must be at least as long as `reference`; callers assert equal sizes
// first.
double snrDecibels(const std::vector<float>& reference, const std::vector<float>& ours)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += double { reference[i] } * reference[i];
        double difference = double { reference[i] } - ours[i];
        noise += difference * difference;
    }
    return noise == 0 ? 999 : 10 * std::log10(signal / noise);
}

Referencer<Oap::AudioFile> openProbed(const std::string& path)
{
    // The probe gives null when no built-in type claims the path. Open is then skipped and the
    // empty holder is returned, for the caller's ASSERT_TRUE to catch.
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
    if (file)
        EXPECT_EQ(file->Open(path.c_str(), nullptr), 0) << path;
    return file;
}

// Answers yes to every question, which lets the module's configure step run without a person.
class ConfigureAnswer final : public Oap::Asker {
public:
    int Ask(const char*, int, int) override { return Oap::AnswerYes; }
};

} // namespace

TEST(SystemDecoders, FilesFfmpegMadeDecodeAsFfmpegDecodesThem)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    struct Case {
        const char* name;
        const char* options; // for ffmpeg making the file from the source
        int channels; // of the file; we deliver at most two
        bool lossless;
    };
    const Case cases[] = {
        // FLAC of one or two channels is our own type's; a wider one the system's.
        { "surround.flac", "-af 'pan=5.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1'", 6, true },
        { "song.m4a", "-c:a aac -b:a 192k", 2, false },
        { "song.ogg", "-c:a libvorbis", 2, false },
        { "song.opus", "-c:a libopus", 2, false },
        { "song.mp2", "-c:a mp2", 2, false },
        { "song.ac3", "-c:a ac3", 2, false },
        { "surround.ac3", "-c:a ac3 -af 'pan=5.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1'", 6, false },
        { "mono.wv", "-ac 1", 1, true },
        { "film.mkv", "-f lavfi -i 'testsrc=duration=1:size=64x48' -map 1:v -map 0:a -c:v mpeg4 -c:a flac", 2, true },
    };
    TempDir dir;
    const std::string source = makeSource(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        runCommand("ffmpeg -v error -y -i '" + source + "' " + c.options + " '" + path + "'");
        Referencer<Oap::AudioFile> file = openProbed(path);
        ASSERT_TRUE(file);
        ASSERT_STREQ(file->Name(), "System");
        Referencer<Oap::Format> format(file->CurrentFormat());
        // A 6-channel file is delivered as 2 channels, and a mono file as 1.
        const int channels = std::min(c.channels, 2);
        EXPECT_EQ(format->Channels(), channels);
        EXPECT_EQ(format->Flags(), Oap::DecodeWhole | Oap::InexactLength);
        EXPECT_STREQ(format->TypeName(), "System");
        // Read in blocks of 4096 frames, then compared with ffmpeg's decode, which must have the
        // same number of samples.
        std::vector<float> ours = readAll(*file, channels, 4096);
        std::vector<float> reference = ffmpegDecode(path, c.channels);
        ASSERT_EQ(ours.size(), reference.size());
        // Length is in frames, so it is multiplied by the channel count. It need only reach 97% of
        // the real sample count, because the format reports an inexact length.
        EXPECT_GE(static_cast<double>(file->Length()) * channels, 0.97 * static_cast<double>(reference.size()))
            << "the length estimate";
        // Lossless files, including the downmixed 5.1 FLAC, must match within 1e-6. Lossy files
        // must keep the difference 90 dB below the signal.
        if (c.lossless) {
            for (size_t i = 0; i < ours.size(); ++i)
                ASSERT_NEAR(ours[i], reference[i], 1e-6) << i;
        } else {
            EXPECT_GE(snrDecibels(reference, ours), 90.0);
        }
    }
}

TEST(SystemDecoders, ReadsInPiecesAndSeeksToExactFrames)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    TempDir dir;
    const std::string path = dir.file("song.wv");
    runCommand("ffmpeg -v error -y -i '" + makeSource(dir) + "' '" + path + "'");
    const std::vector<float> reference = ffmpegDecode(path);
    Referencer<Oap::AudioFile> file = openProbed(path);
    ASSERT_TRUE(file);
    // Room for 2000 stereo frames, which is 4000 floats.
    std::vector<float> piece(2000 * 2);
    ASSERT_EQ(file->Read(piece.data(), 1000), 1000);
    EXPECT_EQ(std::vector<float>(piece.begin(), piece.begin() + 2000),
        std::vector<float>(reference.begin(), reference.begin() + 2000));
    // After 1000 frames, the next single frame starts at sample 2000 of the reference.
    ASSERT_EQ(file->Read(piece.data(), 1), 1) << "the next read continues where the last one stopped";
    EXPECT_EQ(piece[0], reference[2000]);
    // Seeks forward, back and near the end. At 44000 only 44100 - 44000 = 100 frames remain, so
    // that read returns 100.
    for (int64_t frame : { int64_t { 30000 }, int64_t { 5 }, int64_t { 44000 } }) {
        ASSERT_EQ(file->Seek(frame), 0);
        int got = file->Read(piece.data(), 2000);
        ASSERT_EQ(got, std::min<int>(2000, static_cast<int>(44100 - frame))) << frame;
        for (int i = 0; i < got * 2; ++i)
            ASSERT_EQ(piece[static_cast<size_t>(i)], reference[static_cast<size_t>(frame * 2 + i)]) << frame;
    }
    // The last seek read up to the end of the file, so any further read gives 0.
    EXPECT_EQ(file->Read(piece.data(), 10), 0);
}

TEST(SystemDecoders, WritingAndUseWhileClosedAreRefused)
{
    // A MediaFile never opened: Read returns a negative error, while Seek returns the error as a
    // positive code. The writing operations are unsupported, and a missing file or a folder cannot
    // be opened.
    MediaFile file;
    float sample = 0;
    EXPECT_EQ(file.Read(&sample, 1), -Oerr::InterfaceNotAvailable);
    EXPECT_EQ(file.Seek(1), Oerr::InterfaceNotAvailable);
    EXPECT_EQ(file.Create("/tmp/never.m4a", nullptr), Oerr::InterfaceNotSupported);
    EXPECT_EQ(file.Write(&sample, 1), Oerr::InterfaceNotSupported);
    EXPECT_EQ(file.Finish(), Oerr::InterfaceNotSupported);
    EXPECT_EQ(file.Formats(), nullptr);
    EXPECT_EQ(file.Open("/tmp/does-not-exist-ostrevan.m4a", nullptr), Oerr::CannotOpen);
    EXPECT_EQ(file.Open("/tmp", nullptr), Oerr::CannotOpen) << "a folder";
}

TEST(SystemDecoders, WhatTheProbeLeavesAlone)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    TempDir dir;
    const std::string source = makeSource(dir);
    const std::string lossless = dir.file("song.wv");
    runCommand("ffmpeg -v error -y -i '" + source + "' '" + lossless + "'");
    const std::vector<uint8_t> losslessBytes = readBytes(lossless);

    // The editor's own temporary files are never trial-opened.
    const std::string tmp = dir.file("song.tmp");
    // The same bytes as the lossless file, but a .tmp name, still give null.
    writeBytes(tmp, losslessBytes);
    EXPECT_EQ(createBuiltinAudioFile(tmp.c_str()), nullptr);
    // Text is no sound.
    const std::string text = dir.file("notes.dat");
    const std::string words = "Just some words, no sound at all.\n";
    writeBytes(text, std::vector<uint8_t>(words.begin(), words.end()));
    EXPECT_EQ(createBuiltinAudioFile(text.c_str()), nullptr);

    // Switched off for the session, the system decoders take nothing.
    BuiltinFileModule module;
    // With every question answered yes, each configure call switches systemDecodersAllowed: the
    // first turns it off, the second turns it on again.
    ConfigureAnswer yes;
    module.setConfigureAsker(&yes);
    module.configure();
    EXPECT_FALSE(module.choices().systemDecodersAllowed);
    // The module's choices are passed explicitly. The calls above without them use the default
    // choices.
    EXPECT_EQ(createBuiltinAudioFile(lossless.c_str(), module.choices()), nullptr);
    module.configure();
    EXPECT_TRUE(module.choices().systemDecodersAllowed);
    Referencer<Oap::AudioFile> back(createBuiltinAudioFile(lossless.c_str(), module.choices()));
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->Name(), "System");
}

// Two engines in one process, one with the system decoders switched off:
// each probes with its own choice, also from a worker thread (as a batch
// run opens its files), while the other switches.
TEST(SystemDecoders, EachEngineProbesWithItsOwnChoice)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    TempDir dir;
    const std::string lossless = dir.file("song.wv");
    runCommand("ffmpeg -v error -y -i '" + makeSource(dir) + "' '" + lossless + "'");
    // Both engines start the same; only `refusing` switches the system decoders off.
    AudioManager allowing("");
    AudioManager refusing("");
    refusing.builtin().setSystemDecodersAllowed(false);

    struct Row {
        const char* name;
        AudioManager& engine;
        bool opens;
    };
    for (Row row : { Row { "allowing", allowing, true }, Row { "refusing", refusing, false } }) {
        bool opened = false;
        // The open runs on a worker thread. It is joined before `opened` is read, so the check
        // sees the thread's result.
        std::thread worker([&] {
            OpenRequest request;
            request.path = lossless;
            request.quiet = true;
            try {
                opened = openAudioFile(row.engine.modules(), request).get() != nullptr;
            } catch (const Oerr::Exception&) {
                opened = false; // no type claims it
            }
        });
        worker.join();
        EXPECT_EQ(opened, row.opens) << row.name;
    }
    // The choice belongs to each engine, so switching `refusing` off left `allowing` as it was.
    EXPECT_TRUE(allowing.builtin().choices().systemDecodersAllowed) << "the other engine's switch stays its own";
}

// A playlist or a concatenation opens nothing but itself: the file it
// names is not read, and a name that looks like a protocol is only a name.
TEST(SystemDecoders, ContainersNamingOtherFilesOpenNothingElse)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    TempDir dir;
    const std::string flac = dir.file("other.flac");
    runCommand("ffmpeg -v error -y -i '" + makeSource(dir) + "' '" + flac + "'");
    struct Case {
        const char* name;
        std::string content;
    };
    // Each container names other.flac, a valid sound beside it. Open must still fail, and the
    // probe must return null.
    const Case cases[] = {
        { "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nother.flac\n#EXT-X-ENDLIST\n" },
        { "absolute.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + flac + "\n#EXT-X-ENDLIST\n" },
        { "list.ffconcat", "ffconcat version 1.0\nfile other.flac\n" },
        { "list.m3u", "#EXTM3U\n#EXTINF:1,other\nother.flac\n" },
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        writeBytes(path, std::vector<uint8_t>(c.content.begin(), c.content.end()));
        MediaFile file;
        EXPECT_NE(file.Open(path.c_str(), nullptr), 0) << c.name;
        EXPECT_EQ(createBuiltinAudioFile(path.c_str()), nullptr) << c.name;
    }
    // A file whose name reads as two concatenated files is that one file.
    const std::string twice = "concat:other.flac|other.flac";
    // The file is literally named "concat:other.flac|other.flac" and holds the FLAC bytes. The
    // chdir lets its relative name resolve, and opening it must give one file's 44100 frames × 2
    // samples.
    writeBytes(dir.file(twice), readBytes(flac));
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    MediaFile file;
    ASSERT_EQ(file.Open(twice.c_str(), nullptr), 0);
    EXPECT_EQ(readAll(file, 2, 8192).size(), 44100u * 2);
    file.Close();
    // The working directory is shared by the rest of the process, so it moves to / before the
    // temporary folder is removed.
    ASSERT_EQ(::chdir("/"), 0);
}

// Opening a WAVE file loads none of the container and resampling libraries.
TEST(SystemDecoders, AWaveOpenLoadsNoContainerLibrary)
{
    SKIP_WITHOUT(requireTool("sox"));
    // Named after the major version the tests were built against. RTLD_NOLOAD returns non-null
    // only when the library is already loaded, and never loads it.
    const std::string library = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    if (::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD))
        GTEST_SKIP() << "another test of this process loaded it already";
    TempDir dir;
    const std::string wave = dir.file("plain.wav");
    // 0.1 s of a 440 Hz tone, 8 kHz mono 16-bit, written without dither.
    runCommand("sox -D -n -r 8000 -c 1 -b 16 '" + wave + "' synth 0.1 sine 440");
    Referencer<Oap::AudioFile> file = openProbed(wave);
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->Name(), "Wave");
    EXPECT_EQ(::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// Tags become the sound's information and chapters its cues, wherever the
// container keeps them.
TEST(SystemDecoders, TagsAndChaptersBecomeInformationAndCues)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    TempDir dir;
    const std::string source = makeSource(dir);
    const std::string chapters = dir.file("chapters.txt");
    // A metadata file with a Cyrillic title, an artist, and two chapters in milliseconds: 0 to 400
    // and 400 to 1000.
    const std::string text = ";FFMETADATA1\ntitle=Песня\nartist=Someone\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=400\ntitle=Intro\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=400\nEND=1000\ntitle=Rest\n";
    writeBytes(chapters, std::vector<uint8_t>(text.begin(), text.end()));
    struct Case {
        const char* name;
        bool chapters;
    };
    // Only the m4a and mka cases keep the chapters. The others are made with -map_chapters -1 and
    // must give no cues, while the tags must still arrive.
    const Case cases[]
        = { { "tagged.m4a", true }, { "tagged.ogg", false }, { "tagged.flac", false }, { "tagged.mka", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        runCommand("ffmpeg -v error -y -i '" + source + "' -i '" + chapters + "' -map 0:a -map_metadata 1 "
            + (c.chapters ? "-map_chapters 1 '" : "-map_chapters -1 '") + path + "'");
        CueTable cues;
        InfoTable info;
        MediaFile file;
        // The tables are attached before Open so Open fills them. They are detached at the end,
        // before these local tables go out of scope.
        file.Attach(&cues, &info, nullptr);
        ASSERT_EQ(file.Open(path.c_str(), nullptr), 0);
        EXPECT_STREQ(info.Get(InfoItem::Title), "Песня");
        EXPECT_STREQ(info.Get(InfoItem::Artist), "Someone");
        if (c.chapters) {
            ASSERT_EQ(cues.count, 2);
            EXPECT_STREQ(cues.Get(0)->name, "Intro");
            // The second chapter's START=400 in a 1/1000 time base gives 0.4 s.
            EXPECT_DOUBLE_EQ(cues.Get(1)->position, 0.4);
            EXPECT_STREQ(cues.Get(1)->name, "Rest");
        } else {
            EXPECT_EQ(cues.count, 0);
        }
        file.Attach(nullptr, nullptr, nullptr);
    }
}
