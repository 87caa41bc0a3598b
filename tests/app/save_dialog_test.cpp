/*
 * Runs the main window's save commands against scripted dialogs and checks the files written with
 * sox, soxi, python3 and ffprobe, skipping a case when a tool is missing. Each test builds a
 * window over the fixture's context, queues answers in dialogs.saves, triggers an action by name,
 * then checks what dialogs.offers recorded and what reached the disk. Table-driven suites cover
 * attribute choices, default save types, start folders, extension handling and the file-formats
 * options dialog. The last test opens the real Qt file dialog and drives its combo boxes from an
 * acceptNextDialog callback.
 */
#include "app/main_window.h"
#include "app/save_dialogs.h"
#include "app/save_types.h"
#include "app/sound_child.h"
#include "app/user_dialogs.h"
#include "audiofile/audio_module.h"
#include "audiofile/compression.h"
#include "config/config_store.h"
#include "config/settings_key.h"
#include "document/sound_document.h"
#include "storage/store_factory.h"
#include "support/temporary_folder.h"
#include "support/required_tools.h"

#include "ui_file_formats.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

#include "window_test_support.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>


namespace {

// Bits, encoding, channels, rate and samples as soxi reads them.
std::string soxiFacts(const std::string& path)
{
    // Each soxi call prints one value and a trailing newline, which is stripped before joining
    // with ", ", giving for example "24, Signed Integer PCM, 2, 44100, 11025", the form the
    // tables' facts columns hold; with stderr merged, a soxi error lands in the string and fails
    // the comparison.
    std::string facts;
    for (const char* option : { "-b", "-e", "-c", "-r", "-s" }) {
        std::string value = run(std::string("soxi ") + option + " '" + path + "' 2>&1");
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        facts += (facts.empty() ? "" : ", ") + value;
    }
    return facts;
}

// Shared fixture: files is the folder every test writes into, and context and dialogs are shared
// by every window a test makes, so offers from several commands pile up in one list.
class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before every test, ahead of any widget being built.
        testApplication();
    }
    // Points the window at the scripted dialogs, so a test queues answers in dialogs.saves before
    // triggering and reads dialogs.offers after, then runs one idle pass before any action is
    // triggered.
    std::unique_ptr<MainWindow> makeForm()
    {
        auto form = std::make_unique<MainWindow>(context);
        form->setDialogs(&dialogs);
        form->idle();
        return form;
    }
    // Adds an in-memory sound of length 0.1 with no format of its own and marks it modified so a
    // save command has work to do; 0.1 at 8000 Hz is the 800 frames the NewSoundSave table
    // expects.
    SoundChild* newSound(MainWindow& form, int channels, int rate)
    {
        SoundChild* sound = form.addSound(std::make_unique<SoundDocument>(
            context.documents, 0.1, rate, channels, MemoryKind, Referencer<Oap::Format>()));
        sound->document().modified = true;
        form.idle();
        return sound;
    }
    // Joins name under the files folder, for example path("in.wav") is files.path() + "/in.wav".
    std::string path(const char* name) const { return files.path() + "/" + name; }

    TemporaryFolder home;
    TemporaryFolder files;
    TestEditorContext context;
    ScriptedDialogs dialogs;
};

// One row of the attribute table; name becomes the test's suffix through the instantiation's name
// lambda.
struct AttributesCase {
    const char* name;
    const char* made; // sox's options for the source file
    const char* proposed; // attributes the dialog proposes for it
    const char* chosen; // attributes picked, empty keeps the proposal
    const char* facts; // soxi: bits, encoding, channels, rate, frames
    // How far each of our samples may be from the source's as read, in full
    // scale; 0: bit for bit the same.
    double tolerance;
};

class SaveAsAttributes : public SaveDialogTest, public ::testing::WithParamInterface<AttributesCase> { };

// Makes a source with sox, opens it, saves it under the chosen attributes and then compares the
// two files sample by sample.
TEST_P(SaveAsAttributes, WriteTheChosenFormat)
{
    SKIP_WITHOUT(requireTool("sox"));
    SKIP_WITHOUT(requireTool("python3"));
    const AttributesCase& row = GetParam();
    std::string in = path("in.wav"), out = path("out.wav");
    // Two sines at volume 0.7 for 0.25 s; the duration gives the frame counts in facts: 44100 ×
    // 0.25 = 11025, 8000 × 0.25 = 2000, and 22050 × 0.25 = 5512.5, which soxi reports as 5512.
    run(std::string("sox -n ") + row.made + " '" + in + "' synth 0.25 sine 440 sine 550 vol 0.7");
    auto form = makeForm();
    ASSERT_TRUE(form->openFile(QString::fromStdString(in)));

    // No extension: the type's own is added.
    dialogs.saves.push_back({ QString::fromStdString(path("out")), {}, QString::fromUtf8(row.chosen) });
    // The queued answer gives the name "out", no type and row.chosen as attribute; the offer the
    // dialog records is checked next.
    form->action("FileSaveAs")->trigger();
    ASSERT_EQ(dialogs.offers.size(), 1u);
    EXPECT_EQ(dialogs.offers[0].type, QStringLiteral("Wave (*.wav)"));
    EXPECT_EQ(dialogs.offers[0].attribute, QString::fromUtf8(row.proposed));
    // The proposed name is the source's path with its extension dropped, "in", to which the type's
    // ".wav" is added on save.
    EXPECT_EQ(dialogs.offers[0].proposed, QString::fromStdString(path("in")));
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(soxiFacts(out), row.facts);

    // Converting both files to 32-bit signed raw lets one script compare them whatever format was
    // written.
    for (const std::string& file : { in, out })
        run("sox '" + file + "' -t raw -e signed -b 32 '" + file + ".raw'");
    // The script reads little-endian 32-bit ints; with tolerance 0 every pair must be equal,
    // otherwise the output sample b/2^31 must lie within t of the source a/65536/32767, the
    // source's 16-bit value over 32767; the lengths must match too.
    std::string script = std::string("import struct,sys\n"
                                     "def ints(p):\n"
                                     "  d=open(p,'rb').read(); return struct.unpack('<%di' % (len(d)//4), d)\n"
                                     "s=ints(sys.argv[1]); o=ints(sys.argv[2])\n"
                                     "t=float(sys.argv[3])\n"
                                     "print(len(s)==len(o) and all((a==b) if t==0 else abs(b/2**31-a/65536/32767)<=t"
                                     " for a,b in zip(s,o)))\n");
    std::FILE* file = std::fopen(path("check.py").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(script.c_str(), file);
    std::fclose(file);
    char tolerance[32];
    // %.17g writes the double with enough digits to read back the same value; 1.0/128 prints as
    // 0.0078125.
    std::snprintf(tolerance, sizeof tolerance, "%.17g", row.tolerance);
    EXPECT_EQ(
        run("python3 '" + path("check.py") + "' '" + in + ".raw' '" + out + ".raw' " + tolerance + " 2>&1"), "True\n");
    closeAll(*form);
}

// Our 16-bit samples read as a / 32767; each row's tolerance is one step of
// the format written. Untouched samples widened to 24 bits keep their
// values, bit for bit as sox reads them.
INSTANTIATE_TEST_SUITE_P(Table, SaveAsAttributes,
    ::testing::Values(AttributesCase { "to24Bit", "-r 44100 -c 2 -b 16", "PCM signed 16 bit, stereo",
                          "PCM signed 24 bit, stereo", "24, Signed Integer PCM, 2, 44100, 11025", 0.0 },
        AttributesCase { "to8Bit", "-r 44100 -c 2 -b 16", "PCM signed 16 bit, stereo", "PCM unsigned 8 bit, stereo",
            "8, Unsigned Integer PCM, 2, 44100, 11025", 1.0 / 128 },
        AttributesCase { "toFloat", "-r 8000 -c 1 -b 16", "PCM signed 16 bit, mono", "IEEE float signed 32 bit, mono",
            "32, Floating Point PCM, 1, 8000, 2000", 1.0e-6 },
        AttributesCase { "keepsItsOwn8BitMono", "-r 8000 -c 1 -b 8", "PCM unsigned 8 bit, mono", "",
            "8, Unsigned Integer PCM, 1, 8000, 2000", 0 },
        AttributesCase { "keepsItsOwn24Bit", "-r 22050 -c 2 -b 24", "PCM signed 24 bit, stereo", "",
            "24, Signed Integer PCM, 2, 22050, 5512", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Copies only frames 1000 to 3000 of a one-second 8000 Hz stereo file to a new file in 24 bits,
// while the open document stays tied to its source.
TEST_F(SaveDialogTest, SelectionSavesInTheChosenAttributesAndKeepsTheDocument)
{
    SKIP_WITHOUT(requireTool("sox"));
    SKIP_WITHOUT(requireTool("python3"));
    std::string in = path("in.wav"), out = path("part.wav");
    run("sox -n -r 8000 -c 2 -b 16 '" + in + "' synth 1 sine 440");
    auto form = makeForm();
    ASSERT_TRUE(form->openFile(QString::fromStdString(in)));
    SoundChild* sound = form->activeSound();
    // 3000 − 1000 gives the 2000 frames soxi reports for part.wav.
    sound->setSelection(1000, 3000);
    form->idle();
    dialogs.saves.push_back({ QString::fromStdString(out), {}, QStringLiteral("PCM signed 24 bit, stereo") });
    form->action("EditCopyTo")->trigger();
    ASSERT_EQ(dialogs.offers.size(), 1u);
    // The offer proposes the source's own 16-bit stereo; the queued answer overrides it with 24
    // bit.
    EXPECT_EQ(dialogs.offers[0].attribute, QStringLiteral("PCM signed 16 bit, stereo"));
    EXPECT_EQ(soxiFacts(out), "24, Signed Integer PCM, 2, 8000, 2000");
    EXPECT_EQ(sound->document().fileName, in) << "the document keeps its own file";
    closeAll(*form);
}

// One row of the default-save table; type and attributes are written into the options before the
// sound is made.
struct DefaultSaveCase {
    const char* name;
    bool useDefaultSave;
    const char* type;
    const char* attributes;
    int offeredTypes; // 1: only the default type is offered; 0: all
    const char* offeredAttributes;
    const char* facts;
};

class NewSoundSave : public SaveDialogTest, public ::testing::WithParamInterface<DefaultSaveCase> { };

// A new mono 8000 Hz sound has no file, so FileSave asks for a name; with the default save on and
// its type known, only Wave is offered and the stored stereo text is offered in its mono form.
TEST_P(NewSoundSave, UsesTheDefaultTypeWhenAsked)
{
    SKIP_WITHOUT(requireTool("sox"));
    const DefaultSaveCase& row = GetParam();
    auto form = makeForm();
    form->options().useDefaultSave = row.useDefaultSave;
    form->options().defaultSaveType = row.type;
    form->options().defaultSaveAttributes = row.attributes;
    SoundChild* sound = newSound(*form, 1, 8000);
    // No type and no attribute: the save keeps whatever the dialog offered, so the file shows
    // which proposal was made.
    dialogs.saves.push_back({ QString::fromStdString(path("new")), {}, {} });
    form->action("FileSave")->trigger();
    ASSERT_EQ(dialogs.offers.size(), 1u);
    // offeredTypes 1 demands exactly the Wave label; 0 only demands a non-empty list.
    if (row.offeredTypes == 1)
        EXPECT_EQ(dialogs.offers[0].types, QStringList { QStringLiteral("Wave (*.wav)") });
    else
        EXPECT_GT(dialogs.offers[0].types.size(), 0);
    EXPECT_EQ(dialogs.offers[0].attribute, QString::fromUtf8(row.offeredAttributes));
    EXPECT_EQ(soxiFacts(path("new.wav")), row.facts);
    // A successful save names the document after the written file and clears its modified flag.
    EXPECT_EQ(sound->document().fileName, path("new.wav"));
    EXPECT_FALSE(sound->document().modified);
    closeAll(*form);
}

// Rows: the option on with a known type narrows the offer to Wave, 24 bit mono; the option off, or
// a type name no module has, falls back to the full dialog with the 16-bit mono proposal; all have
// 800 frames, 0.1 s at 8000 Hz.
INSTANTIATE_TEST_SUITE_P(Table, NewSoundSave,
    ::testing::Values(DefaultSaveCase { "defaultType", true, "Wave", "PCM signed 24 bit, stereo", 1,
                          "PCM signed 24 bit, mono", "24, Signed Integer PCM, 1, 8000, 800" },
        DefaultSaveCase { "optionOff", false, "Wave", "PCM signed 24 bit, stereo", 0, "PCM signed 16 bit, mono",
            "16, Signed Integer PCM, 1, 8000, 800" },
        // A type no longer there: the whole dialog asks.
        DefaultSaveCase { "typeGone", true, "Nothing", "PCM signed 24 bit, stereo", 0, "PCM signed 16 bit, mono",
            "16, Signed Integer PCM, 1, 8000, 800" }),
    [](const auto& info) { return std::string(info.param.name); });

// No answers are queued, so both prompts end without a name; even with the default save on,
// FileSave still prompts for a sound that has none, giving two offers, and the sound stays
// modified, unnamed and unwritten.
TEST_F(SaveDialogTest, CancellingTheNameSavesNothing)
{
    auto form = makeForm();
    form->options().useDefaultSave = true;
    form->options().defaultSaveType = "Wave";
    SoundChild* sound = newSound(*form, 2, 8000);
    form->action("FileSave")->trigger();
    form->action("FileSaveAs")->trigger();
    EXPECT_EQ(dialogs.offers.size(), 2u);
    EXPECT_TRUE(sound->document().modified);
    EXPECT_TRUE(sound->document().fileName.empty());
    EXPECT_TRUE(std::filesystem::is_empty(files.path()));
    closeAll(*form);
}

// A compression service of one format, so that what is offered does not
// depend on the codecs FFmpeg was built with.
class OneCodec final : public CompressionService {
public:
    std::unique_ptr<CompressionStream> open(const WaveRecord&, const WaveRecord&) override { return nullptr; }
    // Exactly one format, which the test looks for among the Wave attributes as "Fake codec"; open
    // is not reached because the test never queues a name to save under.
    std::vector<WaveRecord> formats() override { return { WaveRecord::make(0x11, 1, 8000, 256, 4, 4055) }; }
    std::string tagName(int) override { return "Fake"; }
    std::string details(const WaveRecord&) override { return "codec"; }
};

// The start-up option that keeps the compression service out leaves its
// formats out of the save dialog; the editor applies it as it starts.
TEST_F(SaveDialogTest, CompressedFormatsAreOfferedUnlessTheStartupOptionKeepsThemOut)
{
    // Declared outside the loop so it outlives every per-row context that holds a pointer to it.
    OneCodec codec;
    struct Row {
        int startupOptions;
        bool offered;
    };
    // Only the row that sets DisableACM keeps the codec out; DisableOpenGL alone and no options at
    // all leave it offered.
    for (Row row : { Row { DisableOpenGL, true }, Row { DisableOpenGL | DisableACM, false }, Row { 0, true } }) {
        SCOPED_TRACE(row.startupOptions);
        // Each start of the editor: the save formats are made once a run.
        TestEditorContext started;
        started.engine.plugins().audio.builtin().setCompressionService(&codec);
        // Written before the window is built, because the option is read as the editor starts.
        SettingsKey(started.settings(), optionsKey).writeInteger("StartupOptions", row.startupOptions);
        auto form = std::make_unique<MainWindow>(started);
        form->setDialogs(&dialogs);
        form->idle();
        SoundChild* sound = form->addSound(std::make_unique<SoundDocument>(
            started.documents, 0.1, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
        sound->document().modified = true;
        form->idle();
        // dialogs is shared across rows, so clearing makes offer 0 this row's own.
        dialogs.offers.clear();
        form->action("FileSaveAs")->trigger();
        ASSERT_EQ(dialogs.offers.size(), 1u);
        const SaveOffer& offer = dialogs.offers[0];
        EXPECT_TRUE(offer.type.startsWith("Wave")) << offer.type.toStdString();
        EXPECT_EQ(offer.attributes.contains(QStringLiteral("Fake codec")), row.offered);
        // Wave's list has 16 entries on its own; the one codec format makes it 17.
        EXPECT_EQ(offer.attributes.size(), row.offered ? 17 : 16);
        closeAll(*form);
    }
}

// One row of the start-folder table; expected names the subfolder whose path, with a trailing
// slash, should be proposed.
struct FolderCase {
    const char* name;
    bool useLastFolder;
    bool soundFolderSet;
    bool savedBefore; // a sound was saved into the "last" folder first
    const char* expected; // "sound" or "last"
};

class StartFolder : public SaveDialogTest, public ::testing::WithParamInterface<FolderCase> { };

// Both folders exist up front; when savedBefore is set a first sound is saved into "last", so the
// last-folder option has something to follow.
TEST_P(StartFolder, FollowsTheFolderOptions)
{
    const FolderCase& row = GetParam();
    std::filesystem::create_directory(path("sound"));
    std::filesystem::create_directory(path("last"));
    auto form = makeForm();
    form->options().useLastFolder = row.useLastFolder;
    // An empty soundFolder means no sound folder is set.
    form->options().soundFolder = row.soundFolderSet ? path("sound") : "";
    if (row.savedBefore) {
        newSound(*form, 1, 8000);
        dialogs.saves.push_back({ QString::fromStdString(path("last/first.wav")), {}, {} });
        form->action("FileSaveAs")->trigger();
        ASSERT_TRUE(std::filesystem::exists(path("last/first.wav")));
    }
    newSound(*form, 1, 8000);
    // No name is queued for this Save As, so it only records its offer; back() picks it over the
    // first save's offer.
    form->action("FileSaveAs")->trigger();
    ASSERT_FALSE(dialogs.offers.empty());
    EXPECT_EQ(dialogs.offers.back().proposed, QString::fromStdString(path(row.expected) + "/"));
    closeAll(*form);
}

INSTANTIATE_TEST_SUITE_P(Table, StartFolder,
    ::testing::Values(FolderCase { "soundFolder", false, true, false, "sound" },
        FolderCase { "lastFolder", true, true, true, "last" },
        FolderCase { "lastFolderOff", false, true, true, "sound" },
        FolderCase { "nothingSavedYet", true, true, false, "sound" }),
    [](const auto& info) { return std::string(info.param.name); });

// The callback runs when the options dialog opens: it checks the current options are shown, then
// turns the default save off and picks new attributes, and the dialog is accepted afterwards.
TEST_F(SaveDialogTest, FileFormatOptionsEditAndStoreTheDefaultSave)
{
    auto form = makeForm();
    form->options().useDefaultSave = true;
    form->options().defaultSaveType = "Wave";
    form->options().defaultSaveAttributes = "PCM signed 24 bit, stereo";
    form->idle();
    QAction* command = form->action("OptionFileFormats");
    ASSERT_TRUE(command->isEnabled());
    bool shown = false;
    acceptNextDialog([&shown](QDialog& dialog) {
        auto* formats = qobject_cast<FileFormatsDialog*>(&dialog);
        ASSERT_NE(formats, nullptr);
        shown = true;
        EXPECT_EQ(formats->windowTitle(), QStringLiteral("Параметры формата файлов"));
        EXPECT_TRUE(formats->ui->UseDefaultSave->isChecked());
        EXPECT_EQ(formats->ui->DefaultType->currentText(), QStringLiteral("Wave (*.wav)"));
        EXPECT_EQ(formats->ui->DefaultAttributes->currentText(), QStringLiteral("PCM signed 24 bit, stereo"));
        formats->ui->UseDefaultSave->setChecked(false);
        formats->ui->DefaultAttributes->setCurrentText(QStringLiteral("PCM unsigned 8 bit, mono"));
    });
    // Triggering is what shows the dialog and runs the callback, so shown stays false if no dialog
    // opened.
    command->trigger();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(form->options().useDefaultSave);
    EXPECT_EQ(form->options().defaultSaveAttributes, "PCM unsigned 8 bit, mono");
    SettingsKey stored(context.settings(), optionsKey);
    // The type was not touched in the dialog, so the stored type is still the one shown.
    EXPECT_EQ(stored.readText("DefaultSaveType", ""), "Wave");
    EXPECT_EQ(stored.readText("DefaultSaveAttributes", ""), "PCM unsigned 8 bit, mono");
    // The default of true makes the check fail if the key was never written.
    EXPECT_FALSE(stored.readBool("UseDefaultSave", true));
    closeAll(*form);
}

// One row of the load table; shownAttributes is both what the dialog should display and what store
// should write back.
struct FormatsLoadCase {
    const char* name;
    const char* type;
    const char* attributes;
    const char* shownAttributes;
};

class FileFormatsLoad : public SaveDialogTest, public ::testing::WithParamInterface<FormatsLoadCase> { };

// Builds the options dialog straight from a format list, without a window; an empty, unknown type
// or unknown attributes fall back to Wave with "PCM signed 16 bit, stereo", and storing writes
// back what is shown.
TEST_P(FileFormatsLoad, ShowsTheStoredChoiceOrTheDefault)
{
    const FormatsLoadCase& row = GetParam();
    SaveFormatList list(builtinModules(), filePresets(context.settings()));
    FileFormatsDialog form(context.documents, list);
    Options options;
    options.defaultSaveType = row.type;
    options.defaultSaveAttributes = row.attributes;
    form.load(options);
    EXPECT_EQ(form.ui->DefaultType->currentText(), QStringLiteral("Wave (*.wav)"));
    EXPECT_EQ(form.ui->DefaultAttributes->currentText(), QString::fromUtf8(row.shownAttributes));
    Options stored;
    form.store(stored);
    EXPECT_EQ(stored.defaultSaveType, "Wave");
    EXPECT_EQ(stored.defaultSaveAttributes, row.shownAttributes);
}

INSTANTIATE_TEST_SUITE_P(Table, FileFormatsLoad,
    ::testing::Values(
        FormatsLoadCase { "stored", "Wave", "IEEE float signed 32 bit, mono", "IEEE float signed 32 bit, mono" },
        FormatsLoadCase { "nothingStored", "", "", "PCM signed 16 bit, stereo" },
        FormatsLoadCase { "typeGone", "Nothing", "Fake 8000 mono", "PCM signed 16 bit, stereo" },
        FormatsLoadCase { "attributesGone", "Wave", "PCM signed 13 bit, mono", "PCM signed 16 bit, stereo" }),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the extension table; saved is relative to the files folder.
struct ExtensionCase {
    const char* name;
    const char* typed; // the name typed in the dialog
    const char* type; // the type label chosen in the dialog
    const char* saved; // the file written
    const char* soxType; // its type as soxi reads it
};

class SaveAsExtension : public SaveDialogTest, public ::testing::WithParamInterface<ExtensionCase> { };

// The type follows a typed extension that a type claims; a name without an
// extension, or with one no type claims, gets the chosen type's. The data
// always matches the extension, as sox reads it.
TEST_P(SaveAsExtension, TheFileIsOfTheTypeItsExtensionSays)
{
    // A 24-bit source, so the bit check shows the depth carried over whichever type is written.
    SKIP_WITHOUT(requireTool("sox"));
    const ExtensionCase& row = GetParam();
    std::string in = path("in.wav");
    run("sox -n -r 44100 -c 2 -b 24 '" + in + "' synth 0.1 sine 440");
    auto form = makeForm();
    ASSERT_TRUE(form->openFile(QString::fromStdString(in)));
    dialogs.saves.push_back({ QString::fromStdString(path(row.typed)), QString::fromUtf8(row.type), {} });
    form->action("FileSaveAs")->trigger();
    ASSERT_TRUE(std::filesystem::exists(path(row.saved))) << row.saved;
    EXPECT_EQ(run("soxi -t '" + path(row.saved) + "' 2>&1"), std::string(row.soxType) + "\n");
    EXPECT_EQ(run("soxi -b '" + path(row.saved) + "' 2>&1"), "24\n") << "a type switch keeps 24 bits";
    EXPECT_EQ(form->activeSound()->document().fileName, path(row.saved));
    int written = 0;
    // Counting every entry in the folder shows no second file, such as both "pitch.wav" and
    // "pitch.wav.aif", was written.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files.path()))
        ++written;
    EXPECT_EQ(written, 2) << "the source and the one file saved";
    closeAll(*form);
}

// Extensions are matched regardless of case ("PITCH.WAV" stays Wave); an extension no type claims
// is kept and the chosen type's is appended, so "pitch.v2" becomes "pitch.v2.aif".
INSTANTIATE_TEST_SUITE_P(Table, SaveAsExtension,
    ::testing::Values(ExtensionCase { "waveTypedUnderApple", "pitch.wav", "Apple (*.aif)", "pitch.wav", "wav" },
        ExtensionCase { "appleTypedUnderWave", "pitch.aiff", "Wave (*.wav)", "pitch.aiff", "aiff" },
        ExtensionCase { "matching", "pitch.aif", "Apple (*.aif)", "pitch.aif", "aiff" },
        ExtensionCase { "missing", "pitch", "Apple (*.aif)", "pitch.aif", "aiff" },
        ExtensionCase { "unknown", "pitch.v2", "Apple (*.aif)", "pitch.v2.aif", "aiff" },
        ExtensionCase { "upperCase", "PITCH.WAV", "Apple (*.aif)", "PITCH.WAV", "wav" }),
    [](const auto& info) { return std::string(info.param.name); });

// "Custom" of the MPEG type opens its settings page; the bit rate chosen
// there is the one the saved file has, as ffprobe reads it.
TEST_F(SaveDialogTest, CustomOpensTheMp3PageAndItsBitRateReachesTheFile)
{
    SKIP_WITHOUT(requireTool("sox"));
    SKIP_WITHOUT(requireTool("ffprobe"));
    std::string in = path("in.wav");
    run("sox -n -r 44100 -c 2 -b 16 '" + in + "' synth 2 sine 440 sine 660");
    auto form = makeForm();
    ASSERT_TRUE(form->openFile(QString::fromStdString(in)));
    std::vector<int> offered;
    // The callback runs when the Custom page opens; it records every bit rate the combo offers
    // through its item data and picks 192000.
    acceptNextDialog([&offered](QDialog& dialog) {
        auto* bitRate = dialog.findChild<QComboBox*>(QStringLiteral("Bitrate"));
        ASSERT_NE(bitRate, nullptr);
        for (int i = 0; i < bitRate->count(); ++i)
            offered.push_back(bitRate->itemData(i).toInt());
        bitRate->setCurrentIndex(bitRate->findData(192000));
    });
    dialogs.saves.push_back({ QString::fromStdString(path("custom")), QStringLiteral("MPEG Audio (*.mp3)"),
        QStringLiteral("Custom") });
    form->action("FileSaveAs")->trigger();
    // An empty list means the callback never ran, so no page was shown.
    ASSERT_FALSE(offered.empty()) << "the MP3 page was not shown";
    ASSERT_TRUE(std::filesystem::exists(path("custom.mp3")));
    EXPECT_EQ(run("ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 '"
                  + path("custom.mp3") + "' 2>&1"),
        "192000\n");

    // The page starts from the settings made last time, and cancelling it
    // saves with the entry proposed before.
    int shownRate = 0;
    // Returning false cancels the page; shownRate records the rate the page started with.
    answerNextDialog([&shownRate](QDialog& dialog) {
        auto* bitRate = dialog.findChild<QComboBox*>(QStringLiteral("Bitrate"));
        // A missing combo leaves 0, failing the check below rather than dereferencing null.
        shownRate = bitRate ? bitRate->currentData().toInt() : 0;
        return false;
    });
    dialogs.saves.push_back({ QString::fromStdString(path("again")), QStringLiteral("MPEG Audio (*.mp3)"),
        QStringLiteral("Custom") });
    form->action("FileSaveAs")->trigger();
    EXPECT_EQ(shownRate, 192000);
    ASSERT_TRUE(std::filesystem::exists(path("again.mp3")));
    closeAll(*form);
}

// The real dialog: picking another type offers that type's attributes with
// its proposed entry, and the choice comes back with the name.
TEST_F(SaveDialogTest, TheFileDialogCarriesTheAttributes)
{
    // Drives QtUserDialogs directly with two made-up types and attribute lists, without any window
    // or sound.
    QWidget owner;
    QtUserDialogs real(&owner);
    SaveAsChoice choice;
    choice.types = QStringList { QStringLiteral("Alpha (*.a)"), QStringLiteral("Beta (*.b)") };
    choice.attributes = [](int type) {
        return type == 0 ? QStringList { QStringLiteral("a1"), QStringLiteral("a2") }
                         : QStringList { QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3") };
    };
    // Type 0 proposes entry 0 and type 1 proposes entry 1, while the starting attribute is 1: the
    // first offer shows "a2", so the starting choice wins over type 0's proposal.
    choice.proposedAttribute = [](int type) { return type == 0 ? 0 : 1; };
    choice.type = 0;
    choice.attribute = 1;
    QString target = QString::fromStdString(path("chosen.b"));
    QStringList firstOffer, secondOffer;
    QString firstCurrent, secondCurrent;
    acceptNextDialog([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr);
        auto* attributes = files->findChild<QComboBox*>(QStringLiteral("Attributes"));
        ASSERT_NE(attributes, nullptr);
        for (int i = 0; i < attributes->count(); ++i)
            firstOffer << attributes->itemText(i);
        firstCurrent = attributes->currentText();
        auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's pick, so
        // both signals are emitted by hand to reach the code that swaps the attribute list.
        types->setCurrentIndex(1);
        // What a user's pick sends.
        emit types->activated(1);
        emit types->textActivated(types->itemText(1));
        for (int i = 0; i < attributes->count(); ++i)
            secondOffer << attributes->itemText(i);
        // After the switch the list is type 1's, with its proposed entry 1, "b2", current; index 2
        // then picks "b3".
        secondCurrent = attributes->currentText();
        attributes->setCurrentIndex(2);
        files->selectFile(target);
    });
    // The chosen type and attribute come back by updating choice; the return value is the selected
    // name.
    QString name = real.saveFileAs(QString::fromStdString(files.path() + "/"), choice);
    EXPECT_EQ(firstOffer, (QStringList { QStringLiteral("a1"), QStringLiteral("a2") }));
    EXPECT_EQ(firstCurrent, QStringLiteral("a2"));
    EXPECT_EQ(secondOffer, (QStringList { QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3") }));
    EXPECT_EQ(secondCurrent, QStringLiteral("b2"));
    EXPECT_EQ(name, target);
    EXPECT_EQ(choice.type, 1);
    EXPECT_EQ(choice.attribute, 2);
}

} // namespace
