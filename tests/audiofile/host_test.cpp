// The type registry, probing, and the host's open and save paths, with a
// fake plug-in module beside the built-in one.
#include "audiofile/audio_manager.h"
#include "audiofile/audio_register.h"
#include "audiofile/host_open.h"
#include "audiofile/host_save.h"
#include "audiofile/wave.h"
#include "base/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A plug-in type that stores nothing but its samples' count, cannot store
// cues or information, and opens anything when given a format.
struct FakeState {
    // Shared by the fake type's objects and the tests: what Open was last given, how many frames
    // Write counted, whether SetRate fails, which presets were loaded, and whether Open asks
    // first.
    std::string lastOpenedFormat;
    int64_t framesWritten = 0;
    bool rateRefused = false;
    std::vector<std::string> presetsLoaded;
    bool askOnOpen = false; // every Open asks its asker first
};
// A single global, so its fields outlive a test. The tests that set askOnOpen or rateRefused clear
// them again before they end.
FakeState fake;

class FakeFormat final : public Oap::Format {
public:
    // Defaults to 8000 Hz with AnyRate. FakeList adds DefaultFormat to its one entry.
    explicit FakeFormat(int rate = 8000, int flags = Oap::AnyRate)
        : rate_(rate)
        , flags_(flags)
    {
    }
    int SetChannels(int) override { return 0; }
    // Fails while fake.rateRefused is set, which the save path must turn into a cancelled save
    // with a message.
    int SetRate(int rate) override
    {
        if (fake.rateRefused)
            return 18;
        rate_ = rate;
        return 0;
    }
    int Reserved(int) override { return 18; }
    int Flags() override { return flags_; }
    int Channels() override { return 1; }
    int Rate() override { return rate_; }
    // Sixteen bits per sample on one channel, so 8000 Hz gives 128000.
    int BitRate() override { return rate_ * 16; }
    bool Matches(Oap::Format*) override { return false; }
    // The copy keeps rate and flags, so a cloned list entry still carries DefaultFormat.
    Oap::Format* Clone() override { return new FakeFormat(rate_, flags_); }
    const char* TypeName() override { return "Fake"; }
    const char* Description() override { return "Fake 16 bit"; }
    const char* Extension() override { return "fk"; }

private:
    int rate_;
    int flags_;
};

class FakeList final : public Oap::FormatList {
public:
    // Holds one format, owned by the list and released with it.
    FakeList() { count = 1; }
    ~FakeList() override { format_->Release(); }
    Oap::Format* Get(int index) override { return index == 0 ? format_ : nullptr; }

private:
    Oap::Format* format_ = new FakeFormat(8000, Oap::AnyRate | Oap::DefaultFormat);
};

class FakeFile final : public Oap::AudioFile {
public:
    const char* Name() override { return "Fake"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite | Oap::HasOptions; }
    // With askOnOpen set and an asker attached, any answer but Yes cancels before anything else.
    // Without a format, the fake then reports Corrupt while asking and TypeNotSupported otherwise,
    // and that code decides whether the host goes on to a forced format.
    int Open(const char*, Oap::Format* format) override
    {
        if (fake.askOnOpen && asker_
            && asker_->Ask("Fake: open anyway?", Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerYes) != Oap::AnswerYes)
            return Oerr::Cancelled;
        if (!format)
            return fake.askOnOpen ? Oerr::Corrupt : Oerr::TypeNotSupported;
        // Kept so that a test can tell which format the host forced.
        fake.lastOpenedFormat = format->Description();
        return 0;
    }
    int Read(float*, int) override { return 0; }
    int Seek(int64_t) override { return 0; }
    int Close() override { return 0; }
    int Reserved() override { return 18; }
    // Only creates the file here and closes it in Finish. Write counts frames without storing
    // them.
    int Create(const char* path, Oap::Format*) override
    {
        writing_.create(path);
        return writing_.isOpen() ? 0 : Oerr::CannotCreate;
    }
    int Write(const float*, int frames) override
    {
        fake.framesWritten += frames;
        return 0;
    }
    int Finish() override
    {
        writing_.close();
        return 0;
    }
    int64_t Length() override { return 0; }
    Oap::FormatList* Formats() override { return new FakeList; }
    // 11025 differs from the list entry's 8000, so a test can tell the current format of a fresh
    // object from a list entry.
    Oap::Format* CurrentFormat() override { return new FakeFormat(11025); }
    // No cue or information lists, so the host must warn that this type cannot store them.
    Oap::CueList* GetCues() override { return nullptr; }
    Oap::InfoList* GetInfo() override { return nullptr; }
    Oap::Asker* GetAsker() override { return nullptr; }
    // Only the asker is kept, for Open to use when askOnOpen is set.
    void Attach(Oap::CueList*, Oap::InfoList*, Oap::Asker* asker) override { asker_ = asker; }

private:
    File writing_;
    Oap::Asker* asker_ = nullptr;
};

// Claims the name "Fake", and claims a path ending in ".fake" only while askOnOpen is set. So
// "damaged.fake" is then claimed, but "tiny.fk" never is, and its open falls to the forced-format
// path.
Oap::AudioFile* createFake(const char* text)
{
    std::string name = text;
    bool claimed = name.size() > 5 && name.compare(name.size() - 5, 5, ".fake") == 0;
    return name == "Fake" || (fake.askOnOpen && claimed) ? new FakeFile : nullptr;
}

// These extensions give the save label "Fake (*.fk)" and the filter entry "*.fk;*.fake".
const Oap::TypeEntry fakeTypes[] = { { "Fake", Oap::CanRead | Oap::CanWrite | Oap::HasOptions, "fk, fake" } };
const Oap::Interface fakeTable = { 1.0f, 1, fakeTypes, createFake, nullptr };

// The fake module is appended after the built-in ones, which is why its label and filter entry
// come last.
std::vector<AudioModule> modulesWithFake()
{
    std::vector<AudioModule> modules = builtinModules();
    modules.push_back({ "Fake module", &fakeTable, true });
    return modules;
}

// 0.1 s at 8000 Hz mono is 800 frames, the length the open test checks.
std::string makeGoodWave(const TempDir& dir, const char* name = "good.wav")
{
    std::string path = dir.file(name);
    runCommand("sox -D -n -r 8000 -c 1 -b 16 '" + path + "' synth 0.1 sine 440");
    return path;
}

TEST(Registry, TheBuiltinTableListsTheTypesInProbingOrder)
{
    struct Row {
        const char* name;
        int flags;
        const char* extensions;
    };
    // The rows are in the order the table must list its types. The last, System, is where the .mp2
    // case below ends up.
    const Row rows[] = { { "Wave", 0x3C0, "wav, w64" }, { "MPEG Audio", 0x1C1, "mp3" },
        { "Extended Audio", 0x3C0, "xac" }, { "Apple", 0x3C0, "aif, aiff" }, { "Apple-C", 0x3C0, "afc, aifc" },
        { "Amiga", 0x1C0, "iff" }, { "Sun", 0xC0, "au" }, { "Sound Blaster", 0xC0, "voc" },
        { "MIDI Instrument Sample", 0xC0, "sds" }, { "Sample Vision", 0xC0, "smp" }, { "Dialogic", 0x4C0, "vox" },
        { "Matlab", 0xC0, "mat" }, { "Raw", 0x4C1, "snd, raw" }, { "Numerical Text", 0xC0, "txt" },
        { "Ostrevan Tmp File", 0x40, "tmp" }, { "FLAC", 0x3C1, "flac" }, { "Ogg Vorbis", 0x181, "ogg, oga" },
        { "Opus", 0x181, "opus" }, { "System", 0x40, "avi, mp2, mov, mpg, mp4, ac3, aac, wmv, m4a, ogg, opus" } };
    const Oap::Interface& table = builtinInterface();
    EXPECT_EQ(table.version, 1.0f);
    // The table and audioRegisters must both have as many entries as there are rows.
    ASSERT_EQ(table.typeCount, static_cast<int>(std::size(rows)));
    EXPECT_EQ(audioRegisters().size(), std::size(rows));
    for (int i = 0; i < table.typeCount; ++i) {
        EXPECT_STREQ(table.types[i].name, rows[i].name) << i;
        EXPECT_EQ(table.types[i].flags, rows[i].flags) << rows[i].name;
        EXPECT_STREQ(table.types[i].extensions, rows[i].extensions) << rows[i].name;
        // Each type is also created by name, and its object must report the table's name and
        // flags.
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile(rows[i].name));
        ASSERT_TRUE(file) << rows[i].name;
        EXPECT_STREQ(file->Name(), rows[i].name);
        EXPECT_EQ(file->Flags(), rows[i].flags) << rows[i].name;
    }
}

TEST(Registry, CreateByNameOrPath)
{
    TempDir dir;
    std::string wave = makeGoodWave(dir);
    // Empty and null names give no object rather than throwing.
    EXPECT_EQ(createBuiltinAudioFile(""), nullptr);
    EXPECT_EQ(createBuiltinAudioFile(nullptr), nullptr);
    EXPECT_EQ(createBuiltinAudioFile("wave"), nullptr) << "names are case-sensitive";
    Referencer<Oap::AudioFile> byName(createBuiltinAudioFile("Wave"));
    ASSERT_TRUE(byName);
    // An object created by name has opened nothing, so its length is 0.
    EXPECT_EQ(byName->Length(), 0);
    Referencer<Oap::AudioFile> byPath(createBuiltinAudioFile(wave.c_str()));
    ASSERT_TRUE(byPath);
    EXPECT_STREQ(byPath->Name(), "Wave");

    // A RIFF WAVE header named .mp2 is never taken as WAVE: it is left to
    // the media decoders, the last probe.
    std::string mp2 = dir.file("stream.MP2");
    writeBytes(mp2, readBytes(wave));
    Referencer<Oap::AudioFile> mpeg(createBuiltinAudioFile(mp2.c_str()));
    ASSERT_TRUE(mpeg);
    EXPECT_STREQ(mpeg->Name(), "System");
    // A relative path is probed too.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    Referencer<Oap::AudioFile> relative(createBuiltinAudioFile("./good.wav"));
    EXPECT_TRUE(relative);
    // The working directory goes back to / as soon as the relative probe is done.
    ASSERT_EQ(::chdir("/"), 0);

    std::string tiny = dir.file("tiny.wav");
    // Ten bytes hold a RIFF header cut short, which no type accepts.
    writeBytes(tiny, { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A' });
    EXPECT_EQ(createBuiltinAudioFile(tiny.c_str()), nullptr);
    EXPECT_EQ(createBuiltinAudioFile(dir.file("missing.wav").c_str()), nullptr);
}

TEST(Registry, ProbeExtension)
{
    // The extension is lower-cased and taken from the last path part only, and it is empty beyond
    // 48 characters. "/a.b/c" has its dot in a directory, so it has no extension.
    const std::pair<std::string, std::string> cases[] = {
        { "/a/b.WAV", ".wav" },
        { "/a.b/c", "" },
        { "/a/noext", "" },
        { "/a/x." + std::string(48, 'e'), "." + std::string(48, 'e') },
        { "/a/x." + std::string(49, 'e'), "" },
        { "/a/archive.tar.MP2", ".mp2" },
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(probeExtension(path), extension) << path;
}

// The plug-in menu's configure of the built-in module reaches the engine's
// own module, which asks before switching the system decoders.
TEST(Registry, ConfigureTogglesTheSystemDecoders)
{
    // Index 0 reaches the built-in module, whose configure is what this test drives.
    AudioManager manager("");
    ASSERT_TRUE(manager.canConfigure(0));
    auto allowed = [&] { return manager.builtin().choices().systemDecodersAllowed; };
    std::vector<std::string> reports;
    auto report = [&](const std::string& text) { reports.push_back(text); };
    EXPECT_TRUE(manager.configure(0, nullptr, report));
    EXPECT_TRUE(allowed()) << "without an asker the answer is no";

    // Three configures: Yes to disabling, No to restoring (so the decoders stay off), then Yes to
    // restoring. Each configure asks one question.
    ScriptedAsker yes({ Oap::AnswerYes, Oap::AnswerNo, Oap::AnswerYes });
    manager.builtin().setConfigureAsker(&yes);
    EXPECT_TRUE(manager.configure(0, nullptr, report));
    EXPECT_FALSE(allowed());
    EXPECT_TRUE(manager.configure(0, nullptr, report));
    EXPECT_FALSE(allowed()) << "No keeps the setting";
    EXPECT_TRUE(manager.configure(0, nullptr, report));
    EXPECT_TRUE(allowed());
    ASSERT_EQ(yes.questions.size(), 3u);
    EXPECT_EQ(yes.questions[0], "Отключить системные декодеры в этом сеансе?");
    EXPECT_EQ(yes.questions[1], "Восстановить системные декодеры?");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(builtinInterface().configure, nullptr) << "the shared table has no switch to flip";
}

// Turns a thrown error into its code, with 0 for success, so cases can compare codes.
int openCode(const std::vector<AudioModule>& modules, const OpenRequest& request)
{
    try {
        openAudioFile(modules, request);
        return 0;
    } catch (const Oerr::Exception& error) {
        return error.code();
    }
}

TEST(HostOpen, RecognisedFilesOpenWithTheModuleName)
{
    TempDir dir;
    OpenRequest request;
    request.path = makeGoodWave(dir);
    // The module list outlives the files: their moduleName points into it.
    std::vector<AudioModule> modules = modulesWithFake();
    Referencer<Oap::AudioFile> file = openAudioFile(modules, request);
    // The module name recorded for the built-in module.
    EXPECT_STREQ(file->moduleName, "Ostrevan*");
    EXPECT_EQ(file->Length(), 800);
}

TEST(HostOpen, UnrecognisedAndCorruptFilesTakeTheForcedFormatPath)
{
    TempDir dir;
    std::string tiny = dir.file("tiny.fk");
    // Ten bytes of 1 under .fk: the fake type does not claim .fk paths, and no built-in type
    // recognises the bytes.
    writeBytes(tiny, std::vector<uint8_t>(10, 1));
    std::vector<AudioModule> modules = modulesWithFake();

    OpenRequest request;
    request.path = tiny;
    EXPECT_EQ(openCode(modules, request), Oerr::TypeNotSupported);
    request.path = dir.file("missing.wav");
    EXPECT_EQ(openCode(modules, request), Oerr::CannotOpen);

    // The stored association for the extension comes first.
    std::vector<std::string> asked;
    request.path = tiny;
    // Gets the extension without its dot. Only "fk" has an association here, so the corrupt WAVE
    // below falls through to choose.
    request.forced.association = [&](const std::string& extension) -> Oap::Format* {
        asked.push_back(extension);
        if (extension != "fk")
            return nullptr;
        auto* format = new FakeFormat;
        format->moduleName = "Fake module";
        return format;
    };
    int chosenRate = 0;
    // Reports the rate through its argument. chosenRate records whether it was called.
    request.forced.choose = [&](int& rate) -> Oap::Format* {
        rate = 22050;
        chosenRate = rate;
        auto* format = new FakeFormat;
        format->moduleName = "Fake module";
        return format;
    };
    Referencer<Oap::AudioFile> forced = openAudioFile(modules, request);
    EXPECT_STREQ(forced->Name(), "Fake");
    EXPECT_STREQ(forced->moduleName, "Fake module");
    EXPECT_EQ(asked, std::vector<std::string> { "fk" });
    EXPECT_EQ(chosenRate, 0) << "no dialog when an association exists";

    // A corrupt WAVE (block alignment 3 for 16-bit stereo) falls back to the
    // dialog's choice; cancelling it is 17, a quiet open keeps 8.
    std::string corrupt = dir.file("corrupt.wav");
    Bytes chunks;
    // The fmt fields in order: tag 1 (PCM), 2 channels, 8000 Hz, 24000 bytes per second, block
    // alignment 3, 16 bits. The data chunk's body is a single 32-bit zero.
    chunks.chunk("fmt ", Bytes().u16(1).u16(2).u32(8000).u32(24000).u16(3).u16(16)).chunk("data", Bytes().u32(0));
    writeBytes(corrupt, riff(chunks));
    request.path = corrupt;
    fake.lastOpenedFormat.clear();
    // The WAVE type refuses the file and "wav" has no association, so choose supplies the format
    // and the fake opens it.
    Referencer<Oap::AudioFile> chosen = openAudioFile(modules, request);
    EXPECT_EQ(chosenRate, 22050);
    EXPECT_EQ(fake.lastOpenedFormat, "Fake 16 bit");
    request.forced.choose = [](int&) -> Oap::Format* { return nullptr; };
    EXPECT_EQ(openCode(modules, request), Oerr::Cancelled);
    request.quiet = true;
    EXPECT_EQ(openCode(modules, request), Oerr::Corrupt);
}

// However many attempts an open makes (the file's own type, then a forced
// format), the user is asked at most once; later questions take their
// default answer.
TEST(HostOpen, AnOpenAsksAtMostOnce)
{
    TempDir dir;
    std::string path = dir.file("damaged.fake");
    writeBytes(path, std::vector<uint8_t>(10, 1));
    std::vector<AudioModule> modules = modulesWithFake();
    // Makes createFake claim damaged.fake and makes every Open ask first.
    fake.askOnOpen = true;
    // The second answer, No, would cancel the open if it reached the fake, so a successful open
    // shows that the retry took the default answer without asking.
    ScriptedAsker asker({ Oap::AnswerYes, Oap::AnswerNo });
    OpenRequest request;
    request.path = path;
    request.asker = &asker;
    request.forced.association = [](const std::string&) -> Oap::Format* {
        auto* format = new FakeFormat;
        format->moduleName = "Fake module";
        return format;
    };
    // First attempt: the fake asks, gets Yes, and fails with Corrupt for lack of a format. The
    // retry with the association's format then opens.
    EXPECT_EQ(openCode(modules, request), 0);
    fake.askOnOpen = false;
    EXPECT_EQ(asker.questions, std::vector<std::string> { "Fake: open anyway?" });
}

// Builds a request whose read hands out `frames` values of 0.25. The remaining count lives in a
// shared_ptr, so every copy of the callback counts down the same total.
SaveRequest saveRequest(const std::string& path, Oap::Format* format, int64_t frames)
{
    SaveRequest request;
    request.path = path;
    request.format = format;
    request.rate = 8000;
    request.length = frames;
    auto left = std::make_shared<int64_t>(frames);
    request.read = [left](float* buffer, int count) {
        int n = static_cast<int>(std::min<int64_t>(count, *left));
        for (int i = 0; i < n; ++i)
            buffer[i] = 0.25f;
        *left -= n;
        return n;
    };
    return request;
}

TEST(HostSave, WritesThroughTheTypeOfTheFormat)
{
    TempDir dir;
    std::string path = dir.file("saved.wav");
    Referencer<Oap::Format> format(new WaveFormat(WaveRecord::make(1, 1, 0, 2, 16, 0), Oap::AnyRate));
    format->moduleName = "Ostrevan*";
    CueTable cues;
    // Added latest first, so the check below sees them sorted by time.
    Oap::CuePoint late { 1.0, "late", "" }, early { 0.5, "early", "" };
    cues.Add(&late);
    cues.Add(&early);
    SaveRequest request = saveRequest(path, format.get(), 20000);
    request.cues = &cues;
    SaveResult result = saveAudioFile(builtinModules(), request);
    ASSERT_EQ(result.code, 0);
    EXPECT_FALSE(result.exportCues);
    // soxi reads back the sample count and the rate of the written file.
    EXPECT_EQ(runText("soxi -s '" + path + "'"), "20000\n");
    EXPECT_EQ(runText("soxi -r '" + path + "'"), "8000\n");
    EXPECT_STREQ(cues.Get(0)->name, "early") << "cues are sorted before saving";
}

// Saving a long sound shows its progress window like an effect does: begun
// before the first samples, ended however the writing ends.
TEST(HostSave, ShowsItsProgressAndStopsWhenCancelled)
{
    struct SeenProgress final : Ofx::Progress {
        // With cancelAfter at -1 the count never matches, so that case runs to the end.
        int begun = 0, ended = 0, updates = 0, cancelAfter = -1;
        double last = 0;
        void setup(const char*, double, double) override { }
        void begin() override { ++begun; }
        bool update(double position) override
        {
            EXPECT_EQ(begun, 1) << "updated before it was shown";
            last = position;
            // Returns false on the cancelAfter-th update, which cancels the save.
            return ++updates != cancelAfter;
        }
        void end() override { ++ended; }
    };
    struct Case {
        const char* name;
        int cancelAfter;
        int code;
    } cases[] = { { "whole", -1, 0 }, { "cancelled", 2, Oerr::Cancelled } };
    for (const Case& c : cases) {
        TempDir dir;
        Referencer<Oap::Format> format(new WaveFormat(WaveRecord::make(1, 1, 0, 2, 16, 0), Oap::AnyRate));
        format->moduleName = "Ostrevan*";
        SeenProgress progress;
        progress.cancelAfter = c.cancelAfter;
        // Five pieces of savePieceFrames, so several updates come before the end.
        SaveRequest request = saveRequest(dir.file("saved.wav"), format.get(), 5 * savePieceFrames);
        request.progress = &progress;
        EXPECT_EQ(saveAudioFile(builtinModules(), request).code, c.code) << c.name;
        EXPECT_EQ(progress.begun, 1) << c.name;
        EXPECT_EQ(progress.ended, 1) << c.name;
        // A whole save ends at the length in seconds: 5 × savePieceFrames frames over 8000 Hz.
        if (c.code == 0)
            EXPECT_DOUBLE_EQ(progress.last, 5.0 * savePieceFrames / 8000) << c.name;
        else
            EXPECT_EQ(progress.updates, 2) << c.name;
    }
}

TEST(HostSave, WarnsForWhatTheTypeCannotStore)
{
    TempDir dir;
    std::vector<AudioModule> modules = modulesWithFake();
    // A format on the stack, handed straight to the request. Its moduleName sends the save to the
    // fake module.
    FakeFormat format;
    format.moduleName = "Fake module";
    CueTable cues;
    Oap::CuePoint cue { 0.5, "c", "" };
    cues.Add(&cue);
    InfoTable info;
    info.Set(InfoItem::Title, "t");

    SaveRequest request = saveRequest(dir.file("a.fk"), &format, 100);
    request.cues = &cues;
    request.info = &info;
    // The information note comes first, and Cancel there stops the save.
    ScriptedAsker cancelInfo({ Oap::AnswerCancel });
    request.asker = &cancelInfo;
    EXPECT_EQ(saveAudioFile(modules, request).code, Oerr::Cancelled);
    EXPECT_EQ(cancelInfo.questions.at(0),
        "Note: File information (artist, title, copyright, etc.) cannot be stored in this file format.");

    // Ok to the information note, then Yes to exporting cues: the save goes on, writes all 100
    // frames, and reports that cues should be exported.
    ScriptedAsker exportCues({ Oap::AnswerOk, Oap::AnswerYes });
    request.asker = &exportCues;
    fake.framesWritten = 0;
    SaveResult result = saveAudioFile(modules, request);
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.exportCues);
    EXPECT_EQ(fake.framesWritten, 100);
    EXPECT_EQ(format.Rate(), 8000);
    // Only the start of the cue question is compared.
    EXPECT_EQ(exportCues.questions.at(1).substr(0, 48), "Cue points cannot be stored in this file format.");

    ScriptedAsker cancelCues({ Oap::AnswerOk, Oap::AnswerCancel });
    request.asker = &cancelCues;
    EXPECT_EQ(saveAudioFile(modules, request).code, Oerr::Cancelled);

    // The cue side file option already on: no question about cues.
    ScriptedAsker sideFile;
    request.asker = &sideFile;
    request.cueSideFile = true;
    // With the title cleared and only the tool set, the information note is not asked either.
    info.Set(InfoItem::Title, nullptr);
    info.Set(InfoItem::Tool, "only the tool");
    EXPECT_EQ(saveAudioFile(modules, request).code, 0);
    EXPECT_TRUE(sideFile.questions.empty());

    // A format that refuses the rate stops the save with this note.
    fake.rateRefused = true;
    EXPECT_EQ(saveAudioFile(modules, request).code, Oerr::Cancelled);
    EXPECT_EQ(sideFile.questions.at(0), "The sampling rate for the output file could not be set.");
    fake.rateRefused = false;
}

TEST(HostSave, FourGigabyteLimitAndFailuresLeaveNoFile)
{
    TempDir dir;
    std::string path = dir.file("big.wav");
    Referencer<Oap::Format> format(new WaveFormat(WaveRecord::make(1, 2, 0, 4, 16, 0), Oap::AnyRate));
    format->moduleName = "Ostrevan*";
    ScriptedAsker asker;
    // 4294901760 bytes of 16-bit stereo at 8000 Hz is 134215680 s; one more frame is too many.
    SaveRequest request = saveRequest(path, format.get(), 1073725441);
    request.asker = &asker;
    // 1073725441 frames × 4 bytes is 4294901764 bytes, 4 over the limit, so the host refuses the
    // save.
    EXPECT_EQ(saveAudioFile(builtinModules(), request).code, Oerr::Cancelled);
    EXPECT_EQ(asker.questions.at(0),
        "The file is too large for this file format (4GB limit).  Use Extended Audio, "
        "Ogg, or WMA format instead.");
    struct stat status;
    // stat failing shows that no file was left.
    EXPECT_NE(::stat(path.c_str(), &status), 0);

    request = saveRequest(path, format.get(), 50000);
    int calls = 0;
    // The third call returns a negated error code. The host reports it as CannotRead and removes
    // what it wrote.
    request.read = [&calls](float* buffer, int frames) {
        if (++calls == 3)
            return -Oerr::CannotRead;
        // Two floats per frame for this stereo format.
        std::fill(buffer, buffer + 2 * frames, 0.0f);
        return frames;
    };
    EXPECT_EQ(saveAudioFile(builtinModules(), request).code, Oerr::CannotRead);
    EXPECT_NE(::stat(path.c_str(), &status), 0) << "the partly written file is deleted";

    class CancelAtSecondPiece final : public Ofx::Progress {
    public:
        void setup(const char*, double, double) override { }
        void begin() override { }
        // Allows one update and cancels on the second.
        bool update(double) override { return ++updates < 2; }
        void end() override { }
        int updates = 0;
    } progress;
    request = saveRequest(path, format.get(), 50000);
    request.progress = &progress;
    EXPECT_EQ(saveAudioFile(builtinModules(), request).code, Oerr::Cancelled);
    EXPECT_NE(::stat(path.c_str(), &status), 0);

    // A format without an encoder (48-bit float): nothing is left behind.
    Referencer<Oap::Format> float48(new WaveFormat(WaveRecord::make(3, 1, 8000, 6, 48, 48000), 0));
    float48->moduleName = "Ostrevan*";
    request = saveRequest(path, float48.get(), 100);
    EXPECT_EQ(saveAudioFile(builtinModules(), request).code, Oerr::NoCodec);
    EXPECT_NE(::stat(path.c_str(), &status), 0);
}

// The Wave type's plain formats pass 4 GB as RF64: no refusal, and the host's
// estimate reaches the writer, which keeps room for the 64-bit sizes.
TEST(HostSave, PlainWaveFormatsAreNotHeldToFourGigabytes)
{
    TempDir dir;
    std::string path = dir.file("long.wav");
    Referencer<Oap::AudioFile> type(createBuiltinAudioFile("Wave"));
    Referencer<Oap::FormatList> formats(type->Formats());
    // Entry 2 of the Wave list, cloned so that the save gets its own object.
    Referencer<Oap::Format> format(formats->Get(2)->Clone()); // 16-bit stereo
    format->moduleName = "Ostrevan*";
    ScriptedAsker asker;
    // The same oversize frame count the other format was refused for, here accepted without a
    // question.
    SaveRequest request = saveRequest(path, format.get(), 1073725441);
    request.asker = &asker;
    auto left = std::make_shared<int64_t>(1000); // the sound turns out short
    request.read = [left](float* buffer, int count) {
        int n = static_cast<int>(std::min<int64_t>(count, *left));
        std::fill(buffer, buffer + 2 * n, 0.25f);
        *left -= n;
        return n;
    };
    EXPECT_EQ(saveAudioFile(builtinModules(), request).code, 0);
    EXPECT_TRUE(asker.questions.empty());
    std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_GE(bytes.size(), 16u);
    // Only 1000 frames arrive, so the finished header keeps RIFF. The JUNK chunk at byte 12 is the
    // room kept for the 64-bit sizes.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF") << "the sizes fit after all";
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "JUNK");
    Referencer<Oap::AudioFile> again(createBuiltinAudioFile(path.c_str()));
    ASSERT_EQ(again->Open(path.c_str(), nullptr), 0);
    // Read back, the file holds exactly the 1000 frames that arrived.
    EXPECT_EQ(again->Length(), 1000);
}

// The host hands the writer the file it made: when someone has put a link
// under that name meanwhile, the link's target is never opened or emptied,
// and the samples land in the file the host made. Every failure closes the
// handed file.
TEST(HostSave, WritesThroughTheHandedFileNotItsName)
{
    TempDir dir;
    std::string victim = dir.file("victim.txt");
    writeBytes(victim, { 'k', 'e', 'e', 'p' });
    Referencer<Oap::Format> format(new WaveFormat(WaveRecord::make(1, 1, 0, 2, 16, 0), Oap::AnyRate));
    format->moduleName = "Ostrevan*";

    std::string name = dir.file("ovtXXXXXX.tmp");
    // mkstemps fills in the Xs and keeps the 4-character ".tmp" suffix. The descriptor stays open
    // on that file.
    int descriptor = ::mkstemps(name.data(), 4);
    ASSERT_GE(descriptor, 0);
    // A second descriptor on the same file, used to check its size after the host closes the
    // handed one.
    int kept = ::dup(descriptor);
    ASSERT_EQ(::unlink(name.c_str()), 0);
    // The name now points at the victim, while the descriptor still refers to the unlinked file.
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    SaveRequest request = saveRequest(name, format.get(), 100);
    request.descriptor = descriptor;
    EXPECT_EQ(saveAudioFile(builtinModules(), request).code, 0);
    EXPECT_EQ(readBytes(victim), std::vector<uint8_t>({ 'k', 'e', 'e', 'p' }));
    struct stat status;
    ASSERT_EQ(::fstat(kept, &status), 0);
    EXPECT_EQ(status.st_size, 44 + 200) << "the header and 100 frames in the handed file";
    ::close(kept);

    // Handed and refused (a format with no encoder, a cancelled question):
    // the descriptor is closed either way.
    for (bool cancel : { false, true }) {
        std::string other = dir.file("ovtXXXXXX.tmp");
        int handed = ::mkstemps(other.data(), 4);
        ASSERT_GE(handed, 0);
        Referencer<Oap::Format> float48(new WaveFormat(WaveRecord::make(3, 1, 8000, 6, 48, 48000), 0));
        float48->moduleName = "Ostrevan*";
        // cancel false pairs the 48-bit float format, which has no encoder, with 100 frames.
        // cancel true pairs the 16-bit format with four times the oversize count and no asker.
        SaveRequest refused
            = saveRequest(other, cancel ? format.get() : float48.get(), cancel ? 1073725441 * 4LL : 100);
        refused.descriptor = handed;
        EXPECT_NE(saveAudioFile(builtinModules(), refused).code, 0);
        // F_GETFD fails on a closed descriptor, so -1 shows the host closed it.
        EXPECT_EQ(::fcntl(handed, F_GETFD), -1) << "closed, cancel " << cancel;
    }
}

TEST(SaveFormats, TypeTablesAndTheOpenFilter)
{
    std::vector<AudioModule> modules = modulesWithFake();
    PresetSource presets;
    // Only the fake type has presets, "Default" and "Loud".
    presets.names = [](const std::string& group, const std::string& type) {
        // Raw and MPEG Audio, the built-in types with options, are asked too.
        EXPECT_EQ(group, type == "Fake" ? "File\\Fake module" : "File\\Ostrevan*");
        if (type != "Fake")
            return std::vector<std::string> {};
        return std::vector<std::string> { "Default", "Loud" };
    };
    // Records the order in which presets are loaded, checked after the choices below.
    presets.load = [](const std::string&, const std::string&, const std::string& preset, Oap::AudioFile&) {
        fake.presetsLoaded.push_back(preset);
        return true;
    };
    SaveFormatList list(modules, presets);
    // The types the save list must show, in table order. Ostrevan Tmp File and System are missing
    // here, though the open filter below lists them.
    ASSERT_EQ(list.labels(),
        (std::vector<std::string> { "Wave (*.wav)", "MPEG Audio (*.mp3)", "Extended Audio (*.xac)", "Apple (*.aif)",
            "Apple-C (*.afc)",
            "Amiga (*.iff)", "Sun (*.au)", "Sound Blaster (*.voc)", "MIDI Instrument Sample (*.sds)",
            "Sample Vision (*.smp)", "Dialogic (*.vox)", "Matlab (*.mat)", "Raw (*.snd)", "Numerical Text (*.txt)",
            "FLAC (*.flac)", "Ogg Vorbis (*.ogg)", "Opus (*.opus)", "Fake (*.fk)   <Fake module>" }));
    const int fakeIndex = static_cast<int>(list.labels().size()) - 1;
    TypeTable& wave = list.types()[0];
    // Index 2 is Wave's default for stereo and 3 for mono. realFormats counts every text, so Wave
    // has no Custom entry.
    EXPECT_EQ(wave.defaultStereo, 2);
    EXPECT_EQ(wave.defaultMono, 3);
    EXPECT_EQ(wave.realFormats, static_cast<int>(wave.texts.size()));
    EXPECT_EQ(wave.texts[2], "PCM signed 16 bit, stereo");
    EXPECT_STREQ(wave.formats->Get(0)->moduleName, "Ostrevan*");
    // A fixed entry is handed back as the list's own object.
    EXPECT_EQ(list.choose(0, 2), wave.formats->Get(2));

    EXPECT_EQ(list.types()[1].texts.back(), "Custom") << "MPEG settings of the user's own";
    EXPECT_EQ(list.types()[12].texts.back(), "Custom") << "raw layouts of the user's own";
    // FLAC, Ogg Vorbis and Opus sit at 14, 15 and 16 of the save list, and each ends with Custom.
    for (size_t type : { 14u, 15u, 16u })
        EXPECT_EQ(list.types()[type].texts.back(), "Custom") << list.types()[type].typeName;
    EXPECT_EQ(list.types()[14].texts[static_cast<size_t>(list.types()[14].defaultStereo)],
        "FLAC 16 bit, level 5, stereo");
    EXPECT_EQ(list.types()[15].texts[static_cast<size_t>(list.types()[15].defaultMono)], "Vorbis, quality 5, mono");
    EXPECT_EQ(list.types()[16].texts[static_cast<size_t>(list.types()[16].defaultStereo)],
        "Opus, 96 kbps VBR, 48000 Hz, stereo");
    TypeTable& fakeType = list.types()[static_cast<size_t>(fakeIndex)];
    // "Default" gets no preset entry of its own, yet choosing Custom loads it, as the
    // presetsLoaded check below shows.
    EXPECT_EQ(fakeType.texts, (std::vector<std::string> { "Fake 16 bit", "Custom", "Preset: Loud" }));
    EXPECT_EQ(fakeType.defaultMono, 0);
    Oap::Format* custom = list.choose(fakeIndex, 1);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->Rate(), 11025) << "the current format of a fresh object with the settings loaded";
    EXPECT_STREQ(custom->moduleName, "Fake module");
    // Choosing the preset entry loads Loud, after Custom loaded Default.
    list.choose(fakeIndex, 2);
    EXPECT_EQ(fake.presetsLoaded, (std::vector<std::string> { "Default", "Loud" }));
    // Past the last entry of a type, or past the last type, there is no format.
    EXPECT_EQ(list.choose(fakeIndex, 3), nullptr);
    EXPECT_EQ(list.choose(fakeIndex + 1, 0), nullptr);

    // Supported files gathers extensions in table order. Ogg Vorbis and Opus add nothing: .ogg and
    // .opus come from System's list, and .oga is absent. Every other type follows with its label
    // and extensions, and All ends the filter.
    EXPECT_EQ(openDialogFilter(modules),
        "Supported files|*.wav;*.w64;*.mp3;*.xac;*.aif;*.aiff;*.afc;*.aifc;*.iff;*.au;*.voc;*.sds;*.smp;*.vox;*.mat;"
        "*.snd;*.raw;*.txt;*.tmp;*.flac;*.avi;*.mp2;*.mov;*.mpg;*.mp4;*.ac3;*.aac;*.wmv;*.m4a;*.ogg;*.opus;*.fk;*.fake|"
        "Wave (*.wav)|*.wav;*.w64|MPEG Audio (*.mp3)|*.mp3|Extended Audio (*.xac)|*.xac|Apple (*.aif)|*.aif;*.aiff|"
        "Apple-C (*.afc)|*.afc;*.aifc|Amiga (*.iff)|*.iff|Sun (*.au)|*.au|Sound Blaster (*.voc)|*.voc|"
        "MIDI Instrument Sample (*.sds)|*.sds|"
        "Sample Vision (*.smp)|*.smp|Dialogic (*.vox)|*.vox|Matlab (*.mat)|*.mat|"
        "Raw (*.snd)|*.snd;*.raw|Numerical Text (*.txt)|*.txt|Ostrevan Tmp File (*.tmp)|*.tmp|FLAC (*.flac)|*.flac|"
        "System (*.avi)|*.avi;*.mp2;*.mov;*.mpg;*.mp4;*.ac3;*.aac;*.wmv;*.m4a;*.ogg;*.opus|"
        "Fake (*.fk)   <Fake module>|*.fk;*.fake|All (*.*)|*.*");
}

} // namespace
