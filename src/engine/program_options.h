#pragma once

#include "config/value_text.h"
#include "engine/plugin_managers.h"

#include <optional>
#include <string>

class DocumentContext;
class EngineContext;
class SettingsKey;

// Bits of "StartupOptions", in the order of the start-up options dialog's
// check boxes.
enum StartupOption : int {
    DisableEffect = 0x1,
    DisableFile = 0x2,
    DisableVisual = 0x4,
    DisableOpenGL = 0x8,
    DisableACM = 0x10,
    FixFPU = 0x20,
    DisableCueInfoMsg = 0x40,
    DisableWaveformThread = 0x80,
    PlayWhileRecord = 0x100,
};
constexpr int startupOptionCount = 9;
constexpr int defaultStartupOptions = DisableOpenGL;

// The program-wide options, kept under the key "Options" and written back
// when the main window closes.
// Where the main window opens: where the window system puts it, maximised,
// or where it was last left.
enum class MainWindowPlacement : int { Normal, Maximised, AtStoredLocation };
// How the sound windows are arranged on every open and close.
enum class SoundWindowArrangement : int { AsOpened, Cascade, Tile };

struct Options {
    std::string soundFolder; // empty: the user's music folder
    std::string temporaryFolder;
    std::string defaultSaveType;
    std::string defaultSaveAttributes;
    bool useRam = false;
    bool useLastFolder = true;
    bool useDefaultSave = false;
    bool zeroSnap = false;
    bool confirmSave = false;
    bool drawOverview = true;
    bool oldMouse = false;
    bool updateDefaultPreset = false;
    bool useCueFile = false;
    int undoLevels = 15;
    bool clearUndoOnSave = false; // keep the undo history across saves
    int initialZoom = 0;
    double presetZoom = 1.0;
    MainWindowPlacement mainWindowMode = MainWindowPlacement::AtStoredLocation;
    ConfigRect mainWindowLocation;
    SoundWindowArrangement soundWindowMode = SoundWindowArrangement::Tile;
    int xAxis = 1;
    int yAxis = 1;
    int mouseWheel = 0; // 0 zoom, 1 playback speed, 2 scroll
    int startupOptions = defaultStartupOptions;
    bool controlVisible = true; // "Visible": the control window is shown

    bool operator==(const Options&) const = default;
};

// How many choices the enumerated options have; a stored value outside
// [0, count) reads as the default, since each one indexes a list.
// The whole sound, one frame per pixel, then twelve spans of 1 s to 10 h.
constexpr int initialZoomChoices = 14;
constexpr int mainWindowModes = 3;
constexpr int soundWindowModes = 3;
// The time axis: 0 seconds, 1 chosen by the length shown, 2 hours:minutes:seconds.
constexpr int timeAxisStyles = 3;
// The amplitude axis: 0 no grid, 1 -1..1, 2 16-bit, 3 8-bit values, 4 decibels.
constexpr int amplitudeAxisStyles = 5;
constexpr int mouseWheelModes = 3;
constexpr int maximumUndoLevels = 1000;

inline constexpr const char optionsKey[] = "Options";

// Reads every option from key's open key; absent or unusable values take
// their defaults.
Options readOptions(SettingsKey& key);
void writeOptions(SettingsKey& key, const Options& options);

// Feeds the options the engine follows into it: the documents' undo levels,
// cue side file and progress objects' floating-point flags, whether the
// engine's built-in types offer the compressed WAVE formats, and
// the temporary folder (chosen afresh when the stored one is gone; the
// choice is written back into options). Answers the storage kind new
// documents use.
// Temporary stores go to workspaceFolder (when given) unless the options
// name a folder of their own other than the system's.
int applyEngineOptions(
    Options& options, EngineContext& engine, DocumentContext& documents, const std::string& workspaceFolder = {});

// The plug-in kinds that the start-up option bits leave loading.
PluginKinds pluginKindsOf(int startupOptions);
