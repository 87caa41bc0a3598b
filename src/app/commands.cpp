/*
 * Holds the program's command set as one constant table and answers questions about it.
 * commandTable hands out the table, commandIndex finds a row by name, and ruleHolds decides one
 * row's Rule against a CommandState snapshot. enabledCommands walks the table in order and
 * combines three things for each row: whether the window carries it out, whether its effect can be
 * made, and its rule. A row's position in the table is therefore also its index in both the
 * carried and the returned vectors. effectFlagsAllow gives plug-in effects the same selection test
 * from their flags, and the two caption helpers build the undo and redo menu texts.
 */
#include "app/commands.h"

#include "effects/auto_trim.h"
#include "effects/band_filter.h"
#include "effects/builtin_effects.h"
#include "effects/channel_mix.h"
#include "effects/declick.h"
#include "effects/doppler.h"
#include "effects/dynamics.h"
#include "effects/echo.h"
#include "effects/equalizer.h"
#include "effects/expander.h"
#include "effects/fade.h"
#include "effects/flanger.h"
#include "effects/interpolate.h"
#include "effects/invert.h"
#include "effects/level_match.h"
#include "effects/loudness.h"
#include "effects/maximize.h"
#include "effects/mechanize.h"
#include "effects/noise_reduction.h"
#include "effects/offset.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"
#include "effects/pitch.h"
#include "effects/remove_vocals.h"
#include "effects/reverb.h"
#include "effects/reverse.h"
#include "effects/shape_effects.h"
#include "effects/silencer.h"
#include "effects/smoother.h"
#include "effects/time_warp.h"
#include "effects/volume.h"
#include "ostrevan/effect.h"

#include <cstring>

namespace {

// Short aliases for the Provider bits, so that each table row below fits on one line.
constexpr int Here = ProvidedHere;
constexpr int Window = ProvidedBySoundWindow;
constexpr int Effects = ProvidedByEffects;
constexpr int Tools = ProvidedByTools;
constexpr int Control = ProvidedByControl;
constexpr int Pages = ProvidedByOptionPages;

// Takes the row by value and returns it with the flag set, so it can wrap a braced row inside the
// table's initialiser; the menu then puts a separator before that row.
Command startsGroup(Command command)
{
    command.startsGroup = true;
    return command;
}

// An effect of the editor's own module: its caption is its name.
Command effect(const char* name, const EffectDescriptor& descriptor, Rule rule)
{
    // The row gets category "Effect", no shortcut and no tool caption, and tag 0. Its non-null
    // effect location makes enabledCommands also ask whether that effect can be made before
    // enabling it.
    return { name, "Effect", descriptor.name, "", "", rule, Effects, 0, builtinEffectLocation(descriptor) };
}

// The order of these rows is the index space shared with commandIndex, with the carried vector and
// with enabledCommands' result, so inserting or moving a row shifts every later index. Names
// should stay unique, because commandIndex returns the first match. The tag is frames per pixel
// for NotAtZoom rows (10 and 1) and seconds for LongerThanSpan rows (1, 10, 60, 3600).
const std::vector<Command> table = {
    { "FileNew", "File", "Новый...", "Ctrl+N", "New", Rule::Always, Here },
    { "FileOpen", "File", "Открыть...", "Ctrl+O", "Open", Rule::Always, Here },
    { "FileInformation", "File", "Информация...", "", "Info", Rule::SoundActive, Here },
    { "FileClose", "File", "Закрыть", "Ctrl+F4", "", Rule::SoundActive, Here },
    { "FileSave", "File", "Сохранить", "Ctrl+S", "Save", Rule::Modified, Here },
    { "FileSaveAs", "File", "Сохранить как...", "", "As", Rule::SoundActive, Here },
    { "FileSaveSelection", "File", "Сохранить выделение...", "", "Sel As", Rule::SelectionNotEmpty, Here },
    { "FileBatchProcessing", "File", "Пакетная обработка...", "", "Batch", Rule::Always, Tools },
    startsGroup({ "FileExit", "File", "Выход", "Alt+F4", "", Rule::Always, Here }),

    startsGroup({ "EditUndo", "Edit", "Отменить", "Ctrl+Z", "Undo", Rule::CanUndo, Here }),
    { "EditRedo", "Edit", "Вернуть", "Ctrl+Y", "Redo", Rule::CanRedo, Here },
    startsGroup({ "EditCut", "Edit", "Вырезать", "Ctrl+X", "Cut", Rule::SelectionNotEmpty, Here }),
    { "EditCopy", "Edit", "Копировать", "Ctrl+C", "Copy", Rule::SelectionNotEmpty, Here },
    { "EditCopyTo", "Edit", "Копировать в файл...", "", "To", Rule::SelectionNotEmpty, Here },
    { "EditPaste", "Edit", "Вставить", "Ctrl+V", "Paste", Rule::PasteInto, Here },
    { "EditPasteAtBeginning", "Edit", "Вставить в начало", "Ctrl+B", "P.Beg", Rule::PasteInto, Here },
    { "EditPasteAtFinish", "Edit", "Вставить после выделения", "Ctrl+F", "P.Fin", Rule::PasteInto, Here },
    { "EditPasteAtEnd", "Edit", "Вставить в конец", "Ctrl+E", "P.End", Rule::PasteInto, Here },
    { "EditPasteNew", "Edit", "Вставить как новый", "Ctrl+P", "P.New", Rule::ClipboardHolds, Here },
    { "EditMix", "Edit", "Смешать...", "Ctrl+M", "Mix", Rule::PasteInto, Here },
    { "EditOverwrite", "Edit", "Записать поверх", "", "Over", Rule::PasteInto, Here },
    { "EditReplace", "Edit", "Заменить выделение", "Ctrl+R", "Repl", Rule::PasteInto, Here },
    { "EditDelete", "Edit", "Удалить", "Del", "Del", Rule::SelectionNotEmpty, Here },
    { "EditTrim", "Edit", "Обрезать", "Ctrl+T", "Trim", Rule::SelectionNotWhole, Here },
    { "EditMute", "Edit", "Заглушить", "", "Mute", Rule::SelectionNotEmpty, Here },
    { "EditCrossfade", "Edit", "Плавный переход...", "", "Xfade", Rule::PasteInto, Here },
    { "EditInsertSilence", "Edit", "Вставить тишину...", "", "Silen", Rule::SoundActive, Here },
    { "EditSelectView", "Edit", "Выделить видимое", "Ctrl+W", "Sel Vw", Rule::SelectionDiffersFromView, Here },
    { "EditSelectAll", "Edit", "Выделить всё", "Ctrl+A", "Sel All", Rule::SelectionNotWhole, Here },
    { "EditChannel", "Edit", "Канал", "", "Chan", Rule::SoundActive, Here },
    { "EditChannelLeft", "Edit", "Левый канал", "Ctrl+Shift+L", "", Rule::Stereo, Here },
    { "EditChannelRight", "Edit", "Правый канал", "Ctrl+Shift+R", "", Rule::Stereo, Here },
    { "EditChannelBoth", "Edit", "Оба канала", "Ctrl+Shift+B", "", Rule::Stereo, Here },
    startsGroup({ "EditMarkerSet", "Edit", "Установить маркеры...", "Shift+E", "Set", Rule::SoundNotEmpty, Here }),
    { "EditMarkerDropStart", "Edit", "Начало в позиции", "[", "Start", Rule::PositionExists, Control },
    { "EditMarkerDropFinish", "Edit", "Конец в позиции", "]", "Finish", Rule::PositionExists, Control },
    { "EditMarkerSaveRange", "Edit", "Запомнить диапазон", "", "Store", Rule::SoundNotEmpty, Window },
    { "EditMarkerRecallRange", "Edit", "Восстановить диапазон", "", "Recall", Rule::RangeStored, Window },
    { "EditMarkerSnap", "Edit", "Привязать к нулю", "", "", Rule::SoundActive, Window },
    startsGroup({ "EditCueDrop", "Edit", "Поставить метку", "Ctrl+Q", "Cue", Rule::SoundActive, Window }),
    { "EditCueJumpNext", "Edit", "К следующей метке", "Ctrl+J", "NextQ", Rule::SoundNotEmpty, Window },
    { "EditCueJumpPrevious", "Edit", "К предыдущей метке", "Ctrl+Shift+J", "PrevQ", Rule::SoundNotEmpty, Window },
    { "EditCueSplitFile", "Edit", "Разделить файл по меткам...", "", "", Rule::HasCues, Tools },

    startsGroup({ "ViewAll", "View", "Весь звук", "Shift+A", "All", Rule::ViewNotWhole, Here }),
    { "ViewSelection", "View", "Выделение", "Shift+S", "Sel", Rule::SelectionNotEmpty, Here },
    { "ViewSpecify", "View", "Задать...", "", "Spec", Rule::SoundNotEmpty, Here },
    { "ViewPrevious", "View", "Предыдущий вид", "Shift+P", "Prev", Rule::PreviousView, Window },
    { "ViewPreset", "View", "Заданный масштаб", "Shift+U", "Preset", Rule::SoundActive, Here },
    startsGroup({ "ViewZoomIn", "View", "Увеличить", "Shift+Up", "In", Rule::ViewWiderThanFrame, Here }),
    { "ViewZoomOut", "View", "Уменьшить", "Shift+Down", "Out", Rule::ViewNotWhole, Here },
    { "ViewZoom10to1", "View", "10:1", "Shift+0", "10:1", Rule::NotAtZoom, Window, 10 },
    { "ViewZoom1to1", "View", "1:1", "Shift+1", "1:1", Rule::NotAtZoom, Window, 1 },
    { "View1Second", "View", "1 секунда", "", "1s", Rule::LongerThanSpan, Here, 1 },
    { "View10Seconds", "View", "10 секунд", "", "10s", Rule::LongerThanSpan, Here, 10 },
    { "View1Minute", "View", "1 минута", "", "1m", Rule::LongerThanSpan, Here, 60 },
    { "View1Hour", "View", "1 час", "", "1h", Rule::LongerThanSpan, Here, 3600 },
    startsGroup({ "ViewVerticalZoomAll", "View", "Вся амплитуда", "Shift+V", "V All", Rule::AmplitudeNotFull, Here }),
    { "ViewVerticalZoomIn", "View", "Увеличить амплитуду", "Ctrl+Up", "V In", Rule::AmplitudeAboveMinimum, Here },
    { "ViewVerticalZoomOut", "View", "Уменьшить амплитуду", "Ctrl+Down", "V Out", Rule::AmplitudeNotFull, Here },
    startsGroup({ "ViewStart", "View", "К началу выделения", "Home", "Start", Rule::SoundActive, Window }),
    { "ViewFinish", "View", "К концу выделения", "End", "Finish", Rule::SoundActive, Window },
    { "ViewBeginning", "View", "К началу звука", "Ctrl+Home", "", Rule::SoundActive, Here },
    { "ViewEnd", "View", "К концу звука", "Ctrl+End", "", Rule::SoundActive, Here },
    startsGroup({ "ViewSpectral", "View", "Spectral View", "Shift+F", "Spectrum", Rule::SoundActive, Here }),
    // The transport keys, also on the play/record control window's buttons.
    startsGroup({ "PlayActionGreen", "View", "Воспроизвести", "F4", "Play", Rule::Playable, Here }),
    { "PlayActionYellow", "View", "Воспроизвести (вторая кнопка)", "Shift+F4", "Play 2", Rule::Playable, Control },
    { "RewindAction", "View", "Перемотка назад", "F5", "Rew", Rule::Playable, Control },
    { "FastAction", "View", "Перемотка вперёд", "F6", "Fast", Rule::Playable, Control },
    { "PauseAction", "View", "Пауза", "F7", "Pause", Rule::Playing, Control },
    { "StopAction", "View", "Остановить", "F8", "Stop", Rule::Playing, Here },
    { "RecordAction", "View", "Записать", "Ctrl+F9", "Record", Rule::Always, Here },
    { "PauseRecordAction", "View", "Пауза записи", "Ctrl+F7", "", Rule::Recording, Here },
    { "StopRecordAction", "View", "Остановить запись", "Ctrl+F8", "", Rule::Recording, Here },

    effect("EffectDoppler", dopplerDescriptor, Rule::Effect),
    effect("EffectDynamic", dynamicsDescriptor, Rule::Effect),
    effect("EffectEcho", echoDescriptor, Rule::Effect),
    effect("EffectExpander", expanderDescriptor, Rule::Effect),
    effect("EffectFlanger", flangerDescriptor, Rule::Effect),
    effect("EffectInterpolate", interpolateDescriptor, Rule::Effect),
    effect("EffectInvert", invertDescriptor, Rule::Effect),
    effect("EffectMechanize", mechanizeDescriptor, Rule::Effect),
    effect("EffectOffset", offsetDescriptor, Rule::Effect),
    effect("EffectPitch", pitchDescriptor, Rule::Effect),
    effect("EffectReverb", reverbDescriptor, Rule::Effect),
    effect("EffectReverse", reverseDescriptor, Rule::Effect),
    effect("EffectFilterEqualizer", equalizerDescriptor, Rule::Effect),
    effect("EffectFilterPass", passDescriptor, Rule::Effect),
    effect("EffectFilterBand", bandDescriptor, Rule::Effect),
    effect("EffectFilterParametricEQ", parametricEqDescriptor, Rule::Effect),
    effect("EffectFilterNoiseReduction", noiseReductionDescriptor, Rule::Effect),
    effect("EffectFilterPopClick", declickDescriptor, Rule::Effect),
    effect("EffectFilterSilence", silencerDescriptor, Rule::Effect),
    effect("EffectFilterSmoother", smootherDescriptor, Rule::Effect),
    effect("EffectVolumeChange", volumeDescriptor, Rule::Effect),
    effect("EffectVolumeFadeIn", fadeInDescriptor, Rule::Effect),
    effect("EffectVolumeFadeOut", fadeOutDescriptor, Rule::Effect),
    effect("EffectVolumeMatch", matchDescriptor, Rule::Effect),
    effect("EffectVolumeMaximize", maximizeDescriptor, Rule::Effect),
    effect("EffectVolumeLoudness", loudnessDescriptor, Rule::Effect),
    effect("EffectVolumeShape", volumeShapeDescriptor, Rule::Effect),
    effect("EffectPan", panDescriptor, Rule::StereoEffect),
    effect("EffectChannelMix", channelMixDescriptor, Rule::StereoEffect),
    effect("EffectMaxMatch", maxMatchDescriptor, Rule::StereoEffect),
    effect("EffectRemoveVocals", removeVocalsDescriptor, Rule::StereoEffect),
    effect("EffectTimeWarp", timeWarpDescriptor, Rule::Effect),
    startsGroup({ "EffectPlaybackRate", "Effect", "Общая частота...", "", "", Rule::SoundNotEmpty, Here }),
    { "EffectResample", "Effect", "Частота дискретизации...", "", "", Rule::SoundNotEmpty, Here },

    { "ToolCuePoints", "Tool", "Метки...", "", "Cues", Rule::SoundActive, Tools },
    { "ToolLoudness", "Tool", "Loudness...", "", "LUFS", Rule::SoundNotEmpty, Tools },
    { "ToolExpressionEvaluator", "Tool", "Вычислитель выражений...", "", "Eval", Rule::SoundActive, Tools },
    { "ToolControl", "Tool", "Панель управления", "", "", Rule::Always, Control },
    { "ToolCDReader", "Tool", "Чтение CD...", "", "CDX", Rule::Always, Tools },
    { "ToolEffectChainEditor", "Tool", "Цепочка эффектов...", "", "Chain", Rule::SelectionNotEmpty, Effects },
    { "ToolMerger", "Tool", "Объединение файлов...", "", "Join", Rule::Always, Tools },

    { "OptionColour", "Options", "Цвета...", "", "ColOp", Rule::Always, Here },
    { "OptionStorage", "Options", "Хранение данных...", "", "StgOp", Rule::Always, Here },
    { "OptionFileFormats", "Options", "Форматы файлов...", "", "FmtOp", Rule::Always, Here },
    { "OptionToolBar", "Options", "Панель инструментов...", "", "BarOp", Rule::Always, Here },
    { "OptionWindow", "Options", "Окна...", "", "WinOp", Rule::Always, Here },
    { "OptionSpectralView", "Options", "Spectral View...", "", "SpecOp", Rule::Always, Here },
    { "OptionControlProperties", "Options", "Свойства управления...", "F11", "", Rule::Always, Control },

    { "WindowCascade", "Window", "Каскадом", "", "", Rule::WindowsExist, Here },
    { "WindowTileHorizontal", "Window", "Горизонтально", "", "", Rule::WindowsExist, Here },
    { "WindowTileVertical", "Window", "Вертикально", "", "", Rule::WindowsExist, Here },
    { "WindowMinimizeAll", "Window", "Свернуть все", "", "", Rule::WindowsExist, Here },
    { "WindowArrangeAll", "Window", "Упорядочить значки", "", "", Rule::WindowsExist, Here },
    startsGroup(
        { "WindowHorizontalControls", "Window", "Панель управления горизонтально", "", "", Rule::Always, Control }),
    { "WindowVerticalControls", "Window", "Панель управления вертикально", "", "", Rule::Always, Control },
    { "WindowSquareControls", "Window", "Панель управления квадратом", "", "", Rule::Always, Control },
    { "WindowToggle", "Window", "Переключить окно", "Alt+F6", "", Rule::Always, Control },

    { "HelpContents", "Help", "Содержание", "F1", "Help", Rule::Always, Here },
    { "HelpManual", "Help", "Руководство", "", "Man", Rule::Always, Here },
    { "HelpAbout", "Help", "О программе...", "", "", Rule::Always, Here },

    { "WheelZoom", "Wheel", "Колесо: масштаб", "", "", Rule::Always, Here, 0 },
    { "WheelSpeed", "Wheel", "Колесо: скорость", "", "", Rule::Always, Here, 1 },
    { "WheelScroll", "Wheel", "Колесо: прокрутка", "", "", Rule::Always, Here, 2 },
};

#undef EFFECT

} // namespace

// The table has static storage, so the returned reference stays valid for the whole run and the
// vector never changes.
const std::vector<Command>& commandTable()
{
    return table;
}

// A linear scan with strcmp that returns the first row whose name matches exactly, case included;
// an unknown name gives -1. name must point to a terminated string.
int commandIndex(const char* name)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (std::strcmp(table[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

bool ruleHolds(const Command& command, const CommandState& s)
{
    // Every rule except Always, ClipboardHolds, Playing, Recording and WindowsExist needs an
    // active sound window, so most cases start from this flag.
    bool active = s.soundActive;
    // An empty selection has equal ends: a selection of 100..100 makes this false, and so does any
    // selection while no sound is active.
    bool selection = active && s.selectionEnd > s.selectionStart;
    // Compares offsets only, so an empty sound with a selection of 0..0 counts as wholly selected.
    // SelectionNotWhole and EditSelectAll are then off.
    bool whole = s.selectionStart == 0 && s.selectionEnd == s.length;
    bool wholeView = s.viewStart == 0 && s.viewEnd == s.length;
    // An exact comparison against the defaults of CommandState: any other vertical zoom, however
    // close to full, makes AmplitudeNotFull hold.
    bool fullAmplitude = s.amplitudeLow == -1.0 && s.amplitudeHigh == 1.0;
    switch (command.rule) {
    case Rule::Always:
        return true;
    case Rule::SoundActive:
        return active;
    case Rule::Modified:
        return active && s.modified;
    case Rule::SelectionNotEmpty:
    // Built-in effect rows share the plain selection test; StereoEffect adds the channel count.
    case Rule::Effect:
        return selection;
    case Rule::StereoEffect:
        return selection && s.channels == 2;
    case Rule::CanUndo:
        return active && s.canUndo;
    case Rule::CanRedo:
        return active && s.canRedo;
    case Rule::PasteInto:
        return active && s.clipboardLength > 0;
    case Rule::ClipboardHolds:
        // Needs no active sound, so "paste as new" works with no window open as long as the
        // clipboard holds frames.
        return s.clipboardLength > 0;
    case Rule::SelectionNotWhole:
        return active && !whole;
    case Rule::SelectionDiffersFromView:
        // True when either end differs. With a view of 0..1000 and a selection of 0..1000 it is
        // false, and with a selection of 0..999 it is true.
        return active && (s.selectionStart != s.viewStart || s.selectionEnd != s.viewEnd);
    case Rule::Stereo:
        return active && s.channels == 2;
    case Rule::SoundNotEmpty:
        return active && s.length > 0;
    case Rule::PositionExists:
        return active && s.positionExists;
    case Rule::Playable:
        // Holds while playback runs even with no active sound or an empty one, so the transport
        // keys can still act on what plays.
        return (active && s.length > 0) || s.playing;
    case Rule::Playing:
        return s.playing;
    case Rule::Recording:
        return s.recording;
    case Rule::RangeStored:
        return active && s.rangeStored;
    case Rule::HasCues:
        // Cue jumps and file splitting need frames as well as at least one cue.
        return active && s.length > 0 && s.cueCount > 0;
    case Rule::ViewNotWhole:
        return active && !wholeView;
    case Rule::PreviousView:
        return active && s.previousView;
    case Rule::ViewWiderThanFrame:
        // The view must span more than one frame: a view of 10..12 allows zooming in, while a view
        // of 10..11 does not.
        return active && s.viewEnd - s.viewStart > 1;
    case Rule::NotAtZoom:
        // An exact double comparison with the row's tag. When framesPerPixel is 0 (unknown), both
        // the 10:1 and the 1:1 rows are enabled.
        return active && s.framesPerPixel != command.tag;
    case Rule::LongerThanSpan:
        // The span in frames is tag times rate. At 44100 Hz the "10 seconds" row needs more than
        // 441000 frames, so a sound of exactly 441000 frames leaves it off.
        return active && static_cast<double>(s.length) > command.tag * s.rate;
    case Rule::AmplitudeNotFull:
        return active && !fullAmplitude;
    case Rule::AmplitudeAboveMinimum:
        // The visible amplitude span must exceed 2^-23, about 1.19e-7. Once zooming in brings it
        // down to that or below, the command turns off.
        return active && s.amplitudeHigh - s.amplitudeLow > 1.0 / (1 << 23);
    case Rule::WindowsExist:
        // Counts windows regardless of whether one of them is active.
        return s.windowCount > 0;
    }
    // Reached only for a value outside the enumerators; such a command stays disabled.
    return false;
}

bool effectFlagsAllow(const CommandState& s, int flags)
{
    // The same selection test as ruleHolds uses for built-in effects: an active sound with end
    // greater than start.
    const bool selection = s.soundActive && s.selectionEnd > s.selectionStart;
    // Each flag that is absent makes its test pass. For example, with StereoOnly set on a mono
    // sound the result is false even with a selection.
    const bool stereo = !(flags & Ofx::StereoOnly) || s.channels == 2;
    const bool clipboard = !(flags & Ofx::RequiresClipboard) || s.clipboardLength > 0;
    return selection && stereo && clipboard;
}

std::vector<bool> enabledCommands(const CommandState& state, const std::vector<bool>& carried,
                                  const EffectAvailable& effectAvailable)
{
    // One entry per table row, all false to begin with.
    std::vector<bool> enabled(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Command& command = table[i];
        // Rows without an effect location skip the availability check. An effect row is disabled
        // when no effectAvailable callback was given, because the empty std::function tests false
        // before it is called.
        bool made = !command.effectLocation || (effectAvailable && effectAvailable(command.effectLocation));
        // A carried vector shorter than the table leaves the remaining rows disabled instead of
        // reading past its end. ruleHolds runs last and is skipped once an earlier test fails.
        enabled[i] = i < carried.size() && carried[i] && made && ruleHolds(command, state);
    }
    return enabled;
}

std::string undoCaption(const char* stepName)
{
    // A null step name gives the bare prefix with its trailing space kept.
    return std::string("Отменить ") + (stepName ? stepName : "");
}

std::string redoCaption(const char* stepName)
{
    // Same form as undoCaption: a null step name leaves "Вернуть " with its trailing space.
    return std::string("Вернуть ") + (stepName ? stepName : "");
}
