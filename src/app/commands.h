#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The command set as data: one entry per menu and tool-bar command, with
// the rule that enables it. The main window builds its actions from this
// table; the enabling of every command is computed by one function over a
// cached state, so it can be tested without a window.

enum class Rule {
    Always,
    SoundActive,
    Modified,
    SelectionNotEmpty,
    CanUndo,
    CanRedo,
    PasteInto, // a sound is active and the clipboard holds audio
    ClipboardHolds,
    SelectionNotWhole,
    SelectionDiffersFromView,
    Stereo,
    SoundNotEmpty,
    PositionExists, // a playing or recording position
    Playable, // the active sound is not empty, or playback runs
    Playing, // playback runs
    Recording, // recording into a sound runs (not monitoring only)
    RangeStored,
    HasCues, // the sound is not empty and has a cue point
    ViewNotWhole,
    PreviousView,
    ViewWiderThanFrame,
    NotAtZoom, // tag: frames per pixel
    LongerThanSpan, // tag: seconds
    AmplitudeNotFull,
    AmplitudeAboveMinimum,
    Effect, // selection not empty
    StereoEffect, // selection not empty in a stereo sound
    WindowsExist,
};

// Which part of the program a command belongs to.
enum Provider : int {
    ProvidedHere = 0x1,
    ProvidedBySoundWindow = 0x2, // views, markers, cues of the waveform display
    ProvidedByEffects = 0x4, // effects and their settings pages
    ProvidedByTools = 0x8, // batch, CD reader, evaluator, merger, cue tools
    ProvidedByControl = 0x10, // the play/record control window
    ProvidedByHelp = 0x20,
    ProvidedByOptionPages = 0x40, // colour, file format, tool-bar, window options
};

struct Command {
    const char* name; // the action's object name
    const char* category; // "File", "Edit", ...
    const char* caption; // menu caption
    const char* shortcut; // QKeySequence portable text, empty for none
    const char* toolCaption; // short caption of the customisable tool bar
    Rule rule;
    int provider;
    double tag = 0; // zoom or seconds for the rules and commands that take one
    const char* effectLocation = nullptr;
    bool startsGroup = false; // a menu separator goes before it
};

const std::vector<Command>& commandTable();
// Index of the named command, or -1.
int commandIndex(const char* name);

// What the idle pass caches about the active sound window and the clipboard.
struct CommandState {
    bool soundActive = false;
    int channels = 0;
    int rate = 44100;
    int64_t length = 0;
    int64_t selectionStart = 0;
    int64_t selectionEnd = 0;
    int64_t viewStart = 0;
    int64_t viewEnd = 0;
    double framesPerPixel = 0; // 0 when not known
    bool modified = false;
    bool canUndo = false;
    bool canRedo = false;
    bool previousView = false;
    bool positionExists = false;
    bool playing = false; // the output device plays, whatever it plays
    bool recording = false; // the capture device records into a sound
    bool rangeStored = false;
    int cueCount = 0;
    double amplitudeLow = -1.0;
    double amplitudeHigh = 1.0;
    int64_t clipboardLength = 0;
    int windowCount = 0;
};

// Whether the rule holds, whatever provides the command.
bool ruleHolds(const Command& command, const CommandState& state);
// The rule of a plug-in effect, from its flags (Ofx::EffectFlags): a
// selection, of two channels when the effect is stereo-only, and a clipboard
// sound when it requires one.
bool effectFlagsAllow(const CommandState& state, int flags);
// Whether the effect at a location can be made in this program.
using EffectAvailable = std::function<bool(const char* location)>;
// The enabled state of every command of commandTable(), in its order: the
// window carries the command out (`carried`, by index), its rule holds, and
// an effect command's effect is available.
std::vector<bool> enabledCommands(const CommandState& state, const std::vector<bool>& carried,
                                  const EffectAvailable& effectAvailable = {});

// EditUndo's and EditRedo's captions while they are enabled: "Отменить " or
// "Вернуть " and the name of the step they would undo or redo.
std::string undoCaption(const char* stepName);
std::string redoCaption(const char* stepName);
