/*
 * Tests the application model with gtest, most through tables of cases fed to parameterised tests
 * named after each case. Covered are command-line switches and help, joining and splitting file
 * names passed between instances, the recent-files list, options read and written through a
 * settings store with their range checks, and main window placement. Also covered: applying
 * options to the engine, the rules that enable commands, save names and types, rate commands with
 * undo, and tool bar layouts. Tests that touch stored settings use the SettingsTest fixture,
 * reached through settings.store().
 */
#include "app/command_line.h"
#include "app/commands.h"
#include "app/options.h"
#include "app/rate_commands.h"
#include "app/recent_files.h"
#include "app/save_types.h"
#include "audiofile/audio_module.h"
#include "audiofile/save_format.h"
#include "app/tool_bar_layout.h"
#include "config/config_store.h"
#include "config/settings_key.h"
#include "document/sound_document.h"
#include "storage/temporary_files.h"
#include "support/temporary_folder.h"

#include "support/own_settings.h"

#include "ostrevan/effect.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

// Each test gets its own settings file.
class SettingsTest : public ::testing::Test {
protected:
    // Built afresh for every test, so nothing one test writes to the store is seen by another.
    OwnSettings settings;
};

using Args = std::vector<std::string>;

// switches is the expected bit mask of recognised switches; files holds the non-switch arguments
// in their given order.
struct SwitchCase {
    const char* name;
    Args arguments;
    int switches;
    Args files;
};

class Switches : public ::testing::TestWithParam<SwitchCase> { };

TEST_P(Switches, AreTakenOnlyWhenTheWholeArgumentNamesOne)
{
    // The parser returns the switch bits and the leftover arguments in one CommandLine.
    CommandLine line = parseCommandLine(GetParam().arguments);
    EXPECT_EQ(line.switches, GetParam().switches);
    EXPECT_EQ(line.arguments, GetParam().files);
}

// A switch is taken only when the whole argument, after one '/' or '-', names it in any case. So
// "/play/x.wav", "-pla", "-playing", "--play" and a lone "-" or "/" stay files. The eight switches
// together give 0xFF, one bit each. The name lambda makes each case name the test's name, so names
// must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Table, Switches,
    ::testing::Values(SwitchCase { "none", {}, 0, {} },
        SwitchCase { "absolutePathIsAFile", { "/home/u/a.wav" }, 0, { "/home/u/a.wav" } },
        SwitchCase { "pathNamedLikeASwitch", { "/play/x.wav", "/new" }, SwitchNew, { "/play/x.wav" } },
        SwitchCase { "slashSwitch", { "/nosplash", "t.wav" }, SwitchNoSplash, { "t.wav" } },
        SwitchCase { "dashSwitchAnyCase", { "-SaMe", "-PLAY", "-Close" }, SwitchSame | SwitchPlay | SwitchClose, {} },
        SwitchCase { "allEight", { "-nosplash", "-install", "-config", "-same", "-play", "-record", "-new", "-close" },
            0xFF, {} },
        SwitchCase { "prefixOfASwitchIsAFile", { "-pla", "-playing" }, 0, { "-pla", "-playing" } },
        SwitchCase { "loneDash", { "-", "/" }, 0, { "-", "/" } },
        SwitchCase { "orderOfFilesKept", { "b.wav", "-same", "a.wav" }, SwitchSame, { "b.wav", "a.wav" } },
        SwitchCase { "doubleDashIsNotASwitch", { "--play" }, 0, { "--play" } }),
    [](const auto& info) { return info.param.name; });

TEST(Switches, HelpIsAskedByItsTwoSpellingsOnly)
{
    // Only "--help" and "-h" ask for help, in exactly that case and anywhere in the list; "-help"
    // and "--HELP" do not.
    struct Row {
        Args arguments;
        bool help;
    } rows[] = { { { "--help" }, true }, { { "a.wav", "-h" }, true }, { { "-help" }, false }, { { "--HELP" }, false },
        { { "-play" }, false } };
    for (const Row& row : rows)
        EXPECT_EQ(parseCommandLine(row.arguments).help, row.help) << row.arguments.front();
}

TEST(PendingRequests, FollowTheSwitches)
{
    // Play, close, record and new become pending requests of the same kind. The other four
    // switches yield none, so the third check expects 0.
    EXPECT_EQ(pendingRequests(SwitchPlay | SwitchClose), PendingPlay | PendingClose);
    EXPECT_EQ(pendingRequests(SwitchRecord | SwitchNew), PendingRecord | PendingNew);
    EXPECT_EQ(pendingRequests(SwitchNoSplash | SwitchSame | SwitchInstall | SwitchConfig), 0);
}

struct HandOverCase {
    const char* name;
    Args names;
};

class HandOver : public ::testing::TestWithParam<HandOverCase> { };

TEST_P(HandOver, NamesSurviveTheTrip)
{
    // A join followed by a split must give back the same names. ASSERT_TRUE stops the case when
    // the split refuses the text.
    std::string text = joinHandOver(GetParam().names);
    auto back = splitHandOver(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, GetParam().names);
}

// Cases with names that hold spaces, non-ASCII letters or quotes anywhere, including names made
// only of quotes.
INSTANTIATE_TEST_SUITE_P(Table, HandOver,
    ::testing::Values(HandOverCase { "one", { "/a/b.wav" } }, HandOverCase { "two", { "/a/b.wav", "/c d/e.wav" } },
        // Quotes at the edges of names are where joining without a
        // separator became ambiguous.
        HandOverCase { "quoteAtEnd", { "/x/a\"", "/x/b" } }, HandOverCase { "quoteAtStart", { "/x/a", "\"b" } },
        HandOverCase { "onlyQuotes", { "\"\"", "\"" } },
        HandOverCase { "spacesAndUnicode", { "/музыка/ a .wav ", "/t" } }),
    [](const auto& info) { return info.param.name; });

TEST(HandOver, JoinsWithOneSpace)
{
    // Each name goes in double quotes, a quote inside it is doubled, and one space separates
    // names: "/b\"c" becomes "\"/b\"\"c\"".
    EXPECT_EQ(joinHandOver({ "/a", "/b\"c" }), "\"/a\" \"/b\"\"c\"");
}

TEST(HandOver, RefusesAnythingButAStrictList)
{
    // Refused in turn: an unterminated name after a doubled quote, an unterminated name, an
    // unquoted name, two spaces between names, a trailing space, a leading space, and text after a
    // closing quote.
    for (const char* text : { "\"/a\"\"/b", "\"/a", "/a", "\"/a\"  \"/b\"", "\"/a\" ", " \"/a\"", "\"/a\"x" })
        EXPECT_FALSE(splitHandOver(text)) << text;
    // Empty text is no refusal: it splits into an empty list.
    EXPECT_EQ(splitHandOver(""), std::vector<std::string> {});
    // Two quotes inside a name are one quote of that name, never a boundary.
    EXPECT_EQ(splitHandOver("\"/a\"\"/b\""), std::vector<std::string> { "/a\"/b" });
}

TEST(RecentFiles, KeepsTenNewestClosedFirstAndComparesExactly)
{
    // Twelve adds keep the ten newest, /f11 first down to /f2; /f0 and /f1 drop off.
    RecentFiles recent;
    for (int i = 0; i < 12; ++i)
        recent.add("/f" + std::to_string(i));
    EXPECT_EQ(recent.names()[0], "/f11");
    EXPECT_EQ(recent.names()[9], "/f2");
    // The list holds ten already, so moving /f5 up removes nothing and /f2 stays tenth.
    recent.add("/f5"); // moves to the top, nothing falls off
    EXPECT_EQ(recent.names()[0], "/f5");
    EXPECT_EQ(recent.names()[9], "/f2");
    // Names compare case-sensitively, so /F5 is a new entry. It pushes /f2 off, leaving /f3 last.
    recent.add("/F5"); // another file on this system
    EXPECT_EQ(recent.names()[0], "/F5");
    EXPECT_EQ(recent.names()[1], "/f5");
    EXPECT_EQ(recent.names()[9], "/f3");
    // names() always has ten slots, and a freed one reads as an empty string.
    recent.remove("/f5"); // opened: later names move up, the last slot empties
    EXPECT_EQ(recent.names()[1], "/f11");
    EXPECT_EQ(recent.names()[9], "");
}

TEST_F(SettingsTest, RecentFilesRoundTripThroughTheStoreClosingGaps)
{
    {
        // Values "0" and "3" leave gaps at 1 and 2 to show reading closes them.
        SettingsKey key(settings.store(), recentFilesKey);
        key.writeText("0", "/a");
        key.writeText("3", "/b");
    }
    RecentFiles recent;
    SettingsKey key(settings.store(), recentFilesKey);
    recent.read(key);
    EXPECT_EQ(recent.names()[0], "/a");
    EXPECT_EQ(recent.names()[1], "/b");
    // After the add, the order is /c, /a, /b, written to values 0, 1, 2.
    recent.add("/c");
    recent.write(key);
    EXPECT_EQ(key.readText("0", ""), "/c");
    EXPECT_EQ(key.readText("2", ""), "/b");
    // The fallback "x" does not come back, so write also stores the unused slots as empty text.
    EXPECT_EQ(key.readText("9", "x"), "");
}

TEST_F(SettingsTest, AbsentOptionsReadAsDefaults)
{
    SettingsKey key(settings.store(), optionsKey);
    // An empty store yields exactly Options{}; the checks below pin a few of those defaults.
    Options options = readOptions(key);
    EXPECT_EQ(options, Options {});
    EXPECT_EQ(options.startupOptions, DisableOpenGL);
    EXPECT_EQ(options.undoLevels, 15);
    EXPECT_TRUE(options.useLastFolder);
    EXPECT_TRUE(options.drawOverview);
    EXPECT_EQ(options.mainWindowMode, MainWindowPlacement::AtStoredLocation);
}

// Fields are set away from their defaults. The whole struct must come back equal, and some values
// are read raw under the names the store keeps.
TEST_F(SettingsTest, OptionsRoundTripUnderTheirStoredNames)
{
    Options written;
    written.soundFolder = "/music";
    written.temporaryFolder = "/scratch";
    written.useRam = true;
    written.confirmSave = true;
    written.useCueFile = true;
    written.undoLevels = 40;
    written.presetZoom = 2.5;
    written.mouseWheel = 2;
    written.mainWindowLocation = { 10, 20, 810, 620 };
    written.startupOptions = FixFPU | DisableACM;
    written.controlVisible = false;
    {
        SettingsKey key(settings.store(), optionsKey);
        writeOptions(key, written);
    }
    SettingsKey key(settings.store(), optionsKey);
    EXPECT_EQ(readOptions(key), written);
    EXPECT_EQ(key.readText("TempoararyFolder", ""), "/scratch");
    EXPECT_EQ(key.readInteger("UndoLevels", 0), 40);
    EXPECT_TRUE(key.readBool("UseRam", false));
    EXPECT_EQ(key.readInteger("StartupOptions", 0), FixFPU | DisableACM);
    // controlVisible is stored under "Visible"; the fallback true is passed so a stored false is
    // what is seen.
    EXPECT_FALSE(key.readBool("Visible", true));
}

TEST(MainWindowPlace, StoredLocationsOnADesktop)
{
    // A 1920 by 1080 desktop at the origin.
    const ConfigRect desktop { 0, 0, 1920, 1080 };
    struct Row {
        const char* name;
        ConfigRect stored;
        std::optional<ConfigRect> placed;
    } rows[] = {
        { "inside", { 100, 50, 900, 650 }, ConfigRect { 100, 50, 900, 650 } },
        { "fivePixelsOffStays", { -5, -5, 795, 595 }, ConfigRect { -5, -5, 795, 595 } },
        { "sixPixelsOffMoves", { -6, -40, 794, 560 }, ConfigRect { 0, 0, 800, 600 } },
        { "pastTheRightEdge", { 3000, 100, 3800, 700 }, ConfigRect { 0, 100, 800, 700 } },
        { "tooNarrow", { 10, 10, 60, 500 }, std::nullopt },
        { "fiftyOneSquareIsKept", { 10, 10, 61, 61 }, ConfigRect { 10, 10, 61, 61 } },
        { "empty", {}, std::nullopt },
    };
    // The cases: up to five pixels off the desktop stays, six moves the window to the edge keeping
    // its 800 by 600 size, and one far past the right edge moves to x = 0 keeping y. A width of 50
    // is refused while 51 by 51 is kept, and an empty rect is refused.
    for (const Row& row : rows)
        EXPECT_EQ(placeMainWindow(row.stored, desktop), row.placed) << row.name;
}

// A choice's number as read back; the choices are ints and enums.
using ChoiceReader = int (*)(const Options&);
// The member pointer is a template argument, so each field gets its own plain function, and the
// cast lets int and enum fields share one reader type.
template <auto field> int numberOf(const Options& options)
{
    return static_cast<int>(options.*field);
}

// name is the stored value's name, stored the raw number written, and expected the field's value
// after readOptions.
struct StoredChoice {
    const char* name;
    int stored;
    ChoiceReader field;
    int expected;
};

// Joins the fresh-store fixture with the table parameter.
class EnumeratedOptions : public SettingsTest, public ::testing::WithParamInterface<StoredChoice> { };

TEST_P(EnumeratedOptions, OutOfRangeFallsBackToTheDefault)
{
    {
        SettingsKey key(settings.store(), optionsKey);
        // The raw integer is written under its stored name, bypassing writeOptions and its types.
        key.writeInteger(GetParam().name, GetParam().stored);
    }
    SettingsKey key(settings.store(), optionsKey);
    EXPECT_EQ(GetParam().field(readOptions(key)), GetParam().expected);
}

// Each choice falls back to its own default when out of range. MouseWheel keeps 2 but turns 3 and
// -1 into 0; MainWindowMode turns 7 into 2; XAxis keeps 2 but turns 3 into 1. YAxis keeps 4 but
// turns 5 and 100 into 1. UndoLevels turns -3 into 15 yet keeps 0.
INSTANTIATE_TEST_SUITE_P(Table, EnumeratedOptions,
    ::testing::Values(StoredChoice { "MouseWheel", 2, numberOf<&Options::mouseWheel>, 2 },
        StoredChoice { "MouseWheel", 3, numberOf<&Options::mouseWheel>, 0 },
        StoredChoice { "MouseWheel", -1, numberOf<&Options::mouseWheel>, 0 },
        StoredChoice { "InitialZoom", 99, numberOf<&Options::initialZoom>, 0 },
        StoredChoice { "MainWindowMode", 1, numberOf<&Options::mainWindowMode>, 1 },
        StoredChoice { "MainWindowMode", 7, numberOf<&Options::mainWindowMode>, 2 },
        StoredChoice { "SoundWindowMode", -5, numberOf<&Options::soundWindowMode>, 2 },
        StoredChoice { "XAxis", 3, numberOf<&Options::xAxis>, 1 },
        StoredChoice { "YAxis", 100, numberOf<&Options::yAxis>, 1 },
        StoredChoice { "XAxis", 2, numberOf<&Options::xAxis>, 2 },
        StoredChoice { "YAxis", 4, numberOf<&Options::yAxis>, 4 },
        StoredChoice { "YAxis", 5, numberOf<&Options::yAxis>, 1 },
        StoredChoice { "UndoLevels", -3, numberOf<&Options::undoLevels>, 15 },
        StoredChoice { "UndoLevels", 0, numberOf<&Options::undoLevels>, 0 }));

TEST_F(SettingsTest, EngineFollowsTheOptions)
{
    // A folder that exists for the first call; its "/gone" child never does.
    TemporaryFolder scratch;
    Options options;
    options.undoLevels = 3;
    options.useCueFile = true;
    options.temporaryFolder = scratch.path();
    TestDocuments documents;
    // Without useRam the engine stores sound in temporary files and the returned kind says so;
    // undo levels, the cue-file choice and the folder are passed on.
    EXPECT_EQ(applyEngineOptions(options, documents.engine, documents), TempFileKind);
    EXPECT_EQ(documents.undoLevels, 3);
    EXPECT_TRUE(documents.useCueFile);
    EXPECT_EQ(documents.storage().temporaryFolder(), scratch.path());

    options.useRam = true;
    options.useCueFile = false;
    options.temporaryFolder = scratch.path() + "/gone";
    // With useRam the kind becomes MemoryKind from the same call.
    EXPECT_EQ(applyEngineOptions(options, documents.engine, documents), MemoryKind);
    EXPECT_FALSE(documents.useCueFile);
    // A folder that is gone is replaced by the system's, and the choice kept.
    EXPECT_NE(options.temporaryFolder, scratch.path() + "/gone");
    EXPECT_EQ(documents.storage().temporaryFolder(), options.temporaryFolder);
}

// The start-up bits that reach the engine: the progress objects' floating-
// point flags and the compressed WAVE formats of its own built-in types.
TEST_F(SettingsTest, EngineFollowsTheStartupOptions)
{
    struct Row {
        int startupOptions;
        bool clearsFlags;
        bool offersCompressed;
    };
    for (Row row : { Row { defaultStartupOptions, false, true }, Row { FixFPU, true, true },
             Row { DisableACM, false, false }, Row { FixFPU | DisableACM, true, false } }) {
        // Failures are labelled with the row's startup bits.
        SCOPED_TRACE(row.startupOptions);
        // Each row gets its own documents and engine, so one row's flags can't carry into the
        // next.
        TestDocuments documents;
        Options options;
        options.startupOptions = row.startupOptions;
        applyEngineOptions(options, documents.engine, documents);
        EXPECT_EQ(documents.clearFloatingPointFlags, row.clearsFlags);
        EXPECT_EQ(documents.engine.plugins().audio.builtin().choices().compressedFormatsOffered, row.offersCompressed);
    }
}

// The enabling rules: one row per state, the commands expected enabled
// among those the row checks.
struct EnablingCase {
    // Commands absent from expected are not checked in that row.
    const char* name;
    CommandState state;
    std::map<std::string, bool> expected;
};

CommandState sound(int64_t length, int64_t start, int64_t end, int channels = 2)
{
    // An active sound whose view covers its whole length in one window; sound(1000, 10, 20)
    // selects frames 10 to 20 of 1000.
    CommandState s;
    s.soundActive = true;
    s.channels = channels;
    s.length = length;
    s.selectionStart = start;
    s.selectionEnd = end;
    s.viewStart = 0;
    s.viewEnd = length;
    s.windowCount = 1;
    return s;
}

// The commands a window carries out when it carries those of the given parts.
std::vector<bool> carriedBy(int providers)
{
    // One entry per command table row, in table order, so commandIndex positions index the result.
    std::vector<bool> carried;
    for (const Command& command : commandTable())
        carried.push_back((command.provider & providers) != 0);
    return carried;
}

std::vector<bool> carriedByTheEditor()
{
    // The editor carries its own commands plus those of the sound window and the effects.
    return carriedBy(ProvidedHere | ProvidedBySoundWindow | ProvidedByEffects);
}

CommandState with(CommandState s, void (*change)(CommandState&))
{
    // Takes the state by value, applies the change and returns the copy, so one table entry stays
    // one expression.
    change(s);
    return s;
}

class Enabling : public ::testing::TestWithParam<EnablingCase> { };

TEST_P(Enabling, FollowsTheRules)
{
    // Every effect is reported present, so effect commands here depend only on the state's rules.
    auto everyEffect = [](const char*) { return true; };
    std::vector<bool> enabled = enabledCommands(GetParam().state, carriedBy(0x7F), everyEffect);
    for (const auto& [name, expected] : GetParam().expected) {
        // ASSERT stops on a name the table doesn't know before it is used as an index.
        int index = commandIndex(name.c_str());
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(enabled[index], expected) << name;
    }
}

// Rows per state. With no sound, only things like new, open, the CD reader and about are on; a
// clipboard alone enables paste-new only. A whole selection turns off trim, select-all and
// select-view, and with the whole view shown, view-all and zoom-out. An empty selection turns off
// cut, copy, effects and save-selection but keeps trim, marker set and insert silence. An empty
// sound still allows save-as, and a mono sound turns off the channel commands that need two.
INSTANTIATE_TEST_SUITE_P(
    Table, Enabling,
    ::testing::Values(
        EnablingCase{"noSound",
                     CommandState{},
                     {{"FileNew", true}, {"FileOpen", true}, {"FileInformation", false}, {"FileClose", false},
                      {"FileSave", false}, {"EditPaste", false}, {"EditPasteNew", false}, {"EditSelectAll", false},
                      {"EditTrim", false}, {"WindowCascade", false}, {"ToolCDReader", true}, {"HelpAbout", true},
                      {"EffectEcho", false}}},
        EnablingCase{"clipboardWithoutSound",
                     with(CommandState{}, [](CommandState& s) { s.clipboardLength = 10; }),
                     {{"EditPasteNew", true}, {"EditPaste", false}, {"EditMix", false}}},
        EnablingCase{"wholeSelection",
                     sound(1000, 0, 1000),
                     {{"EditTrim", false}, {"EditSelectAll", false}, {"EditCut", true}, {"EditSelectView", false},
                      {"ViewAll", false}, {"ViewZoomIn", true}, {"ViewZoomOut", false}, {"EffectEcho", true}}},
        EnablingCase{"partSelection",
                     sound(1000, 10, 20),
                     {{"EditTrim", true}, {"EditSelectAll", true}, {"EditSelectView", true}, {"FileSaveSelection", true}}},
        EnablingCase{"emptySelection",
                     sound(1000, 5, 5),
                     {{"EditCut", false}, {"EditCopy", false}, {"EditDelete", false}, {"EditMute", false},
                      {"EditTrim", true}, {"FileSaveSelection", false}, {"EffectEcho", false},
                      {"ToolEffectChainEditor", false}, {"EditMarkerSet", true}, {"EditInsertSilence", true}}},
        EnablingCase{"emptySound",
                     sound(0, 0, 0),
                     {{"EditMarkerSet", false}, {"EffectResample", false}, {"EffectPlaybackRate", false},
                      {"ViewSpecify", false}, {"EditTrim", false}, {"EditSelectAll", false}, {"FileSaveAs", true}}},
        EnablingCase{"monoSound",
                     sound(100, 0, 50, 1),
                     {{"EditChannelLeft", false}, {"EditChannelBoth", false}, {"EffectPan", false},
                      {"EffectRemoveVocals", false}, {"EffectEcho", true}, {"EditChannel", true}}},
        EnablingCase{"stereoSound",
                     sound(100, 0, 50, 2),
                     {{"EditChannelLeft", true}, {"EditChannelRight", true}, {"EffectPan", true},
                      {"EffectChannelMix", true}, {"EffectMaxMatch", true}}},
        EnablingCase{"modifiedWithUndo",
                     with(sound(100, 0, 0),
                          [](CommandState& s) {
                              // A modified sound with undo enables save and undo; with no redo
                              // stored, redo stays off.
                              s.modified = true;
                              s.canUndo = true;
                          }),
                     {{"FileSave", true}, {"EditUndo", true}, {"EditRedo", false}}},
        EnablingCase{"pasteNeedsClipboard",
                     with(sound(100, 0, 0), [](CommandState& s) { s.clipboardLength = 1; }),
                     {{"EditPaste", true}, {"EditPasteAtEnd", true}, {"EditMix", true}, {"EditCrossfade", true},
                      {"EditReplace", true}, {"EditOverwrite", true}}},
        EnablingCase{"spans",
                     with(sound(44100 * 10, 0, 0),
                          [](CommandState& s) {
                              // Ten seconds at 44100 viewed at 10 frames per pixel: the one-second
                              // span and 1:1 zoom are on, while 10 seconds, one minute and 10:1
                              // zoom are off.
                              s.rate = 44100;
                              s.framesPerPixel = 10;
                          }),
                     {{"View1Second", true}, {"View10Seconds", false}, {"View1Minute", false},
                      {"ViewZoom10to1", false}, {"ViewZoom1to1", true}}},
        EnablingCase{"amplitude",
                     with(sound(100, 0, 0),
                          [](CommandState& s) {
                              // The shown amplitude range is ±1/2^24: vertical zoom in is off,
                              // while zoom out and zoom all stay on.
                              s.amplitudeLow = -1.0 / (1 << 24);
                              s.amplitudeHigh = 1.0 / (1 << 24);
                          }),
                     {{"ViewVerticalZoomAll", true}, {"ViewVerticalZoomOut", true}, {"ViewVerticalZoomIn", false}}},
        EnablingCase{"cues",
                     with(sound(100, 0, 0), [](CommandState& s) { s.cueCount = 1; }),
                     {{"EditCueSplitFile", true}}},
        EnablingCase{"noCues", sound(100, 0, 0), {{"EditCueSplitFile", false}, {"EditMarkerRecallRange", false}}},
        EnablingCase{"positionAndStoredRange",
                     with(sound(100, 0, 0),
                          [](CommandState& s) {
                              // A position, a stored range and a previous view each open their
                              // matching command.
                              s.positionExists = true;
                              s.rangeStored = true;
                              s.previousView = true;
                          }),
                     {{"EditMarkerDropStart", true}, {"EditMarkerRecallRange", true}, {"ViewPrevious", true}}},
        // Plain playback has a position but nothing to pause or stop recording.
        EnablingCase{"playing",
                     with(sound(100, 0, 0),
                          [](CommandState& s) {
                              s.positionExists = true;
                              s.playing = true;
                          }),
                     {{"PlayActionGreen", true}, {"StopAction", true}, {"PauseAction", true},
                      {"PauseRecordAction", false}, {"StopRecordAction", false}}},
        EnablingCase{"recording",
                     with(sound(100, 0, 0),
                          [](CommandState& s) {
                              // Recording turns off the plain stop and turns on pausing and
                              // stopping the recording.
                              s.positionExists = true;
                              s.recording = true;
                          }),
                     {{"StopAction", false}, {"PauseRecordAction", true}, {"StopRecordAction", true}}}),
    [](const auto& info) { return info.param.name; });

TEST(Enabling, CommandsNotCarriedOutStayDisabled)
{
    // Part selection plus clipboard, so only the carrier can hold commands back here.
    CommandState s = sound(1000, 10, 20);
    s.clipboardLength = 5;
    // With only ProvidedHere carried, commands of the other parts stay off even when their rules
    // allow them; no effect test is passed.
    std::vector<bool> enabled = enabledCommands(s, carriedBy(ProvidedHere));
    for (const char* name : { "EffectEcho", "ViewStart", "ToolCDReader", "FileBatchProcessing", "ToolMerger",
             "ToolExpressionEvaluator", "ToolControl", "EditMarkerDropStart" })
        EXPECT_FALSE(enabled[commandIndex(name)]) << name;
    for (const char* name : { "EditCut", "EditPaste", "FileSaveAs", "EffectResample", "OptionStorage", "OptionColour",
             "OptionToolBar", "OptionWindow", "OptionFileFormats", "HelpContents", "HelpManual" })
        EXPECT_TRUE(enabled[commandIndex(name)]) << name;
}

TEST(Enabling, EffectCommandsNeedTheirEffect)
{
    CommandState s = sound(1000, 10, 20);
    // Only the location string of EffectInvert is accepted, so it alone among effects is present.
    auto onlyInvert = [](const char* location) { return std::string_view(location) == "Инверсия <Ostrevan*>"; };
    std::vector<bool> enabled = enabledCommands(s, carriedByTheEditor(), onlyInvert);
    EXPECT_TRUE(enabled[commandIndex("EffectInvert")]);
    EXPECT_FALSE(enabled[commandIndex("EffectEcho")]);
    EXPECT_TRUE(enabled[commandIndex("ToolEffectChainEditor")]);
    // Without a test for effects, the effect command stays off.
    EXPECT_FALSE(enabledCommands(s, carriedByTheEditor())[commandIndex("EffectInvert")]);
}

TEST(Enabling, APlugInEffectFollowsItsFlags)
{
    // Rows of selection end, channel count, clipboard length and effect flags against the expected
    // answer; the selection always starts at 10.
    struct Row {
        const char* name;
        int channels;
        int64_t selectionEnd, clipboard;
        int flags;
        bool enabled;
    } rows[] = {
        { "a selection", 1, 20, 0, 0, true },
        { "no selection", 1, 10, 0, 0, false },
        { "stereo-only on mono", 1, 20, 0, Ofx::StereoOnly, false },
        { "stereo-only on stereo", 2, 20, 0, Ofx::StereoOnly | Ofx::HasSettings, true },
        { "clipboard wanted, none there", 2, 20, 0, Ofx::UsesClipboard, true },
        { "clipboard required, none there", 2, 20, 0, Ofx::RequiresClipboard, false },
        { "clipboard required and there", 2, 20, 5, Ofx::RequiresClipboard, true },
    };
    // An end of 10 leaves an empty selection and denies. StereoOnly needs two channels.
    // UsesClipboard runs without one, while RequiresClipboard needs a nonzero clipboard length.
    for (const Row& row : rows) {
        CommandState s = sound(1000, 10, row.selectionEnd);
        s.channels = row.channels;
        s.clipboardLength = row.clipboard;
        EXPECT_EQ(effectFlagsAllow(s, row.flags), row.enabled) << row.name;
    }
    // Any effect is denied with no active sound.
    EXPECT_FALSE(effectFlagsAllow(CommandState {}, 0)) << "no sound";
}

TEST(Enabling, TheSoundWindowsCommandsAreCarriedOut)
{
    CommandState s = sound(1000, 10, 20);
    // Three frames per pixel, so neither zoom step is already current.
    s.framesPerPixel = 3;
    std::vector<bool> enabled = enabledCommands(s, carriedByTheEditor());
    for (const char* name : { "EditMarkerSaveRange", "EditMarkerSnap", "EditCueDrop", "EditCueJumpNext",
             "EditCueJumpPrevious", "ViewZoom10to1", "ViewZoom1to1", "ViewStart", "ViewFinish" })
        EXPECT_TRUE(enabled[commandIndex(name)]) << name;
    // Their rules still hold them back.
    for (const char* name : { "EditMarkerRecallRange", "ViewPrevious" })
        EXPECT_FALSE(enabled[commandIndex(name)]) << name;
}

// commandIndex gives back each row's own position, so no name appears twice earlier in the table.
TEST(Commands, NamesAreUnique)
{
    const auto& table = commandTable();
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(commandIndex(table[i].name), static_cast<int>(i)) << table[i].name;
    // The undo and redo captions put their fixed prefix before the command's name.
    EXPECT_EQ(undoCaption("Cut"), "Отменить Cut");
    EXPECT_EQ(redoCaption("Cut"), "Вернуть Cut");
}

// typed is the name entered, saved the name a Wave save gets, and proposed the name shown without
// its extension.
struct NameCase {
    const char* name;
    const char* typed;
    const char* saved;
    const char* proposed;
};

// "w64" is claimed by Wave as well as "wav", and the case of a claimed extension is kept. Two- and
// three-letter endings count as extensions, five and nine letters don't, and neither do a dot
// inside a folder or the leading dot of a hidden file. A bare trailing dot is dropped before
// ".wav" is added.
TEST(SaveNames, ExtensionRulesOfTheSaveDialog)
{
    // Saved as Wave: an extension Wave claims stays, any other gets ".wav"
    // added, so AIFF data never lands in a ".wav" file nor Wave in ".aif".
    const NameCase cases[] = {
        { "none", "/d/take", "/d/take.wav", "/d/take" },
        { "own", "/d/take.wav", "/d/take.wav", "/d/take" },
        { "ownOtherCase", "/d/TAKE.WAV", "/d/TAKE.WAV", "/d/TAKE" },
        { "ownSecond", "/d/take.w64", "/d/take.w64", "/d/take" },
        { "anotherTypes", "/d/take.aif", "/d/take.aif.wav", "/d/take" },
        { "unknown", "/d/take.v2", "/d/take.v2.wav", "/d/take" },
        { "longIsNoExtension", "/d/take.recording", "/d/take.recording.wav", "/d/take.recording" },
        { "fiveLetters", "/d/take.abcde", "/d/take.abcde.wav", "/d/take.abcde" },
        { "emptyExtension", "/d/take.", "/d/take.wav", "/d/take" },
        { "dotInFolder", "/d.x/take", "/d.x/take.wav", "/d.x/take" },
        { "hiddenFile", "/d/.take", "/d/.take.wav", "/d/.take" },
    };
    // The list comes from the built-in modules; typeNamed gives -1 for a missing type, which the
    // ASSERT stops before it is used as an index.
    SaveFormatList list(builtinModules());
    const int wave = typeNamed(list, "Wave");
    ASSERT_GE(wave, 0);
    for (const NameCase& c : cases) {
        EXPECT_EQ(saveNameFor(c.typed, list.types()[static_cast<size_t>(wave)]), c.saved) << c.name;
        EXPECT_EQ(nameWithoutExtension(c.typed), c.proposed) << c.name;
    }
}

// A typed extension picks the type claiming it, case aside, whatever type is chosen. When neither
// the chosen type nor another claims it, the answer is -1.
TEST(SaveNames, ATypedExtensionChoosesTheTypeThatClaimsIt)
{
    struct Row {
        const char* name;
        const char* typed;
        const char* chosen;
        const char* saved; // the type saved as; empty: the name decides nothing
    };
    const Row rows[] = {
        { "waveUnderApple", "/d/pitch.wav", "Apple", "Wave" },
        { "appleUnderWave", "/d/pitch.AIFF", "Wave", "Apple" },
        { "chosenClaimsIt", "/d/pitch.aif", "Apple", "Apple" },
        { "mp3", "/d/pitch.mp3", "Wave", "MPEG Audio" },
        { "unknown", "/d/pitch.v2", "Apple", "" },
        { "none", "/d/pitch", "Apple", "" },
    };
    SaveFormatList list(builtinModules());
    for (const Row& row : rows) {
        const int claiming = typeClaimingName(list, row.typed, typeNamed(list, row.chosen));
        // An empty saved name expects -1.
        EXPECT_EQ(claiming, *row.saved ? typeNamed(list, row.saved) : -1) << row.name;
    }
}

TEST(SaveNames, DialogFilterFromTheBarForm)
{
    // Each "description|patterns" pair becomes "description (patterns)" joined by ";;". Patterns
    // split at ';' become space-separated, each also in upper case, and "*.*" becomes "*".
    EXPECT_EQ(dialogFilter("Supported files|*.wav;*.aif|Wave (*.wav)|*.wav|All (*.*)|*.*"),
        "Supported files (*.wav *.WAV *.aif *.AIF);;Wave (*.wav *.WAV);;All (*)");
}

TEST(SaveTypes, WaveIsWritableAndHasAStereoDefault)
{
    bool wave = false;
    // Looks for a Wave type listed with the extension "wav".
    for (const SaveType& type : saveTypes())
        wave = wave || (type.name == "Wave" && type.extension == "wav");
    ASSERT_TRUE(wave);
    // formatFor builds a 2-channel 44100 format for Wave and gives an empty Referencer for an
    // unknown type name.
    Referencer<Oap::Format> format = formatFor("Wave", 2, 44100, nullptr);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->Channels(), 2);
    EXPECT_FALSE(formatFor("No such type", 2, 44100, nullptr));
}

TEST(RateCommands, PlaybackRateRescalesCuesAndUndoes)
{
    TestDocuments documents;
    // One second of mono at 44100, so 44100 frames in memory.
    SoundDocument document(documents, 1.0, 44100, 1, MemoryKind, Referencer<Oap::Format>());
    // The cue sits at 0.5 seconds; CuePoint takes char pointers, hence the casts on the literals.
    Oap::CuePoint cue { 0.5, const_cast<char*>("a"), const_cast<char*>("") };
    document.cues.Add(&cue);
    std::vector<std::string> told;
    auto tell = [&](const std::string& text) { told.push_back(text); };
    // The same rate changes nothing: false comes back and noChangeMessage is told once.
    EXPECT_FALSE(changePlaybackRate(document, 44100, tell));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], noChangeMessage);
    // Halving the rate keeps all 44100 frames, so the sound lasts twice as long and the cue moves
    // from 0.5 to 1.0 seconds.
    ASSERT_TRUE(changePlaybackRate(document, 22050, tell));
    EXPECT_EQ(document.rate(), 22050);
    EXPECT_EQ(document.length(), 44100);
    EXPECT_DOUBLE_EQ(document.cues.Get(0)->position, 1.0);
    // Undo brings back both the rate and the cue's position.
    document.undoLast(false);
    EXPECT_EQ(document.rate(), 44100);
    EXPECT_DOUBLE_EQ(document.cues.Get(0)->position, 0.5);
}

TEST(RateCommands, ResampleConvertsTheWholeSoundWhateverIsSelected)
{
    TestDocuments documents;
    SoundDocument document(documents, 1.0, 22050, 2, MemoryKind, Referencer<Oap::Format>());
    document.selectionStart = 100;
    document.selectionEnd = 200;
    // Resampling 22050 to 44100 doubles the frame count to about 44100, within two, even though
    // only frames 100 to 200 were selected.
    ASSERT_TRUE(resampleDocument(document, 44100, [](const std::string&) {}));
    EXPECT_EQ(document.rate(), 44100);
    EXPECT_NEAR(static_cast<double>(document.length()), 44100.0, 2.0);
    document.undoLast(false);
    EXPECT_EQ(document.rate(), 22050);
    // Undo restores the exact 22050 frames.
    EXPECT_EQ(document.length(), 22050);
}

} // namespace

namespace {

using Layout = std::vector<std::string>;

// stored is the layout as saved; loaded is what cleaning leaves.
struct LayoutCase {
    const char* name;
    Layout stored;
    Layout loaded;
};

class ToolBarLayouts : public ::testing::TestWithParam<LayoutCase> { };

TEST_P(ToolBarLayouts, KeepKnownCommandsOnceAndSeparatorsBetweenThem)
{
    EXPECT_EQ(cleanToolBarLayout(GetParam().stored), GetParam().loaded);
}

// Unknown names are dropped, matched exactly so case and trailing spaces count. A repeated command
// keeps its first place. Separators stay only between commands, so leading, trailing and repeated
// ones go, even when dropping a name leaves two side by side. Commands are kept even if they have
// no tool caption.
INSTANTIATE_TEST_SUITE_P(Table, ToolBarLayouts,
    ::testing::Values(LayoutCase { "empty", {}, {} },
        LayoutCase { "unknownNameSkipped", { "FileNew", "FileShred", "FileOpen" }, { "FileNew", "FileOpen" } },
        LayoutCase { "namesAreExact", { "filenew", "FileNew " }, {} },
        LayoutCase { "commandOnce", { "EditCut", "EditCopy", "EditCut" }, { "EditCut", "EditCopy" } },
        LayoutCase { "separatorsOnlyBetween", { "-", "-", "FileNew", "-", "-", "FileOpen", "-" },
            { "FileNew", "-", "FileOpen" } },
        LayoutCase { "separatorBesideUnknown", { "FileNew", "-", "Gone", "-", "FileOpen" }, { "FileNew", "-", "FileOpen" } },
        LayoutCase { "onlySeparators", { "-", "-" }, {} },
        LayoutCase { "commandsWithoutToolCaption", { "FileExit", "WheelZoom", "EffectEcho" },
            { "FileExit", "WheelZoom", "EffectEcho" } }),
    [](const auto& info) { return info.param.name; });

TEST(ToolBarLayouts, DefaultNamesOnlyCommandsOfTheTable)
{
    Layout layout = defaultToolBarLayout();
    // The default layout is already clean and not empty.
    EXPECT_EQ(cleanToolBarLayout(layout), layout);
    EXPECT_FALSE(layout.empty());
}

using StoredToolBar = SettingsTest;

TEST_F(StoredToolBar, NothingStoredGivesTheDefaultAndAnEmptyBarStaysEmpty)
{
    // Nothing stored gives the default, yet an empty layout written is read back empty, so the two
    // states stay distinct.
    EXPECT_EQ(readToolBarLayout(settings.store()), defaultToolBarLayout());
    writeToolBarLayout(settings.store(), {});
    EXPECT_EQ(readToolBarLayout(settings.store()), Layout {});
}

TEST_F(StoredToolBar, AShorterLayoutLeavesNoButtonsOfTheLongerOne)
{
    writeToolBarLayout(settings.store(), { "FileNew", "-", "FileOpen", "EditCut" });
    // The second, shorter write must remove the values the first left at 1 to 3.
    writeToolBarLayout(settings.store(), { "EditCopy" });
    EXPECT_EQ(readToolBarLayout(settings.store()), Layout { "EditCopy" });
    SettingsKey key(settings.store(), toolBarKey);
    EXPECT_EQ(key.valueNames(), Layout { "0" });
    EXPECT_EQ(key.readText("0", ""), "EditCopy");
}

// The buttons go in the order of their numbers, whatever order the values
// were written in; names that are not numbers and unknown commands are left out.
TEST_F(StoredToolBar, ValuesAreOrderedByNumberAndStrangersSkipped)
{
    {
        // Here "x" is no number, "3" names an unknown command and "-1" is left out as well. The
        // rest read in numeric order 0, 2, 4, 10, so "10" follows "4" even though it sorts first
        // as text.
        SettingsKey key(settings.store(), toolBarKey);
        key.writeText("10", "ViewAll");
        key.writeText("2", "FileOpen");
        key.writeText("0", "FileNew");
        key.writeText("x", "EditCut");
        key.writeText("3", "FormatDisk");
        key.writeText("-1", "EditCopy");
        key.writeText("4", "-");
    }
    EXPECT_EQ(readToolBarLayout(settings.store()), (Layout { "FileNew", "FileOpen", "-", "ViewAll" }));
}

} // namespace
