/*
 * Tests the main window through a TestEditorContext and ScriptedDialogs: each test makes the
 * window with makeForm, queues what the dialogs will answer or which file names they return,
 * triggers actions by object name and checks the sounds, captions, stored settings or files that
 * result. idle() is the window's refresh pass: captions and enabled states are only up to date
 * after it, so tests call it after every change made by hand. Playback and recording go through
 * transports set on the context, faked here, and set back to none before the test ends. Tests that
 * need sox or ffmpeg make their sounds with them and are skipped where the tool is missing; each
 * test that makes a window ends with closeAll.
 */
#include "app/command_icons.h"
#include "app/device_transport.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "app/record_hint_window.h"
#include "effects/pages/help_window.h"
#include "soundwindow/transport.h"
#include "soundwindow/wave_box.h"
#include "soundwindow/wave_options.h"

#include "app/progress_dialog.h"
#include "app/single_instance.h"
#include "app/sound_child.h"
#include "config/config_store.h"
#include "config/settings_key.h"
#include "document/sound_document.h"
#include "storage/store_factory.h"
#include "storage/temporary_files.h"
#include "support/fake_backend.h"
#include "support/stores.h"
#include "support/required_tools.h"
#include "support/temporary_folder.h"
#include <QElapsedTimer>
#include <QFileInfo>

#include "ui_crossfade.h"
#include "ui_information.h"
#include "ui_insert_silence.h"
#include "ui_mix.h"
#include "ui_new_sound.h"
#include "ui_rate.h"
#include "ui_set_marker.h"
#include "ui_specify_view.h"
#include "ui_storage.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>
#include <QtCore/qtestsupport_core.h>

#include "window_test_support.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // testApplication runs before each test, ahead of any widget the test makes.
        testApplication();
    }
    // The form after its first idle pass, as the event loop would leave it.
    std::unique_ptr<MainWindow> makeForm(const CommandLine& line = {}, bool idle = true)
    {
        // The window gets the fixture's context and the given command line; setDialogs sends every
        // question, message and file choice through the scripted queues, and the dialogs member
        // outlives the form, which is a local of the test.
        auto form = std::make_unique<MainWindow>(context, line);
        form->setDialogs(&dialogs);
        // Passing false leaves the first idle pass to the test, which is how command-line files
        // are seen not yet open.
        if (idle)
            form->idle();
        return form;
    }
    // A mono 8 kHz sine of 300 Hz made by sox in the test's folder.
    std::string sine(const char* name, double seconds)
    {
        std::string path = files.path() + "/" + name;
        // At 8000 Hz, 0.1 s gives 800 frames and 0.2 s gives 1600, the lengths the drop test
        // expects; the path is single-quoted for the shell that runs sox.
        run("sox -n -r 8000 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine 300");
        return path;
    }

    TemporaryFolder home;
    // Each test gets its own temporary folders; sounds and sockets are made in files.
    TemporaryFolder files;
    TestEditorContext context;
    ScriptedDialogs dialogs;
};

// The command set as written down for the main window: name, shortcut,
// tool-bar caption and menu caption (undo and redo as they read while there
// is nothing to undo or redo).
struct ActionRow {
    const char* name;
    // An empty shortcut expects none at all, since it is compared as an empty QKeySequence.
    const char* shortcut;
    // An empty tool caption is not checked.
    const char* tool;
    const char* menu;
};

// Undo and redo appear bare because a fresh window has nothing to undo; ToolLoudness keeps its
// English caption in the Russian menu.
const ActionRow actionRows[] = {
    { "FileNew", "Ctrl+N", "New", "Новый..." },
    { "FileOpen", "Ctrl+O", "Open", "Открыть..." },
    { "FileInformation", "", "Info", "Информация..." },
    { "FileClose", "Ctrl+F4", "", "Закрыть" },
    { "FileSave", "Ctrl+S", "Save", "Сохранить" },
    { "FileSaveAs", "", "As", "Сохранить как..." },
    { "FileSaveSelection", "", "Sel As", "Сохранить выделение..." },
    { "FileBatchProcessing", "", "Batch", "Пакетная обработка..." },
    { "FileExit", "Alt+F4", "", "Выход" },
    { "EditUndo", "Ctrl+Z", "Undo", "Отменить" },
    { "EditRedo", "Ctrl+Y", "Redo", "Вернуть" },
    { "EditCut", "Ctrl+X", "Cut", "Вырезать" },
    { "EditCopy", "Ctrl+C", "Copy", "Копировать" },
    { "EditCopyTo", "", "To", "Копировать в файл..." },
    { "EditPaste", "Ctrl+V", "Paste", "Вставить" },
    { "EditPasteAtBeginning", "Ctrl+B", "P.Beg", "Вставить в начало" },
    { "EditPasteAtFinish", "Ctrl+F", "P.Fin", "Вставить после выделения" },
    { "EditPasteAtEnd", "Ctrl+E", "P.End", "Вставить в конец" },
    { "EditPasteNew", "Ctrl+P", "P.New", "Вставить как новый" },
    { "EditMix", "Ctrl+M", "Mix", "Смешать..." },
    { "EditOverwrite", "", "Over", "Записать поверх" },
    { "EditReplace", "Ctrl+R", "Repl", "Заменить выделение" },
    { "EditDelete", "Del", "Del", "Удалить" },
    { "EditTrim", "Ctrl+T", "Trim", "Обрезать" },
    { "EditMute", "", "Mute", "Заглушить" },
    { "EditCrossfade", "", "Xfade", "Плавный переход..." },
    { "EditInsertSilence", "", "Silen", "Вставить тишину..." },
    { "EditSelectView", "Ctrl+W", "Sel Vw", "Выделить видимое" },
    { "EditSelectAll", "Ctrl+A", "Sel All", "Выделить всё" },
    { "EditChannel", "", "Chan", "Канал" },
    { "EditChannelLeft", "Ctrl+Shift+L", "", "Левый канал" },
    { "EditChannelRight", "Ctrl+Shift+R", "", "Правый канал" },
    { "EditChannelBoth", "Ctrl+Shift+B", "", "Оба канала" },
    { "EditMarkerSet", "Shift+E", "Set", "Установить маркеры..." },
    { "EditMarkerDropStart", "[", "Start", "Начало в позиции" },
    { "EditMarkerDropFinish", "]", "Finish", "Конец в позиции" },
    { "EditMarkerSaveRange", "", "Store", "Запомнить диапазон" },
    { "EditMarkerRecallRange", "", "Recall", "Восстановить диапазон" },
    { "EditMarkerSnap", "", "", "Привязать к нулю" },
    { "EditCueDrop", "Ctrl+Q", "Cue", "Поставить метку" },
    { "EditCueJumpNext", "Ctrl+J", "NextQ", "К следующей метке" },
    { "EditCueJumpPrevious", "Ctrl+Shift+J", "PrevQ", "К предыдущей метке" },
    { "EditCueSplitFile", "", "", "Разделить файл по меткам..." },
    { "ViewAll", "Shift+A", "All", "Весь звук" },
    { "ViewSelection", "Shift+S", "Sel", "Выделение" },
    { "ViewSpecify", "", "Spec", "Задать..." },
    { "ViewPrevious", "Shift+P", "Prev", "Предыдущий вид" },
    { "ViewPreset", "Shift+U", "Preset", "Заданный масштаб" },
    { "ViewZoomIn", "Shift+Up", "In", "Увеличить" },
    { "ViewZoomOut", "Shift+Down", "Out", "Уменьшить" },
    { "ViewZoom10to1", "Shift+0", "10:1", "10:1" },
    { "ViewZoom1to1", "Shift+1", "1:1", "1:1" },
    { "View1Second", "", "1s", "1 секунда" },
    { "View10Seconds", "", "10s", "10 секунд" },
    { "View1Minute", "", "1m", "1 минута" },
    { "View1Hour", "", "1h", "1 час" },
    { "ViewVerticalZoomAll", "Shift+V", "V All", "Вся амплитуда" },
    { "ViewVerticalZoomIn", "Ctrl+Up", "V In", "Увеличить амплитуду" },
    { "ViewVerticalZoomOut", "Ctrl+Down", "V Out", "Уменьшить амплитуду" },
    { "ViewStart", "Home", "Start", "К началу выделения" },
    { "ViewFinish", "End", "Finish", "К концу выделения" },
    { "ViewBeginning", "Ctrl+Home", "", "К началу звука" },
    { "ViewEnd", "Ctrl+End", "", "К концу звука" },
    { "EffectPlaybackRate", "", "", "Общая частота..." },
    { "EffectResample", "", "", "Частота дискретизации..." },
    { "ToolCuePoints", "", "Cues", "Метки..." },
    { "ToolLoudness", "", "LUFS", "Loudness..." },
    { "ToolExpressionEvaluator", "", "Eval", "Вычислитель выражений..." },
    { "ToolControl", "", "", "Панель управления" },
    { "ToolCDReader", "", "CDX", "Чтение CD..." },
    { "ToolEffectChainEditor", "", "Chain", "Цепочка эффектов..." },
    { "ToolMerger", "", "Join", "Объединение файлов..." },
    { "OptionColour", "", "ColOp", "Цвета..." },
    { "OptionStorage", "", "StgOp", "Хранение данных..." },
    { "OptionFileFormats", "", "FmtOp", "Форматы файлов..." },
    { "OptionToolBar", "", "BarOp", "Панель инструментов..." },
    { "OptionWindow", "", "WinOp", "Окна..." },
    { "OptionControlProperties", "F11", "", "Свойства управления..." },
    { "WindowCascade", "", "", "Каскадом" },
    { "WindowTileHorizontal", "", "", "Горизонтально" },
    { "WindowTileVertical", "", "", "Вертикально" },
    { "WindowMinimizeAll", "", "", "Свернуть все" },
    { "WindowArrangeAll", "", "", "Упорядочить значки" },
    { "WindowHorizontalControls", "", "", "Панель управления горизонтально" },
    { "WindowVerticalControls", "", "", "Панель управления вертикально" },
    { "WindowSquareControls", "", "", "Панель управления квадратом" },
    { "WindowToggle", "Alt+F6", "", "Переключить окно" },
    { "HelpContents", "F1", "Help", "Содержание" },
    { "HelpManual", "", "Man", "Руководство" },
    { "HelpAbout", "", "", "О программе..." },
    { "WheelZoom", "", "", "Колесо: масштаб" },
    { "WheelSpeed", "", "", "Колесо: скорость" },
    { "WheelScroll", "", "", "Колесо: прокрутка" },
};

struct EffectRow {
    const char* name;
    const char* display;
};
// Each effect command is checked by its menu caption and by its EffectLocation property, which is
// the caption followed by " <Ostrevan*>".
const EffectRow effectRows[] = {
    { "EffectDoppler", "Скорость" },
    { "EffectDynamic", "Динамика" },
    { "EffectEcho", "Эхо" },
    { "EffectExpander", "Сужение/Расширение" },
    { "EffectFlanger", "Флэнжер" },
    { "EffectInterpolate", "Интерполяция" },
    { "EffectInvert", "Инверсия" },
    { "EffectMechanize", "Механизм" },
    { "EffectOffset", "Компенсация" },
    { "EffectPitch", "Тон" },
    { "EffectReverb", "Реверберация" },
    { "EffectReverse", "Реверс" },
    { "EffectFilterEqualizer", "Эквалайзер" },
    { "EffectFilterPass", "Высокие/Низкие" },
    { "EffectFilterBand", "Фильтр частот" },
    { "EffectFilterParametricEQ", "ПМ Эквалайзер" },
    { "EffectFilterNoiseReduction", "Подавление Шума" },
    { "EffectFilterPopClick", "Фильтр Щелчков" },
    { "EffectFilterSilence", "Сокращение тишины" },
    { "EffectFilterSmoother", "Сглаживание" },
    { "EffectVolumeChange", "Громкость" },
    { "EffectVolumeFadeIn", "Нарастание" },
    { "EffectVolumeFadeOut", "Затухание" },
    { "EffectVolumeMatch", "Уровень" },
    { "EffectVolumeMaximize", "Нормализация" },
    { "EffectVolumeLoudness", "Loudness (LUFS)" },
    { "EffectVolumeShape", "Форма" },
    { "EffectPan", "Динамический Баланс" },
    { "EffectChannelMix", "Микшер Каналов" },
    { "EffectMaxMatch", "Максимальный уровень" },
    { "EffectRemoveVocals", "Удаление Голоса" },
    { "EffectTimeWarp", "Продолжительность" },
};

TEST_F(MainFormTest, EveryCommandIsAnActionWithItsShortcutAndCaptions)
{
    auto form = makeForm();
    for (const ActionRow& row : actionRows) {
        // Actions are found by object name, so a renamed action fails here; ASSERT stops at the
        // first one missing, naming it.
        auto* item = form->findChild<QAction*>(QString::fromLatin1(row.name));
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut))) << row.name;
        EXPECT_EQ(item->text(), QString::fromUtf8(row.menu)) << row.name;
        // Rows with an empty tool caption skip the icon-text check.
        if (*row.tool) {
            EXPECT_EQ(item->iconText(), QString::fromUtf8(row.tool)) << row.name;
        }
    }
    for (const EffectRow& row : effectRows) {
        auto* item = form->findChild<QAction*>(QString::fromLatin1(row.name));
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_EQ(item->text(), QString::fromUtf8(row.display)) << row.name;
        // For example the Эхо row expects the location "Эхо <Ostrevan*>".
        EXPECT_EQ(item->property("EffectLocation").toString(), QString::fromUtf8(row.display) + " <Ostrevan*>");
        // The effect pages are not part of this program yet.
        EXPECT_FALSE(item->isEnabled()) << row.name;
    }
    closeAll(*form);
}

// While they can, undo and redo name the step they would take.
// Each command of the table has one owner that carries it out: a command
// nobody carries stays disabled forever, and one carried twice would run
// twice (the window refuses that when it is built). Only the control
// window's commands wait for the devices.
TEST_F(MainFormTest, EveryCommandButTheControlWindowsIsCarriedOut)
{
    auto form = makeForm();
    QStringList waiting;
    // Names are gathered in the order of commandTable, so the expected list must keep that order
    // too.
    for (const Command& command : commandTable())
        if (!form->carries(command.name))
            waiting << QString::fromLatin1(command.name);
    // Some of these, such as PlayActionYellow and RewindAction, are not in actionRows: that table
    // checks captions while this list follows commandTable.
    const QStringList controlWindows = { "EditMarkerDropStart", "EditMarkerDropFinish", "PlayActionYellow",
        "RewindAction", "FastAction", "PauseAction", "ToolControl", "OptionControlProperties",
        "WindowHorizontalControls", "WindowVerticalControls", "WindowSquareControls", "WindowToggle" };
    EXPECT_EQ(waiting, controlWindows);
    // An unknown name is not carried either, rather than being taken for a command.
    EXPECT_FALSE(form->carries("NoSuchCommand"));
}

TEST_F(MainFormTest, UndoAndRedoCaptionsNameTheirStep)
{
    auto form = makeForm();
    // 0.1 s at 8000 Hz is 800 frames; the selection 100 to 200 gives Delete something to remove.
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 0.1, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    sound->document().selectionStart = 100;
    sound->document().selectionEnd = 200;
    form->idle();
    struct Step {
        const char* command; // triggered first, none for the start
        const char* undo;
        const char* redo;
    };
    // The steps act in turn on what the last one left: delete, undo it, redo it, the step's name
    // moving between the undo and redo captions.
    const Step steps[] = {
        { nullptr, "Отменить", "Вернуть" },
        { "EditDelete", "Отменить Delete", "Вернуть" },
        { "EditUndo", "Отменить", "Вернуть Delete" },
        { "EditRedo", "Отменить Delete", "Вернуть" },
    };
    for (const Step& step : steps) {
        if (step.command)
            form->action(step.command)->trigger();
        // idle runs after each trigger because the captions are only updated in the refresh pass.
        form->idle();
        EXPECT_EQ(form->action("EditUndo")->text(), QString::fromUtf8(step.undo)) << (step.command ? step.command : "");
        EXPECT_EQ(form->action("EditRedo")->text(), QString::fromUtf8(step.redo)) << (step.command ? step.command : "");
    }
    closeAll(*form);
}

TEST_F(MainFormTest, FreshStartWritesTheDefaultOptions)
{
    auto form = makeForm();
    // The options are written when the window closes, so they are read only after closeAll.
    closeAll(*form);
    SettingsKey key(context.settings(), optionsKey);
    // -1 as the default tells a missing value from a stored one; a fresh start stores 8 for
    // StartupOptions and 15 undo levels.
    EXPECT_EQ(key.readInteger("StartupOptions", -1), 8);
    EXPECT_EQ(key.readInteger("UndoLevels", -1), 15);
    // The key is read as it is spelt in the store; the folder it names must exist after the run.
    std::string folder = key.readText("TempoararyFolder", "");
    EXPECT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(MainFormTest, StoredLocationPlacesTheWindowAndSurvivesAStartWithoutShowing)
{
    {
        SettingsKey key(context.settings(), optionsKey);
        // The stored rectangle holds its corners, so {100, 50, 900, 650} places the window at 100,
        // 50 with a width of 900 - 100 = 800 and a height of 650 - 50 = 600.
        key.writeRect("MainWindowLocation", { 100, 50, 900, 650 });
    }
    auto form = makeForm();
    EXPECT_EQ(form->geometry(), QRect(100, 50, 800, 600));
    // Though the window is never shown, closing must write back the stored corners unchanged.
    closeAll(*form);
    SettingsKey key(context.settings(), optionsKey);
    EXPECT_EQ(key.readRect("MainWindowLocation", {}), (ConfigRect { 100, 50, 900, 650 }));
}

TEST_F(MainFormTest, EditsOfASoxFileSaveWhatSoxComputes)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::string in = files.path() + "/in.wav";
    std::string out = files.path() + "/out.wav";
    std::string expected = files.path() + "/expected.wav";
    // One second of stereo 16-bit sound at 44100 Hz: 44100 frames of 4 bytes each.
    run("sox -n -r 44100 -c 2 -b 16 '" + in + "' synth 1 sine 440 sine 550 vol 0.7");
    auto form = makeForm();
    dialogs.openNames.push_back({ QString::fromStdString(in) });
    form->action("FileOpen")->trigger();
    SoundChild* sound = form->activeSound();
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->document().length(), 44100);

    // Cutting [1000, 5000) removes 4000 frames, leaving 40100; undo and redo then swing the length
    // between 44100 and 40100.
    sound->setSelection(1000, 5000);
    form->idle();
    ASSERT_TRUE(form->action("EditCut")->isEnabled());
    form->action("EditCut")->trigger();
    EXPECT_EQ(sound->document().length(), 40100);
    ASSERT_TRUE(form->action("EditUndo")->isEnabled());
    // The caption gains the step's name once there is something to undo.
    EXPECT_TRUE(form->action("EditUndo")->text().startsWith(QStringLiteral("Отменить ")));
    form->action("EditUndo")->trigger();
    EXPECT_EQ(sound->document().length(), 44100);
    ASSERT_TRUE(form->action("EditRedo")->isEnabled());
    form->action("EditRedo")->trigger();
    EXPECT_EQ(sound->document().length(), 40100);

    // A caret at 20000 of the shortened sound; pasting the 4000 cut frames there brings it back to
    // 44100.
    sound->setSelection(20000, 20000);
    form->idle();
    ASSERT_TRUE(form->action("EditPaste")->isEnabled());
    form->action("EditPaste")->trigger();
    EXPECT_EQ(sound->document().length(), 44100);

    // The save name is queued before the command that asks for it, with an empty second part.
    dialogs.saveNames.push_back({ QString::fromStdString(out), {} });
    form->action("FileSaveAs")->trigger();
    // If nothing was written, the last message shown tells why.
    ASSERT_TRUE(std::filesystem::exists(out)) << (dialogs.shown.empty() ? "" : dialogs.shown.back().toStdString());
    EXPECT_FALSE(sound->document().modified);

    // The same edits by sox: cut [1000, 5000) and paste it at 20000 of what is left.
    std::string parts[4];
    // sox's trim takes a start and a length: frames 0 to 1000; 19000 frames from 5000, which are
    // 1000 to 20000 of the cut sound; the 4000 cut frames from 1000; and everything from 24000 on.
    // 1000 + 19000 + 4000 + 20100 = 44100.
    const char* trims[4] = { "trim 0s 1000s", "trim 5000s 19000s", "trim 1000s 4000s", "trim 24000s" };
    for (int i = 0; i < 4; ++i) {
        parts[i] = files.path() + "/part" + std::to_string(i) + ".wav";
        run("sox '" + in + "' '" + parts[i] + "' " + trims[i]);
    }
    run("sox '" + parts[0] + "' '" + parts[1] + "' '" + parts[2] + "' '" + parts[3] + "' '" + expected + "'");
    // Both files are written out as raw samples, so only the sound data is compared, not the
    // headers.
    std::string ours = run("sox '" + out + "' -t raw -");
    std::string theirs = run("sox '" + expected + "' -t raw -");
    // 44100 frames of two 16-bit channels is 176400 bytes.
    ASSERT_EQ(theirs.size(), 44100u * 4);
    EXPECT_TRUE(ours == theirs);
    closeAll(*form);
}

TEST_F(MainFormTest, AnM4aFileOpensThroughTheSystemDecodersWithTheFramesFfmpegDecodes)
{
    SKIP_WITHOUT(requireTool("ffmpeg"));
    std::string path = files.path() + "/song.m4a";
    // 1.5 s of a 440 Hz tone, stereo at 48000 Hz, encoded as AAC.
    run("ffmpeg -v error -f lavfi -i 'sine=frequency=440:duration=1.5' -ac 2 -ar 48000 -c:a aac '" + path + "'");
    // ffmpeg's own decode to 32-bit floats is counted in bytes; the leading "0" makes an empty
    // count read as 0, which the next check fails.
    const int64_t bytes = std::stoll("0" + run("ffmpeg -v error -i '" + path + "' -f f32le - | wc -c"));
    ASSERT_GT(bytes, 0);
    auto form = makeForm();
    dialogs.openNames.push_back({ QString::fromStdString(path) });
    form->action("FileOpen")->trigger();
    SoundChild* sound = form->activeSound();
    ASSERT_NE(sound, nullptr);
    // Four bytes a sample and two channels make eight bytes a frame, so the window must hold
    // exactly the frames ffmpeg decodes.
    EXPECT_EQ(sound->document().length(), bytes / 8);
    EXPECT_EQ(sound->document().channels(), 2);
    EXPECT_EQ(sound->document().rate(), 48000);
    closeAll(*form);
}

TEST_F(MainFormTest, DroppedFilesOpenAndACdTrackIsRefusedOncePerDrop)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::string a = sine("a.wav", 0.1), b = sine("b.wav", 0.2);
    auto form = makeForm();
    QMimeData data;
    // Two tracks, one ending .CDA and one .cda, come between the two sound files; neither opens,
    // whatever the case of its extension.
    data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile("/cd/Track01.CDA"),
        QUrl::fromLocalFile("/cd/Track02.cda"), QUrl::fromLocalFile(QString::fromStdString(b)) });
    form->dropFiles(data);
    // Files open in drop order: 800 frames for a, 1600 for b.
    ASSERT_EQ(form->sounds().size(), 2u) << (dialogs.shown.empty() ? "" : dialogs.shown[0].toStdString());
    EXPECT_EQ(form->sounds()[0]->document().length(), 800);
    EXPECT_EQ(form->sounds()[1]->document().length(), 1600);
    // Both tracks together bring one message, not one each.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], QStringLiteral("You must use the CD Reader tool to read audio from a CD."));
    closeAll(*form);
}

TEST_F(MainFormTest, AFileThatDoesNotOpenLeavesNoWindowAndShowsItsMessage)
{
    std::string junk = files.path() + "/junk.wav";
    // A text file named .wav, so its name alone does not make it open.
    FILE* file = std::fopen(junk.c_str(), "wb");
    std::fputs("not a sound at all", file);
    std::fclose(file);
    auto form = makeForm();
    EXPECT_FALSE(form->openFile(QString::fromStdString(junk)));
    EXPECT_TRUE(form->sounds().empty());
    // One message is shown; its text is not checked here.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    closeAll(*form);
}

TEST_F(MainFormTest, CommandLineFilesOpenOnTheFirstIdlePassAndLeaveTheRecentList)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::string a = sine("t.wav", 0.1);
    {
        SettingsKey key(context.settings(), recentFilesKey);
        // The recent list holds another file at 0 and the file to open at 1.
        key.writeText("0", "/elsewhere/x.wav");
        key.writeText("1", a);
    }
    // idle is held back so the command-line files can be seen not yet open; missing.wav does not
    // open and leaves no window.
    auto form = makeForm(parseCommandLine({ "-nosplash", a, files.path() + "/missing.wav" }), false);
    EXPECT_TRUE(form->sounds().empty());
    form->idle();
    ASSERT_EQ(form->sounds().size(), 1u);
    EXPECT_EQ(form->sounds()[0]->document().fileName, a);
    EXPECT_EQ(form->recentFiles().names()[0], "/elsewhere/x.wav");
    // Opening a file takes it off the recent list, leaving its slot empty.
    EXPECT_EQ(form->recentFiles().names()[1], "");
    // Closing puts it back on top.
    form->action("FileClose")->trigger();
    EXPECT_TRUE(form->sounds().empty());
    EXPECT_EQ(form->recentFiles().names()[0], a);
    closeAll(*form);
}

// A folder or an empty file given to the editor is not passed over in
// silence nor taken for an unknown type (no format choice is offered): the
// user is told which file and what is the matter.
TEST_F(MainFormTest, CommandLineFoldersAndEmptyFilesSayWhatIsTheMatter)
{
    std::string folder = files.path() + "/takes";
    // A folder and an empty file, given in that order; the messages come in the same order, each
    // the path, a line break and the reason.
    std::filesystem::create_directory(folder);
    std::string empty = files.path() + "/empty.wav";
    std::ofstream(empty).close();
    auto form = makeForm(parseCommandLine({ "-nosplash", folder, empty }), false);
    form->idle();
    EXPECT_TRUE(form->sounds().empty());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0], QString::fromStdString(folder + "\nThis is a folder, not a sound file."));
    EXPECT_EQ(dialogs.shown[1], QString::fromStdString(empty + "\nThe file is empty."));
    closeAll(*form);
}

TEST_F(MainFormTest, NewSoundsAreNumberedAndNeverReuseANumber)
{
    auto form = makeForm();
    for (int i = 0; i < 2; ++i) {
        // Each new sound gets a queued dialog answer: mono, 22050 Hz, 0.5 s, which makes 11025
        // frames.
        acceptNextDialog([](QDialog& dialog) {
            auto& newSound = static_cast<NewSoundDialog&>(dialog);
            newSound.ui->Mono->setChecked(true);
            newSound.ui->Rate->setCurrentText("22050");
            newSound.ui->Length->setValue(0.5);
        });
        form->action("FileNew")->trigger();
    }
    ASSERT_EQ(form->sounds().size(), 2u);
    EXPECT_EQ(form->sounds()[0]->title(), "Untitled1");
    EXPECT_EQ(form->sounds()[1]->title(), "Untitled2");
    EXPECT_EQ(form->sounds()[1]->document().length(), 11025);
    EXPECT_EQ(form->sounds()[1]->document().channels(), 1);
    // Clearing modified lets the window close without a question.
    form->sounds()[0]->document().modified = false;
    form->area()->subWindowList(QMdiArea::CreationOrder)[0]->close();
    // With the first window closed, index 0 is the former second window.
    form->sounds()[0]->document().modified = false;
    acceptNextDialog([](QDialog&) {});
    // The empty lambda accepts the dialog as it opens; the new sound is named Untitled3 though
    // Untitled1 is free again.
    form->action("FileNew")->trigger();
    EXPECT_EQ(form->sounds().back()->title(), "Untitled3");
    closeAll(*form);
}

TEST_F(MainFormTest, NewSwitchMakesASoundWithoutTheDialogOnce)
{
    // With -new an empty sound exists once the window is built and has had its first idle pass; a
    // second idle must not add another.
    auto form = makeForm(parseCommandLine({ "-new" }));
    ASSERT_EQ(form->sounds().size(), 1u);
    EXPECT_EQ(form->sounds()[0]->title(), "Untitled1");
    EXPECT_EQ(form->sounds()[0]->document().length(), 0);
    form->idle();
    EXPECT_EQ(form->sounds().size(), 1u);
    closeAll(*form);
}

TEST_F(MainFormTest, ModifiedSoundAsksBeforeClosingAndCancelKeepsIt)
{
    auto form = makeForm();
    acceptNextDialog([](QDialog&) {});
    form->action("FileNew")->trigger();
    ASSERT_EQ(form->sounds().size(), 1u);
    // Marked modified by hand so closing must ask.
    form->sounds()[0]->document().modified = true;
    // Cancel keeps the window; the No queued afterwards closes it without saving.
    dialogs.answers.push_back(Oap::AnswerCancel);
    form->action("FileClose")->trigger();
    EXPECT_EQ(form->sounds().size(), 1u);
    dialogs.answers.push_back(Oap::AnswerNo);
    form->action("FileClose")->trigger();
    EXPECT_TRUE(form->sounds().empty());
    closeAll(*form);
}

TEST_F(MainFormTest, StorageDialogChecksFoldersAndFeedsTheEngine)
{
    auto form = makeForm();
    std::string made = files.path() + "/new/deeper";
    // Disk storage in a folder two levels below one that exists; the Yes queued below agrees to
    // create it.
    acceptNextDialog([&](QDialog& dialog) {
        auto& storage = static_cast<StorageDialog&>(dialog);
        storage.ui->UseDisk->setChecked(true);
        storage.ui->TempFolder->setText(QString::fromStdString(made));
        storage.ui->UndoLevels->setValue(4);
        storage.ui->UseCueFile->setChecked(true);
    });
    dialogs.answers.push_back(Oap::AnswerYes); // create the folder
    form->action("OptionStorage")->trigger();
    // Both levels exist afterwards, and the undo levels, cue-file choice and folder reach the
    // documents' context and the stored options.
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_EQ(context.documents.undoLevels, 4);
    EXPECT_TRUE(context.documents.useCueFile);
    EXPECT_EQ(context.documents.storage().temporaryFolder(), made);
    SettingsKey key(context.settings(), optionsKey);
    EXPECT_EQ(key.readInteger("UndoLevels", 0), 4);
    EXPECT_EQ(key.readText("TempoararyFolder", ""), made);
    closeAll(*form);
}

TEST_F(MainFormTest, StorageDialogRefusesAnEmptyFolder)
{
    // A local ScriptedDialogs, with no main window, is enough for the dialog's own check.
    ScriptedDialogs local;
    StorageDialog storage(local);
    storage.ui->UseDisk->setChecked(true);
    // A folder of blanks only counts as no folder.
    storage.ui->TempFolder->setText("  ");
    storage.accept();
    // accept refuses: the result stays 0 and one message names the problem.
    EXPECT_EQ(storage.result(), 0);
    ASSERT_EQ(local.shown.size(), 1u);
    EXPECT_EQ(local.shown[0], QStringLiteral("Please enter a valid folder."));
}

// The two choices are independent: where sounds are kept and which folder
// the dialogs start in each show what was stored.
TEST_F(MainFormTest, StorageDialogShowsBothStoredChoices)
{
    struct Row {
        bool useRam;
        bool useLastFolder;
    };
    // All four pairs, each loaded into a fresh dialog and stored back: each radio pair must show
    // its own choice and neither may sway the other.
    for (Row row : { Row { false, true }, Row { false, false }, Row { true, true }, Row { true, false } }) {
        ScriptedDialogs local;
        StorageDialog storage(local);
        Options options;
        options.useRam = row.useRam;
        options.useLastFolder = row.useLastFolder;
        storage.load(options);
        // The name, such as "memory, last", tells which row failed.
        const std::string name = std::string(row.useRam ? "memory" : "disk") + (row.useLastFolder ? ", last" : ", folder");
        EXPECT_EQ(storage.ui->UseRAM->isChecked(), row.useRam) << name;
        EXPECT_EQ(storage.ui->UseDisk->isChecked(), !row.useRam) << name;
        EXPECT_EQ(storage.ui->UseLast->isChecked(), row.useLastFolder) << name;
        EXPECT_EQ(storage.ui->UseInitial->isChecked(), !row.useLastFolder) << name;
        Options stored;
        storage.store(stored);
        EXPECT_EQ(stored.useRam, row.useRam) << name;
        EXPECT_EQ(stored.useLastFolder, row.useLastFolder) << name;
    }
}

TEST_F(MainFormTest, HandedOverFilesOpenInTheirOrder)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::string a = sine("a.wav", 0.1), b = sine("b.wav", 0.2);
    auto form = makeForm();
    InstanceServer server;
    QString socket = QString::fromStdString(files.path()) + "/ostrevan.socket";
    ASSERT_TRUE(server.listen(socket));
    // acceptHandOver makes the window open whatever files arrive at the server.
    form->acceptHandOver(server);

    // Started with posix_spawn rather than QProcess: the thread checker
    // loses track of the main thread's locks after Qt's own process start.
    std::string socketName = socket.toStdString();
    // The probe is given the socket and the files b then a; the windows must open in that order.
    std::vector<char*> argv { const_cast<char*>(OSTREVAN_PROBE), socketName.data(), b.data(), a.data(), nullptr };
    pid_t sender = 0;
    ASSERT_EQ(posix_spawn(&sender, OSTREVAN_PROBE, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    // The hand-over is read through this process's event loop, so events are processed while
    // polling the child instead of blocking in waitpid.
    while (waitpid(sender, &status, WNOHANG) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(form->sounds().size(), 2u);
    EXPECT_EQ(form->sounds()[0]->document().fileName, b);
    EXPECT_EQ(form->sounds()[1]->document().fileName, a);
    closeAll(*form);
}

// A second start of the editor with -same hands its files to the running
// one, which opens them in their order, and ends by itself.
TEST_F(MainFormTest, ASecondEditorStartedWithSameHandsOverItsFilesAndEnds)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::string a = sine("a.wav", 0.1), b = sine("b.wav", 0.2);
    auto form = makeForm();
    TemporaryFolder runtime;
    // The runtime folder is made private to the user before the server listens in it.
    chmod(runtime.path().c_str(), 0700);
    InstanceServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(runtime.path()) + "/ostrevan.socket"));
    form->acceptHandOver(server);

    // The child's environment is this one with XDG_RUNTIME_DIR pointed at the runtime folder,
    // where the server's socket lies; its state goes under that folder, and the offscreen platform
    // lets it start without a display.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("XDG_RUNTIME_DIR="))
            environment.emplace_back(*entry);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.path());
    environment.push_back("XDG_STATE_HOME=" + runtime.path() + "/state");
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string same = "-same";
    std::vector<char*> argv { const_cast<char*>(OSTREVAN_EDITOR), same.data(), a.data(), b.data(), nullptr };
    // posix_spawn rather than QProcess, as above.
    pid_t sender = 0;
    ASSERT_EQ(posix_spawn(&sender, OSTREVAN_EDITOR, nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    bool ended = false;
    // Generous: the windows open and the sender ends long before this.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Once the child is reaped, a later waitpid on it no longer returns its pid, so the
            // first result is kept in ended and status.
            ended = ended || waitpid(sender, &status, WNOHANG) == sender;
            return ended && form->sounds().size() == 2;
        },
        120000))
        << "sender ended: " << ended << ", windows: " << form->sounds().size();
    // A child still running after the wait is killed and reaped so none is left behind.
    if (!ended) {
        kill(sender, SIGKILL);
        waitpid(sender, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(form->sounds().size(), 2u);
    EXPECT_EQ(form->sounds()[0]->document().fileName, a);
    EXPECT_EQ(form->sounds()[1]->document().fileName, b);
    closeAll(*form);
}

TEST(ProgressWindow, CoversItsOwnerUntilTheEndAndCarriesCancel)
{
    testApplication();
    QWidget owner;
    owner.show();
    {
        // Progress from 10 to 20: 15 is half way, so the bar reads 50.
        WindowProgress progress(&owner, "Test", 10, 20);
        progress.begin();
        ASSERT_NE(progress.form(), nullptr);
        EXPECT_TRUE(progress.form()->isVisible());
        // The owner is disabled while the progress window covers it.
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_EQ(progress.form()->windowTitle(), QStringLiteral("Обработка Test"));
        EXPECT_TRUE(progress.update(15));
        EXPECT_EQ(progress.form()->bar(), 50);
        // Cancel stays usable while the owner is disabled.
        EXPECT_TRUE(progress.form()->isEnabled());
        // After Cancel, update returns false so the work can stop.
        progress.form()->buttonCancelClick();
        EXPECT_FALSE(progress.update(16));
        progress.end();
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_FALSE(progress.form()->isVisible());
        // A second run starts without the old cancel.
        progress.begin();
        EXPECT_TRUE(progress.update(12));
    }
    // Leaving the block ends the progress; the owner is enabled again.
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressWindow, AnOwnerDisabledBeforeStaysDisabled)
{
    testApplication();
    QWidget owner;
    owner.setEnabled(false);
    // end restores the owner's earlier state rather than enabling it.
    WindowProgress progress(&owner, "x", 0, 1);
    progress.begin();
    progress.end();
    EXPECT_FALSE(owner.isEnabled());
}

// Commands that open a dialog, run on a mono sound of 8000 frames at 8000 Hz
// whose first 1000 frames are on the clipboard.
struct DialogCommandCase {
    const char* name;
    // The command triggered after selecting [selectionStart, selectionEnd); fill, when set, fills
    // the dialog before it is accepted.
    const char* action;
    int64_t selectionStart, selectionEnd;
    std::function<void(QDialog&)> fill;
    // The length and rate the active sound holds afterwards.
    int64_t length;
    int rate;
    int64_t expectedStart, expectedEnd; // -1: not checked
};

// The MainFormTest fixture with one table row as parameter; each instance is named by the row's
// name.
class DialogCommands : public MainFormTest, public ::testing::WithParamInterface<DialogCommandCase> { };

TEST_P(DialogCommands, ChangeTheSoundAsTheDialogSays)
{
    const DialogCommandCase& c = GetParam();
    auto form = makeForm();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    sound->setSelection(0, 1000);
    form->idle();
    form->action("EditCopy")->trigger();
    sound->setSelection(c.selectionStart, c.selectionEnd);
    form->idle();
    // The command must be enabled for the selection before it is triggered.
    ASSERT_TRUE(form->action(c.action)->isEnabled()) << c.action;
    if (c.fill)
        acceptNextDialog(c.fill);
    form->action(c.action)->trigger();
    // The active sound is checked, since EditPasteNew leaves a new window active.
    SoundChild* result = form->activeSound();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->document().length(), c.length);
    EXPECT_EQ(result->document().rate(), c.rate);
    if (c.expectedStart >= 0) {
        EXPECT_EQ(result->document().selectionStart, c.expectedStart);
        EXPECT_EQ(result->document().selectionEnd, c.expectedEnd);
    }
    closeAll(*form);
}

void rateTo(QDialog& dialog, const char* rate)
{
    // Sets the rate field as typed text, as a user would.
    static_cast<RateDialog&>(dialog).ui->Rate->setCurrentText(rate);
}

// Worked numbers: 0.5 s of silence at 8000 Hz adds 4000 frames, making 12000; the marker dialog's
// 0.5 and 0.25 s become 4000 and 2000 frames and are set in order, 2000 to 4000; resampling the
// whole sound to 16000 Hz doubles it to 16000 frames; a playback rate of 4000 keeps 8000 frames
// and the selection; pasting 1000 frames at the end makes 9000; paste as new opens a 1000-frame
// window.
INSTANTIATE_TEST_SUITE_P(Table, DialogCommands,
    ::testing::Values(
        DialogCommandCase { "insertSilence", "EditInsertSilence", 2000, 2000,
            [](QDialog& d) { static_cast<InsertSilenceDialog&>(d).ui->Length->setValue(0.5); }, 12000, 8000, -1, -1 },
        DialogCommandCase { "mixKeepsTheLength", "EditMix", 0, 0,
            [](QDialog& d) { static_cast<MixDialog&>(d).ui->Volume->setValue(-6); }, 8000, 8000, -1, -1 },
        DialogCommandCase { "setMarker", "EditMarkerSet", 0, 0,
            [](QDialog& d) {
                auto& marker = static_cast<SetMarkerDialog&>(d);
                marker.ui->Start->setValue(0.5);
                marker.ui->Finish->setValue(0.25);
            },
            8000, 8000, 2000, 4000 },
        DialogCommandCase {
            "resample", "EffectResample", 100, 200, [](QDialog& d) { rateTo(d, "16000"); }, 16000, 16000, -1, -1 },
        DialogCommandCase { "playbackRate", "EffectPlaybackRate", 100, 200, [](QDialog& d) { rateTo(d, "4000"); }, 8000,
            4000, 100, 200 },
        DialogCommandCase { "pasteAtEnd", "EditPasteAtEnd", 10, 20, nullptr, 9000, 8000, -1, -1 },
        DialogCommandCase { "pasteNewOpensAWindow", "EditPasteNew", 10, 20, nullptr, 1000, 8000, -1, -1 }),
    [](const auto& info) { return info.param.name; });

// View commands on a sound of 32000 frames at 8000 Hz.
struct ViewCase {
    const char* name;
    const char* action;
    int64_t viewStart, viewEnd; // before
    int64_t selectionStart, selectionEnd;
    std::function<void(QDialog&)> fill;
    int64_t expectedStart, expectedEnd; // the view after, or the selection for EditSelectView
};

// The MainFormTest fixture with one view row as parameter.
class ViewCommands : public MainFormTest, public ::testing::WithParamInterface<ViewCase> { };

TEST_P(ViewCommands, MoveTheViewOfTheActiveSound)
{
    const ViewCase& c = GetParam();
    auto form = makeForm();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 4.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    sound->resize(600, 300);
    sound->setSelection(c.selectionStart, c.selectionEnd);
    // setView's false is accepted only for the full view 0 to 32000, which a new window may
    // already show.
    ASSERT_TRUE(sound->setView(c.viewStart, c.viewEnd) || (c.viewStart == 0 && c.viewEnd == 32000));
    form->idle();
    ASSERT_TRUE(form->action(c.action)->isEnabled()) << c.action;
    if (c.fill)
        acceptNextDialog(c.fill);
    form->action(c.action)->trigger();
    // EditSelectView changes the selection, not the view, so its row checks the selection.
    if (std::string_view(c.action) == "EditSelectView") {
        EXPECT_EQ(sound->selectionStart(), c.expectedStart);
        EXPECT_EQ(sound->selectionEnd(), c.expectedEnd);
    } else {
        EXPECT_EQ(sound->viewStart(), c.expectedStart);
        EXPECT_EQ(sound->viewEnd(), c.expectedEnd);
    }
    closeAll(*form);
}

// Worked numbers on 32000 frames: zooming in halves the view about its middle, 0–32000 to
// 8000–24000, and zooming out doubles it back; one second is 8000 frames; a 2000-frame view moves
// to 0–2000 or 30000–32000 at either end; ViewSpecify's 2.0 and 1.0 s become 16000 and 8000 and
// are put in order.
INSTANTIATE_TEST_SUITE_P(Table, ViewCommands,
    ::testing::Values(ViewCase { "all", "ViewAll", 1000, 2000, 0, 0, nullptr, 0, 32000 },
        ViewCase { "selection", "ViewSelection", 0, 32000, 3000, 5000, nullptr, 3000, 5000 },
        ViewCase { "zoomIn", "ViewZoomIn", 0, 32000, 0, 0, nullptr, 8000, 24000 },
        ViewCase { "zoomOut", "ViewZoomOut", 8000, 24000, 0, 0, nullptr, 0, 32000 },
        ViewCase { "oneSecond", "View1Second", 0, 32000, 0, 0, nullptr, 0, 8000 },
        ViewCase { "preset", "ViewPreset", 0, 32000, 0, 0, nullptr, 0, 8000 },
        ViewCase { "beginning", "ViewBeginning", 10000, 12000, 0, 0, nullptr, 0, 2000 },
        ViewCase { "end", "ViewEnd", 10000, 12000, 0, 0, nullptr, 30000, 32000 },
        ViewCase { "selectView", "EditSelectView", 1000, 2000, 0, 0, nullptr, 1000, 2000 },
        ViewCase { "specify", "ViewSpecify", 0, 32000, 0, 0,
            [](QDialog& d) {
                auto& form = static_cast<SpecifyViewDialog&>(d);
                form.ui->Start->setValue(2.0);
                form.ui->Finish->setValue(1.0);
            },
            8000, 16000 }),
    [](const auto& info) { return info.param.name; });

// A mono sound at 8000 Hz holding one level throughout.
std::unique_ptr<SoundDocument> levelSound(DocumentContext& documents, int64_t frames, float level)
{
    // A sound of no length gets the frames inserted at 0, so its length is exactly frames.
    auto document = std::make_unique<SoundDocument>(documents, 0.0, 8000, 1, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(Frames { 1, std::vector<float>(static_cast<size_t>(frames), level) });
    document->insertRegion(store.get(), 0);
    return document;
}

// The curves as named in the dialog reach the crossfade as their own rules:
// halfway through the fade, 0.25 fading out and 0.5 fading in weigh half
// each when linear, 0.1402 and 0.1402 (by (10^0.5 - 1) / 9) when
// logarithmic, and add up when there is no curve.
TEST_F(MainFormTest, CrossfadeCurvesAreTheOnesNamedInTheDialog)
{
    struct Case {
        const char* fadeOut;
        const char* fadeIn;
        float middle;
    };
    // (√10 − 1) / 9 ≈ 0.1402, the logarithmic curve's weight half way through.
    const double logHalf = (std::sqrt(10.0) - 1.0) / 9.0;
    // Expected middles: linear, 0.25 × 0.5 + 0.5 × 0.5 = 0.375; logarithmic, 0.1402 × (0.25 +
    // 0.5); no curves, 0.25 + 0.5 = 0.75; no fade-out curve with a linear fade-in, 0.25 + 0.5 ×
    // 0.5 = 0.5.
    const Case table[] = {
        { "Линейное", "Линейное", 0.375f },
        { "Логарифмическое", "Логарифмическое", static_cast<float>(0.75 * logHalf) },
        { "Нет", "Нет", 0.75f },
        { "Нет", "Линейное", 0.5f },
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.fadeOut) + " / " + c.fadeIn);
        auto form = makeForm();
        // The clip is 4000 frames at 0.25 and goes to the clipboard; the sound is 16000 frames at
        // 0.5 with 4000 to 12000 selected.
        SoundChild* clip = form->addSound(levelSound(context.documents, 4000, 0.25f));
        clip->setSelection(0, 4000);
        form->idle();
        form->action("EditCopy")->trigger();
        SoundChild* sound = form->addSound(levelSound(context.documents, 16000, 0.5f));
        sound->setSelection(4000, 12000);
        form->idle();
        acceptNextDialog([&](QDialog& d) {
            auto& dialog = static_cast<CrossfadeDialog&>(d);
            // 0.25 s is 2000 frames of fade at 8000 Hz.
            dialog.ui->Duration->setValue(0.25);
            dialog.ui->FadeOutCurve->setCurrentText(QString::fromUtf8(c.fadeOut));
            dialog.ui->FadeInCurve->setCurrentText(QString::fromUtf8(c.fadeIn));
            dialog.ui->AtEnd->setChecked(false);
        });
        form->action("EditCrossfade")->trigger();
        SoundDocument& document = sound->document();
        // The result is 16000 + 4000 - 2000 = 18000 frames.
        ASSERT_EQ(document.length(), 16000 + 4000 - 2000);
        float middle = 0;
        // Frame 4000 + 2000 + 1000 = 7000 is read as the fade's middle.
        SoundDocument::Reader(document).read(&middle, 4000 + 2000 + 1000, 1);
        EXPECT_NEAR(middle, c.middle, 1e-6);
        // Afterwards the selection spans the 4000 pasted frames, 4000 to 8000.
        EXPECT_EQ(document.selectionStart, 4000);
        EXPECT_EQ(document.selectionEnd, 8000);
        closeAll(*form);
    }
}

// OK refuses a crossfade longer than the clipboard's sound or the selection,
// saying which, and the dialog stays open.
TEST_F(MainFormTest, CrossfadeDialogRefusesALengthItCannotFade)
{
    auto form = makeForm();
    SoundChild* clip = form->addSound(levelSound(context.documents, 4000, 0.25f));
    clip->setSelection(0, 4000);
    form->idle();
    form->action("EditCopy")->trigger();
    SoundChild* sound = form->addSound(levelSound(context.documents, 16000, 0.5f));
    // Only 2000 frames are selected, 4000 to 6000.
    sound->setSelection(4000, 6000);
    form->idle();
    // stayedOpen stays true only if the dialog is still visible after each refused accept.
    bool stayedOpen = true;
    acceptNextDialog([&](QDialog& d) {
        auto& dialog = static_cast<CrossfadeDialog&>(d);
        // 0.6 s is 4800 frames, more than the clip's 4000, so the clipboard is named.
        dialog.ui->Duration->setValue(0.6);
        dialog.accept();
        stayedOpen = stayedOpen && dialog.isVisible();
        // 0.3 s is 2400 frames, more than the 2000 selected, so the selection is named.
        dialog.ui->Duration->setValue(0.3);
        dialog.accept();
        stayedOpen = stayedOpen && dialog.isVisible();
        // 0.25 s is 2000 frames and fits both; it is the length the crossfade then uses.
        dialog.ui->Duration->setValue(0.25);
    });
    form->action("EditCrossfade")->trigger();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dialogs.shown,
        (std::vector<QString> { QStringLiteral("The clipboard sound is too short for this length of crossfade."),
            QStringLiteral("The file's selection is too short for this length of crossfade.") }));
    // 16000 + 4000 - 2000 = 18000: only the last length took effect.
    EXPECT_EQ(sound->document().length(), 16000 + 4000 - 2000);
    closeAll(*form);
}

// However an empty sound grows (a new sound of no length pasted into, an
// empty file given silence, a sound cut whole and pasted back), its window
// then shows the whole sound, and the ruler spans it.
TEST_F(MainFormTest, AnEmptySoundThatGrowsIsShownWhole)
{
    struct Case {
        const char* name;
        std::function<SoundChild*(MainWindow&)> make; // the empty sound's window
        std::function<void(MainWindow&)> grow;
        int64_t length;
    };
    auto paste = [](MainWindow& form) { form.action("EditPaste")->trigger(); };
    const Case table[] = {
        { "a new sound of no length, then paste",
            [&](MainWindow& form) {
                return form.addSound(std::make_unique<SoundDocument>(
                    context.documents, 0.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
            },
            paste, 8000 },
        { "an empty file, then one second of silence",
            [&](MainWindow& form) {
                std::string path = files.path() + "/empty.wav";
                // sox makes a file of no frames by trimming to zero length.
                run("sox -n -r 8000 -c 1 -b 16 '" + path + "' trim 0 0");
                EXPECT_TRUE(form.openFile(QString::fromStdString(path)));
                return form.activeSound();
            },
            [](MainWindow& form) {
                acceptNextDialog([](QDialog& d) { static_cast<InsertSilenceDialog&>(d).ui->Length->setValue(1.0); });
                form.action("EditInsertSilence")->trigger();
            },
            8000 },
        { "select all, cut, paste",
            [&](MainWindow& form) {
                // Cutting the whole 2 s puts its 16000 frames on the clipboard in place of the 1 s
                // clip, so the paste brings back 16000.
                SoundChild* sound = form.addSound(std::make_unique<SoundDocument>(
                    context.documents, 2.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
                sound->resize(600, 300);
                form.idle();
                form.action("EditSelectAll")->trigger();
                form.idle();
                form.action("EditCut")->trigger();
                return sound;
            },
            paste, 16000 },
    };
    // The skip covers every row, since one of them needs sox.
    SKIP_WITHOUT(requireTool("sox"));
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        auto form = makeForm();
        // What is pasted: one second.
        SoundChild* clip = form->addSound(
            std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
        clip->setSelection(0, 8000);
        form->idle();
        form->action("EditCopy")->trigger();
        // The clip is copied before make runs, so each row pastes its 8000 frames unless it cuts
        // something itself.
        SoundChild* sound = c.make(*form);
        ASSERT_NE(sound, nullptr);
        sound->resize(600, 300);
        form->idle();
        ASSERT_EQ(sound->document().length(), 0);
        c.grow(*form);
        form->idle();
        ASSERT_EQ(sound->document().length(), c.length);
        EXPECT_EQ(sound->viewStart(), 0);
        // The view must span exactly the new length.
        EXPECT_EQ(sound->viewEnd(), c.length);
        closeAll(*form);
    }
}

// "Горизонтально" stacks the sound windows as full-width strips one above
// another; "Вертикально" sets them side by side as full-height columns.
TEST_F(MainFormTest, TilingHorizontallyAndVerticallyMakeStripsEachWay)
{
    struct Case {
        const char* action;
        bool stacked;
    };
    for (const Case& c : { Case { "WindowTileHorizontal", true }, Case { "WindowTileVertical", false } }) {
        SCOPED_TRACE(c.action);
        auto form = makeForm();
        form->resize(900, 700);
        // The window is shown and exposed so the area has a real size to tile.
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        for (int i = 0; i < 3; ++i)
            form->addSound(std::make_unique<SoundDocument>(
                context.documents, 0.5, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
        form->idle();
        form->action(c.action)->trigger();
        // The viewport is the space the windows are tiled in.
        QRect area = form->area()->viewport()->rect();
        QList<QMdiSubWindow*> windows = form->area()->subWindowList(QMdiArea::CreationOrder);
        ASSERT_EQ(windows.size(), 3);
        int edge = 0;
        for (QMdiSubWindow* window : windows) {
            QRect frame = window->geometry();
            if (c.stacked) {
                EXPECT_EQ(frame.x(), 0);
                EXPECT_EQ(frame.width(), area.width());
                EXPECT_EQ(frame.y(), edge);
                // Each strip is a third of the area, within a pixel for the division; the next one
                // must begin right under the last.
                EXPECT_NEAR(frame.height(), area.height() / 3, 1);
                edge = frame.bottom() + 1;
            } else {
                EXPECT_EQ(frame.y(), 0);
                EXPECT_EQ(frame.height(), area.height());
                EXPECT_EQ(frame.x(), edge);
                EXPECT_NEAR(frame.width(), area.width() / 3, 1);
                edge = frame.right() + 1;
            }
        }
        // The last edge equals the area's size, so no gap is left at the end.
        EXPECT_EQ(edge, c.stacked ? area.height() : area.width()) << "the strips fill the area";
        closeAll(*form);
    }
}

// A 16-bit WAVE file of 10 frames whose data chunk claims 400 and whose
// RIFF size claims 5000 bytes more than there are.
std::string damagedWave(const std::string& path, uint16_t channels)
{
    std::string bytes;
    // Little-endian writers for 16- and 32-bit fields.
    auto u16 = [&](uint32_t v) { bytes += static_cast<char>(v & 0xff), bytes += static_cast<char>(v >> 8 & 0xff); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    bytes += "RIFF";
    // 4 for WAVE, 24 for the fmt chunk with its header, 8 for the data header and 40 data bytes,
    // plus 5000 that are not there.
    u32(4 + 24 + 8 + 40 + 5000);
    bytes += "WAVEfmt ";
    u32(16);
    // Byte rate 32000 and block align 4 describe 16-bit stereo at 8000 Hz, whatever channels says.
    u16(1), u16(channels), u32(8000), u32(32000), u16(4), u16(16);
    bytes += "data";
    // 1600 bytes is 400 frames of 4 bytes; the 40 bytes written are 10 frames.
    u32(1600);
    bytes += std::string(40, '\x01');
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Opening a damaged WAVE file asks at most one question, and none about a
// file that cannot open at all: that one only says why.
TEST_F(MainFormTest, ADamagedWaveAsksOnceOrNotAtAll)
{
    struct Case {
        const char* name;
        uint16_t channels;
        std::vector<QString> shown;
        bool opens;
    };
    const Case table[] = {
        { "no channels", 0, { QStringLiteral("Файл испорчен или формат не поддерживается.") }, false },
        { "stereo, cut short", 2,
            { QStringLiteral("Файл содержит противоречивые данные, испорчен или усечен.\n\nВсе равно открыть?") },
            true },
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        auto form = makeForm();
        // Messages from building the window are cleared so only those of opening count.
        dialogs.shown.clear();
        std::string path = damagedWave(files.path() + "/damaged.wav", c.channels);
        // The file is rewritten at the same path for each row.
        EXPECT_EQ(form->openFile(QString::fromStdString(path)), c.opens);
        EXPECT_EQ(dialogs.shown, c.shown);
        EXPECT_EQ(form->sounds().size(), c.opens ? 1u : 0u);
        closeAll(*form);
    }
}

// With no output device to be had, play names the device and the
// platform's reason instead of blaming the sound's quality or a plug-in.
TEST_F(MainFormTest, PlayWithoutAnOutputDeviceNamesIt)
{
    FakeBackend card;
    // The fake card refuses to open, so play has no device.
    card.setRefuseOpen(true);
    std::vector<std::string> told;
    DeviceTransport devices(card, [&](const std::string& message) { told.push_back(message); });
    context.setTransport(&devices);
    auto form = makeForm();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    form->idle();
    auto* playFromHere = sound->findChild<QAction*>(QStringLiteral("Playfromhere"));
    ASSERT_NE(playFromHere, nullptr);
    playFromHere->trigger();
    EXPECT_EQ(told,
        std::vector<std::string> {
            "Cannot start playback.  No output device could be opened: \"fake card\" (refused by the test)." });
    closeAll(*form);
    // The transport is a local, so it is taken off the context before the test ends.
    context.setTransport(nullptr);
}

// Record over a selection: the window shows the recording as it grows, it
// ends by itself at the selection's end, and its commit arrives through the
// event loop as one undo step, the sound keeping its length.
TEST_F(MainFormTest, RecordOverTheSelectionEndsByItselfAndCommits)
{
    FakeBackend card;
    // The captured signal alternates +0.25 and -0.25, never 0, so recorded frames can be told from
    // the silence around them.
    card.setCaptureSignal([](int64_t frame, int32_t) { return frame % 2 ? 0.25f : -0.25f; });
    DeviceTransport devices(card, [](const std::string&) {});
    context.setTransport(&devices);
    auto form = makeForm();
    SoundDocument* recordedInto = nullptr;
    // The hook hands the finished recording to the window and notes which document it came for.
    devices.recorded = [&](SoundDocument& document) {
        recordedInto = &document;
        form->recordingArrived(document);
    };
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    SoundDocument& document = sound->document();
    // 2000 to 6000 is 4000 frames, half a second at 8000 Hz, which the hint shows as 0:00:00.50.
    document.selectionStart = 2000;
    document.selectionEnd = 6000;
    // The fields were set directly, so the window is told of the change.
    sound->documentChanged();
    form->idle();
    EXPECT_EQ(form->action("RecordAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
    EXPECT_EQ(form->action("StopRecordAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F8));
    form->action("RecordAction")->trigger();
    ASSERT_EQ(devices.recordingDocument(), &document);
    EXPECT_TRUE(form->action("StopRecordAction")->isEnabled());
    // The record settings window tells the mode and the short duration.
    auto* hint = form->findChild<RecordHintWindow*>(QStringLiteral("RecordHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->findChild<QLabel*>(QStringLiteral("ModeLabel"))->text(), QStringLiteral("Bounded"));
    EXPECT_EQ(hint->findChild<QLabel*>(QStringLiteral("InputsLabel"))->text(), QStringLiteral("None!"));
    auto* duration = hint->findChild<QLabel*>(QStringLiteral("DurationLabel"));
    EXPECT_EQ(duration->text(), QStringLiteral("0:00:00.50"));
    EXPECT_TRUE(duration->font().bold());
    QPointer<RecordHintWindow> clicked(hint);
    // A click closes the hint; the QPointer turns null once it is deleted.
    QTest::mouseClick(hint, Qt::LeftButton);
    QTRY_VERIFY(clicked.isNull());
    CaptureDevice& capture = devices.recorder().device();
    capture.waitTicks(2); // the first tick takes the cursor as the start
    // Up to 100 rounds of 200 frames, 20000 in all, more than the 4000 needed; the loop ends once
    // the recorder lets go of the document.
    for (int i = 0; i < 100 && devices.recordingDocument(); ++i) {
        card.advance(200);
        capture.waitTicks(2);
    }
    QTRY_VERIFY(recordedInto == &document);
    EXPECT_EQ(document.length(), 8000);
    ASSERT_TRUE(document.canUndo());
    EXPECT_STREQ(document.undoName(), "Record");
    std::vector<float> frames(8000);
    SoundDocument::Reader(document).read(frames.data(), 0, 8000);
    // Frame 1999 is before the selection and 6000 after it, both untouched silence; 4000 lies
    // inside and holds the capture.
    EXPECT_EQ(frames[1999], 0.0f);
    EXPECT_NE(frames[4000], 0.0f);
    EXPECT_EQ(frames[6000], 0.0f);
    closeAll(*form);
    // Taken off before the local transport goes.
    context.setTransport(nullptr);
}

// With no sound open, Record makes a new one, whose window grows while it
// records; Stop Record commits what was captured.
TEST_F(MainFormTest, RecordWithoutASoundGrowsANewOne)
{
    FakeBackend card;
    card.setCaptureSignal([](int64_t frame, int32_t) { return frame % 2 ? 0.25f : -0.25f; });
    DeviceTransport devices(card, [](const std::string&) {});
    context.setTransport(&devices);
    auto form = makeForm();
    // With no sound open, Record makes one window and records into it.
    form->action("RecordAction")->trigger();
    ASSERT_EQ(form->sounds().size(), 1u);
    SoundChild* sound = form->sounds()[0];
    ASSERT_EQ(devices.recordingDocument(), &sound->document());
    CaptureDevice& capture = devices.recorder().device();
    capture.waitTicks(2);
    // Twenty rounds of 2205 frames, 44100 in all.
    for (int i = 0; i < 20; ++i) {
        card.advance(2205);
        capture.waitTicks(2);
    }
    // The view grows with the capture while the document itself is still empty.
    QTRY_VERIFY(sound->view().length() > 0);
    EXPECT_EQ(sound->document().length(), 0); // not yet committed
    form->action("StopRecordAction")->trigger();
    EXPECT_EQ(devices.recordingDocument(), nullptr);
    EXPECT_GT(sound->document().length(), 0);
    // After the commit the view spans the whole document.
    EXPECT_EQ(sound->view().length(), sound->document().length());
    closeAll(*form);
    context.setTransport(nullptr);
}

TEST_F(MainFormTest, AmplitudeZoomHalvesAndRestores)
{
    auto form = makeForm();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    form->idle();
    // At full amplitude there is nothing to restore, so ViewVerticalZoomAll is disabled.
    EXPECT_FALSE(form->action("ViewVerticalZoomAll")->isEnabled());
    form->action("ViewVerticalZoomIn")->trigger();
    // Zooming in halves the range from ±1 to ±0.5; zooming out doubles it back.
    EXPECT_FLOAT_EQ(sound->amplitudeLow(), -0.5f);
    EXPECT_FLOAT_EQ(sound->amplitudeHigh(), 0.5f);
    ASSERT_TRUE(form->action("ViewVerticalZoomAll")->isEnabled());
    form->action("ViewVerticalZoomOut")->trigger();
    EXPECT_FLOAT_EQ(sound->amplitudeLow(), -1.0f);
    EXPECT_FLOAT_EQ(sound->amplitudeHigh(), 1.0f);
    EXPECT_FALSE(form->action("ViewVerticalZoomAll")->isEnabled());
    closeAll(*form);
}

TEST_F(MainFormTest, ResampleToTheSameRateChangesNothingAndSaysSo)
{
    auto form = makeForm();
    form->addSound(
        std::make_unique<SoundDocument>(context.documents, 0.1, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    form->idle();
    // The dialog is accepted on the rate it opens with, the sound's own 8000 Hz.
    acceptNextDialog([](QDialog&) {});
    form->action("EffectResample")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0],
        QStringLiteral("The effect settings would not cause any changes.\nNo processing is required."));
    // No undo step is made.
    EXPECT_FALSE(form->activeSound()->document().canUndo());
    closeAll(*form);
}

TEST(InformationDialog, WritesChangedItemsAndCopiesBetweenSounds)
{
    testApplication();
    TestDocuments documents;
    SoundDocument first(documents, 0.1, 8000, 1, MemoryKind, Referencer<Oap::Format>());
    // Item 6 is the title and item 1 the artist, as the checks below read them.
    first.info.Set(6, "Old title");
    {
        InfoDialog form(first);
        EXPECT_EQ(form.ui->Title->text(), "Old title");
        // The track number takes up to 7 characters and the description 500.
        EXPECT_EQ(form.ui->TrackNumber->maxLength(), 7);
        EXPECT_EQ(form.ui->Description->maxLength(), 500);
        form.ui->Artist->setText("Исполнитель");
        // Copy is clicked after the artist is typed, so the copy holds the new artist with the old
        // title.
        form.ui->CopyInfo->click();
        form.accept();
    }
    // Accepting writes the changed item and marks the sound modified.
    EXPECT_STREQ(first.info.Get(1), "Исполнитель");
    EXPECT_STREQ(first.info.Get(6), "Old title");
    EXPECT_TRUE(first.modified);

    SoundDocument second(documents, 0.1, 8000, 1, MemoryKind, Referencer<Oap::Format>());
    InfoDialog form(second);
    // The copied items make Paste available in another sound's dialog.
    ASSERT_TRUE(form.ui->PasteInfo->isEnabled());
    form.ui->PasteInfo->click();
    form.accept();
    EXPECT_STREQ(second.info.Get(1), "Исполнитель");
    EXPECT_STREQ(second.info.Get(6), "Old title");
}

TEST(RateDialog, OpensOnTheRateAndRefusesOneOutOfRange)
{
    testApplication();
    RateDialog form("Частота дискретизации", 22050);
    EXPECT_EQ(form.rate(), 22050);
    EXPECT_EQ(form.windowTitle(), "Частота дискретизации");
    // Accepted rates run from 1000 to 192000 inclusive; 999, 192001, a grouped "44 100" and plain
    // text all read 0.
    for (auto [text, rate] : std::initializer_list<std::pair<const char*, int>> {
             { "999", 0 }, { "1000", 1000 }, { "192000", 192000 }, { "192001", 0 }, { "44 100", 0 }, { "abc", 0 } }) {
        form.ui->Rate->setCurrentText(text);
        EXPECT_EQ(form.rate(), rate) << text;
    }
    // A rate out of range makes accept refuse, leaving the result 0.
    form.ui->Rate->setCurrentText("500");
    form.accept();
    EXPECT_EQ(form.result(), 0);
}

TEST(StatusBarWidths, StoredValueAboveEightCountsAsZero)
{
    // 8 is kept, while 9 and -1 both read as 0.
    EXPECT_EQ(statusWidthStep(8), 8);
    EXPECT_EQ(statusWidthStep(9), 0);
    EXPECT_EQ(statusWidthStep(-1), 0);
}

TEST(StartupOptionsForm, CheckBoxesSetTheBitsInOrder)
{
    testApplication();
    // 0 and 0x1FF check no box and all nine; 8, 0x21 and 0x100 pick out single boxes; each value
    // must come back unchanged from the check boxes.
    for (int bits : { 0, 8, 0x1FF, 0x21, 0x100 }) {
        StartupOptionsDialog form(bits);
        EXPECT_EQ(form.bits(), bits);
    }
}

} // namespace

// What the sound windows' transport says is heard moves each window's play
// cursor on the main window's clock, and "play" with "close" ends the editor
// once the sound has played.
TEST_F(MainFormTest, PlayCursorsAndThePlayAndCloseSwitchesFollowTheTransport)
{
    // A transport that only notes which sound it was asked to play and reports heard as the play
    // cursor while that sound plays.
    struct HeardTransport final : Transport {
        SoundDocument* playing = nullptr;
        int64_t heard = -1;
        void play(SoundDocument& document, int64_t, int64_t, PlayCommand) override { playing = &document; }
        void stop(SoundDocument&) override { playing = nullptr; }
        void pause(SoundDocument&) override {}
        void stopRecording(SoundDocument&) override {}
        void pauseRecording(SoundDocument&) override {}
        bool isPlaying(const SoundDocument& document) const override { return playing == &document; }
        bool isRecording(const SoundDocument&) const override { return false; }
        bool isFollowingView() const override { return false; }
        int64_t playCursor(const SoundDocument& document) override { return isPlaying(document) ? heard : -1; }
    } heard;
    // The cursor moves on the window's clock, so events are run for a while rather than once.
    auto runEventsFor = [](int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    context.setTransport(&heard);
    // -new makes the sound, -play plays it and -close ends the editor once it has played.
    auto form = makeForm(parseCommandLine({ "-new", "-play", "-close" }));
    form->show();
    ASSERT_EQ(form->sounds().size(), 1u);
    SoundChild& sound = *form->sounds()[0];
    form->idle();
    ASSERT_EQ(heard.playing, &sound.document()) << "the play switch plays the sound";
    heard.heard = 0;
    runEventsFor(250);
    EXPECT_EQ(sound.waveBox->playCursor(), 0);
    heard.heard = 1;
    runEventsFor(250);
    EXPECT_EQ(sound.waveBox->playCursor(), 1);
    // heard.playing still points at the sound, so it still plays and the editor stays.
    EXPECT_TRUE(form->isVisible()) << "still playing";
    // Clearing playing makes isPlaying false: the sound has played and the window closes by
    // itself, so no closeAll follows.
    heard.playing = nullptr;
    runEventsFor(250);
    EXPECT_FALSE(form->isVisible()) << "closed once the sound has played";
}

namespace {

// A transport that plays nothing but says what is heard and what it was told.
struct ListeningTransport final : Transport {
    SoundDocument* playing = nullptr;
    int64_t heard = -1;
    std::vector<SoundDocument*> stopped;
    void play(SoundDocument& document, int64_t, int64_t, PlayCommand) override { playing = &document; }
    void stop(SoundDocument& document) override
    {
        // Every stop is listed, whether or not that sound was playing, so tests can count them.
        stopped.push_back(&document);
        if (playing == &document)
            playing = nullptr;
    }
    void pause(SoundDocument&) override { }
    void stopRecording(SoundDocument&) override { }
    void pauseRecording(SoundDocument&) override { }
    bool isPlaying(const SoundDocument& document) const override { return playing == &document; }
    bool isRecording(const SoundDocument&) const override { return false; }
    bool isFollowingView() const override { return false; }
    // -1 while not playing, the heard position otherwise.
    int64_t playCursor(const SoundDocument& document) override { return isPlaying(document) ? heard : -1; }
};

// Gives a window that is not shown the size of a shown one: its boxes are
// laid out at once.
void layOut(SoundChild& sound, QSize size)
{
    sound.resize(size);
    QResizeEvent event(size, size);
    // Sending the resize event lays the boxes out as a shown window would.
    QApplication::sendEvent(&sound, &event);
}

// The sound window's commands on a 4 s mono 100 Hz sine at 8000 Hz made by
// sox: it crosses zero every 40 frames. The window's wave box is 563 usable
// pixels wide.
struct WindowCommandCase {
    const char* name;
    const char* action;
    int64_t selectionStart, selectionEnd;
    int64_t viewStart, viewEnd;
    std::vector<double> cues; // seconds, in the order they were made
    // The selection and the view expected after the command.
    int64_t expectedSelectionStart, expectedSelectionEnd;
    int64_t expectedViewStart, expectedViewEnd;
};

// The MainFormTest fixture with one window-command row as parameter.
class WindowCommands : public MainFormTest, public ::testing::WithParamInterface<WindowCommandCase> { };

TEST_P(WindowCommands, WorkOnTheActiveSoundWindow)
{
    SKIP_WITHOUT(requireTool("sox"));
    const WindowCommandCase& c = GetParam();
    std::string sine = files.path() + "/sine.wav";
    // -R makes sox's output repeatable; 100 Hz at 8000 Hz is 80 frames a period, so the wave
    // crosses zero every 40 frames, and 4 s is 32000 frames.
    run("sox -R -n -r 8000 -c 1 -b 16 '" + sine + "' synth 4 sine 100 vol 0.8");
    auto form = makeForm();
    ASSERT_TRUE(form->openFile(QString::fromStdString(sine)));
    SoundChild* sound = form->activeSound();
    ASSERT_EQ(sound->document().length(), 32000);
    layOut(*sound, QSize(600, 300));
    // The expected 1:1 and 10:1 views depend on this width.
    ASSERT_EQ(sound->waveBox->mapping().width, 563);
    for (double seconds : c.cues) {
        Oap::CuePoint cue;
        cue.position = seconds;
        cue.name = "";
        cue.text = "";
        // Cues are added in the row's order, which is not sorted.
        sound->document().cues.Add(&cue);
    }
    sound->setSelection(c.selectionStart, c.selectionEnd);
    sound->setView(c.viewStart, c.viewEnd);
    form->idle();
    ASSERT_TRUE(form->action(c.action)->isEnabled()) << c.action;
    form->action(c.action)->trigger();
    EXPECT_EQ(sound->document().selectionStart, c.expectedSelectionStart);
    EXPECT_EQ(sound->document().selectionEnd, c.expectedSelectionEnd);
    EXPECT_EQ(sound->viewStart(), c.expectedViewStart);
    EXPECT_EQ(sound->viewEnd(), c.expectedViewEnd);
    closeAll(*form);
}

// Worked numbers: snapping moves 1010 to 1000 and 2030 to 2040, the nearest multiples of 40; a
// finish that would snap before the start stops at it; 1:1 shows 563 frames about the middle
// 16000, 15719 to 16282, 10:1 shows 5630, 13185 to 18815, and near the end 1:1 is pushed back to
// 31437–32000; cues at 1.0, 0.5 and 2.0 s are frames 8000, 4000 and 16000, so next from 5000 is
// 8000 and previous is 4000; a cue at the selection start is not next.
INSTANTIATE_TEST_SUITE_P(Table, WindowCommands,
    ::testing::Values(
        WindowCommandCase { "snapBothMarkers", "EditMarkerSnap", 1010, 2030, 0, 32000, {}, 1000, 2040, 0, 32000 },
        WindowCommandCase { "snapACaret", "EditMarkerSnap", 1013, 1013, 0, 32000, {}, 1000, 1000, 0, 32000 },
        WindowCommandCase {
            "snapFinishStopsAtTheStart", "EditMarkerSnap", 1010, 1015, 0, 32000, {}, 1000, 1000, 0, 32000 },
        WindowCommandCase { "oneToOne", "ViewZoom1to1", 0, 0, 0, 32000, {}, 0, 0, 15719, 16282 },
        WindowCommandCase { "tenToOne", "ViewZoom10to1", 0, 0, 0, 32000, {}, 0, 0, 13185, 18815 },
        WindowCommandCase { "oneToOneAtTheEnd", "ViewZoom1to1", 0, 0, 31800, 32000, {}, 0, 0, 31437, 32000 },
        WindowCommandCase { "previousView", "ViewPrevious", 0, 0, 1000, 2000, {}, 0, 0, 0, 32000 },
        WindowCommandCase { "toTheStartMarker", "ViewStart", 10000, 12000, 0, 2000, {}, 10000, 12000, 10000, 12000 },
        WindowCommandCase { "toTheFinishMarker", "ViewFinish", 10000, 12000, 0, 2000, {}, 10000, 12000, 12000, 14000 },
        WindowCommandCase { "finishNearTheEnd", "ViewFinish", 100, 31000, 0, 2000, {}, 100, 31000, 30000, 32000 },
        WindowCommandCase { "nextCuePushesTheFinish", "EditCueJumpNext", 5000, 6000, 0, 32000, { 1.0, 0.5, 2.0 }, 8000,
            8000, 0, 32000 },
        WindowCommandCase {
            "previousCue", "EditCueJumpPrevious", 5000, 6000, 0, 32000, { 1.0, 0.5, 2.0 }, 4000, 6000, 0, 32000 },
        WindowCommandCase {
            "nextCueScrollsIntoView", "EditCueJumpNext", 0, 0, 0, 2000, { 3.0 }, 24000, 24000, 24000, 26000 },
        WindowCommandCase { "noCueBefore", "EditCueJumpPrevious", 5000, 6000, 0, 32000, { 1.0 }, 5000, 6000, 0, 32000 },
        WindowCommandCase {
            "aCueAtTheStartIsNotNext", "EditCueJumpNext", 8000, 9000, 0, 32000, { 1.0 }, 8000, 9000, 0, 32000 }),
    [](const auto& info) { return info.param.name; });

TEST_F(MainFormTest, AStoredRangeIsRecalledAfterTheSelectionChanged)
{
    auto form = makeForm();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    sound->setSelection(100, 200);
    form->idle();
    // Recall is disabled until a range is stored.
    EXPECT_FALSE(form->action("EditMarkerRecallRange")->isEnabled());
    ASSERT_TRUE(form->action("EditMarkerSaveRange")->isEnabled());
    form->action("EditMarkerSaveRange")->trigger();
    // The selection is moved away so recalling has something to restore.
    sound->setSelection(3000, 5000);
    form->idle();
    ASSERT_TRUE(form->action("EditMarkerRecallRange")->isEnabled());
    form->action("EditMarkerRecallRange")->trigger();
    EXPECT_EQ(sound->document().selectionStart, 100);
    EXPECT_EQ(sound->document().selectionEnd, 200);
    // Each window keeps its own range.
    form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    form->idle();
    EXPECT_FALSE(form->action("EditMarkerRecallRange")->isEnabled());
    closeAll(*form);
}

TEST_F(MainFormTest, ZoomCommandsAreDisabledAtTheirOwnZoomAndPreviousViewFollowsTheWindow)
{
    auto form = makeForm();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 4.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    // A 4 s window laid out at 600 by 300 so the zooms have a width to work with.
    layOut(*sound, QSize(600, 300));
    form->idle();
    EXPECT_FALSE(form->action("ViewPrevious")->isEnabled()) << "a new window has no previous view";
    form->action("ViewZoom1to1")->trigger();
    // 1:1 is one frame per pixel; the command for the zoom already shown is disabled and the other
    // enabled.
    EXPECT_DOUBLE_EQ(form->commandState().framesPerPixel, 1.0);
    EXPECT_FALSE(form->action("ViewZoom1to1")->isEnabled());
    EXPECT_TRUE(form->action("ViewZoom10to1")->isEnabled());
    EXPECT_TRUE(form->action("ViewPrevious")->isEnabled());
    form->action("ViewZoom10to1")->trigger();
    EXPECT_FALSE(form->action("ViewZoom10to1")->isEnabled());
    EXPECT_TRUE(form->action("ViewZoom1to1")->isEnabled());
    closeAll(*form);
}

// A cue goes at the position heard while the sound plays, else at the
// selection start; the undo step takes it away again.
struct CueDropCase {
    const char* name;
    int64_t heard; // -1: not playing
    // The cue's frame, checked as its position in seconds times 8000.
    int64_t expectedFrame;
};

// The MainFormTest fixture with one cue row as parameter.
class CueDrop : public MainFormTest, public ::testing::WithParamInterface<CueDropCase> { };

TEST_P(CueDrop, AddsOneUndoableCue)
{
    ListeningTransport player;
    context.setTransport(&player);
    auto form = makeForm();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    sound->setSelection(3000, 4000);
    // In the playing row the transport is started on the sound and reports 7000 as heard.
    if (GetParam().heard >= 0) {
        player.play(sound->document(), 0, 8000, Transport::PlayCommand::First);
        player.heard = GetParam().heard;
    }
    form->idle();
    ASSERT_TRUE(form->action("EditCueDrop")->isEnabled());
    form->action("EditCueDrop")->trigger();
    SoundDocument& document = sound->document();
    ASSERT_EQ(document.cues.count, 1);
    // Cue positions are stored in seconds: 3000 frames is 0.375 s.
    EXPECT_DOUBLE_EQ(document.cues.Get(0)->position * 8000, static_cast<double>(GetParam().expectedFrame));
    EXPECT_TRUE(document.modified);
    ASSERT_TRUE(form->action("EditUndo")->isEnabled());
    EXPECT_EQ(form->action("EditUndo")->text(), QStringLiteral("Отменить Add Cue"));
    form->action("EditUndo")->trigger();
    form->idle();
    EXPECT_EQ(form->action("EditRedo")->text(), QStringLiteral("Вернуть Add Cue"));
    EXPECT_EQ(document.cues.count, 0);
    // Undo takes away only the cue; the sound keeps its 8000 frames.
    EXPECT_EQ(document.length(), 8000);
    player.stop(document);
    closeAll(*form);
}

INSTANTIATE_TEST_SUITE_P(Table, CueDrop,
    ::testing::Values(CueDropCase { "atTheSelectionStart", -1, 3000 }, CueDropCase { "atThePlayPosition", 7000, 7000 }),
    [](const auto& info) { return info.param.name; });

// However a modified sound window is closed, its own question is asked
// once, through the editor's dialogs.
struct CloseCase {
    const char* name;
    // One way of closing the sound window: by its frame, by FileClose or by closing the main
    // window.
    std::function<void(MainWindow&)> close;
};

class ClosingAModifiedSound : public MainFormTest, public ::testing::WithParamInterface<CloseCase> { };

TEST_P(ClosingAModifiedSound, AsksOnceAndCancelKeepsIt)
{
    auto form = makeForm();
    form->show();
    acceptNextDialog([](QDialog&) {});
    form->action("FileNew")->trigger();
    ASSERT_EQ(form->sounds().size(), 1u);
    form->sounds()[0]->document().modified = true;
    // The question names the sound, Untitled1, and asks whether to save.
    const QString question = QStringLiteral("\"Untitled1\" изменен.\n\nСохранить изменения?");

    dialogs.answers.push_back(Oap::AnswerCancel);
    // Cancel keeps the window, after exactly one question.
    GetParam().close(*form);
    ASSERT_EQ(form->sounds().size(), 1u);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], question);

    dialogs.answers.push_back(Oap::AnswerNo);
    // No closes it, again after one question.
    GetParam().close(*form);
    EXPECT_TRUE(form->sounds().empty());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1], question);
    closeAll(*form);
}

INSTANTIATE_TEST_SUITE_P(Table, ClosingAModifiedSound,
    ::testing::Values(CloseCase { "byItsOwnFrame",
                          [](MainWindow& form) { form.area()->subWindowList(QMdiArea::CreationOrder)[0]->close(); } },
        CloseCase { "byFileClose", [](MainWindow& form) { form.action("FileClose")->trigger(); } },
        CloseCase { "byTheMainWindow", [](MainWindow& form) { form.close(); } }),
    [](const auto& info) { return info.param.name; });

TEST_F(MainFormTest, YesSavesAndASavedSoundClosedByItsFrameGoesToTheRecentFiles)
{
    auto form = makeForm();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 0.1, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    sound->document().modified = true;
    std::string path = files.path() + "/kept.wav";
    // Yes on an untitled sound asks for a name; cancelling that keeps the window.
    dialogs.answers.push_back(Oap::AnswerYes);
    form->area()->subWindowList()[0]->close();
    ASSERT_EQ(form->sounds().size(), 1u);

    dialogs.answers.push_back(Oap::AnswerYes);
    // With a name queued, Yes saves to kept.wav and closes; the saved file then heads the recent
    // list.
    dialogs.saveNames.push_back({ QString::fromStdString(path), {} });
    form->area()->subWindowList()[0]->close();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(form->sounds().empty());
    EXPECT_EQ(form->recentFiles().names()[0], path);
    closeAll(*form);
}

TEST_F(MainFormTest, SavingStopsThePlaybackOfThatSoundOnly)
{
    ListeningTransport player;
    context.setTransport(&player);
    auto form = makeForm();
    SoundChild* other = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 0.1, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 0.1, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    // Only the second sound is playing when it is saved.
    player.play(sound->document(), 0, 800, Transport::PlayCommand::First);
    form->idle();
    dialogs.saveNames.push_back({ QString::fromStdString(files.path() + "/saved.wav"), {} });
    form->action("FileSaveAs")->trigger();
    ASSERT_TRUE(std::filesystem::exists(files.path() + "/saved.wav"));
    EXPECT_FALSE(player.isPlaying(sound->document()));
    // The other sound must never have been told to stop.
    EXPECT_EQ(std::count(player.stopped.begin(), player.stopped.end(), &other->document()), 0);
    // The window takes the saved file's name as its title.
    EXPECT_EQ(sound->windowTitle(), QStringLiteral("saved.wav"));
    closeAll(*form);
}

// The sound windows follow the stored options.
struct WaveOptionCase {
    const char* name;
    const char* value;
    // stored is written under the key named by value before the window is made; holds checks the
    // resulting options in context.waveOptions.
    int stored;
    std::function<bool(const WaveOptions&)> holds;
};

class WaveOptionsFromStore : public MainFormTest, public ::testing::WithParamInterface<WaveOptionCase> { };

TEST_P(WaveOptionsFromStore, ReachTheSoundWindows)
{
    const WaveOptionCase& c = GetParam();
    {
        SettingsKey key(context.settings(), optionsKey);
        key.writeInteger(c.value, c.stored);
    }
    auto form = makeForm();
    // The window is made after the write, so it reads the stored option while being built.
    EXPECT_TRUE(c.holds(context.waveOptions)) << c.value << " " << c.stored;
    closeAll(*form);
}

// MouseWheel 2 means Scroll; the defaults row writes only UndoLevels, leaving every wave option at
// its default: no initial zoom, overview drawn, no snapping, the wheel zooming.
INSTANTIATE_TEST_SUITE_P(Table, WaveOptionsFromStore,
    ::testing::Values(
        WaveOptionCase { "initialZoom", "InitialZoom", 3, [](const WaveOptions& w) { return w.initialZoom == 3; } },
        WaveOptionCase {
            "initialZoomOfTenHours", "InitialZoom", 13, [](const WaveOptions& w) { return w.initialZoom == 13; } },
        WaveOptionCase { "drawOverview", "DrawOverview", 0, [](const WaveOptions& w) { return !w.overviewWaveform; } },
        WaveOptionCase { "zeroSnap", "ZeroSnap", 1, [](const WaveOptions& w) { return w.snapMarkers; } },
        WaveOptionCase { "oldMouse", "OldMouse", 1, [](const WaveOptions& w) { return w.markerClickMode; } },
        WaveOptionCase { "wheel", "MouseWheel", 2, [](const WaveOptions& w) { return w.mouseWheel == WheelMode::Scroll; } },
        WaveOptionCase { "waveformThread", "StartupOptions", DisableWaveformThread | DisableOpenGL,
            [](const WaveOptions& w) { return w.disableWaveformThread; } },
        WaveOptionCase { "defaults", "UndoLevels", 15,
            [](const WaveOptions& w) {
                return w.initialZoom == 0 && w.overviewWaveform && !w.snapMarkers && !w.markerClickMode
                    && w.mouseWheel == WheelMode::Zoom && !w.disableWaveformThread;
            } }),
    [](const auto& info) { return info.param.name; });

TEST_F(MainFormTest, WheelMenuAndInitialZoomReachTheSoundWindow)
{
    {
        SettingsKey key(context.settings(), optionsKey);
        key.writeInteger("InitialZoom", 2); // the first second
    }
    auto form = makeForm();
    form->show();
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 4.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    // processEvents lets the shown window apply the initial zoom: 8000 frames, 0 to 8000.
    QApplication::processEvents();
    EXPECT_EQ(sound->viewStart(), 0);
    EXPECT_EQ(sound->viewEnd(), 8000);
    // The wheel menu's items set the option held in the context.
    form->action("WheelScroll")->trigger();
    EXPECT_EQ(context.waveOptions.mouseWheel, WheelMode::Scroll);
    form->action("WheelZoom")->trigger();
    EXPECT_EQ(context.waveOptions.mouseWheel, WheelMode::Zoom);
    closeAll(*form);
    }

} // namespace

namespace {

QString panelText(MainWindow& form, const char* name)
{
    auto* panel = form.findChild<QLabel*>(QString::fromLatin1(name));
    // A missing panel reads "(no panel)", so the comparison fails with a readable value.
    return panel ? panel->text() : QStringLiteral("(no panel)");
}

TEST_F(MainFormTest, ClickingStatusTopOffersTheUnitsOfItsPanelsAndTheChoiceIsKept)
{
    {
        auto form = makeForm();
        SoundChild* sound = form->addSound(
            std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
        sound->setSelection(100, 200);
        form->idle();
        // By default the length reads in seconds, 1.0000.
        EXPECT_EQ(panelText(*form, "PanelLength"), QStringLiteral("1.0000"));
        auto* top = form->findChild<QStatusBar*>(QStringLiteral("StatusTop"));
        auto* menu = form->findChild<QMenu*>(QStringLiteral("MenuStatusTop"));
        ASSERT_NE(top, nullptr);
        ASSERT_NE(menu, nullptr);
        // A release of the left button on StatusTop opens its menu of units.
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), top->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(top, &click);
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
        QAction* frames = nullptr;
        for (QAction* item : menu->actions())
            if (item->objectName() == QLatin1String("StatusFrames"))
                frames = item;
        ASSERT_NE(frames, nullptr);
        // In frames, 1 s at 8000 Hz is 8000, and the selection reads 100 – 200 with an en dash.
        frames->trigger();
        EXPECT_EQ(panelText(*form, "PanelLength"), QStringLiteral("8000"));
        EXPECT_EQ(panelText(*form, "PanelSelection"), QStringLiteral("100 – 200"));
        closeAll(*form);
    }
    // A new window reads the stored choice: 0.5 s shows as 4000 frames.
    auto form = makeForm();
    form->addSound(
        std::make_unique<SoundDocument>(context.documents, 0.5, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    form->idle();
    EXPECT_EQ(panelText(*form, "PanelLength"), QStringLiteral("4000"));
    closeAll(*form);
}

// In time units the length and the selection read in the rulers' form, and
// a sound of a few frames does not read as none.
TEST_F(MainFormTest, StatusLengthsReadAsTheRulersReadAndTellShortFromNone)
{
    struct Case {
        const char* name;
        int64_t frames;
        int rate;
        const char* length;
        const char* selection;
    };
    // 10 frames at 44100 Hz is about 0.000227 s, shown as 0.00023 so it does not read as none; at
    // 8000 Hz the figures carry one decimal less, and an hour, 28800000 frames, reads
    // 01:00:00.0000.
    const Case table[] = {
        { "ten frames", 10, 44100, "0.00023", "0.00000 – 0.00023" },
        { "none", 0, 44100, "0.00000", "0.00000 – 0.00000" },
        { "an hour", 3600LL * 8000, 8000, "01:00:00.0000", "0.0000 – 01:00:00.0000" },
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        auto form = makeForm();
        auto document
            = std::make_unique<SoundDocument>(context.documents, 0.0, c.rate, 1, MemoryKind, Referencer<Oap::Format>());
        // A sound of no frames gets no silence.
        if (c.frames > 0)
            document->insertSilence(c.frames, false);
        SoundChild* sound = form->addSound(std::move(document));
        sound->setSelection(0, c.frames);
        form->idle();
        EXPECT_EQ(panelText(*form, "PanelLength"), QString::fromUtf8(c.length));
        EXPECT_EQ(panelText(*form, "PanelSelection"), QString::fromUtf8(c.selection));
        closeAll(*form);
    }
}

// A hint (a menu item or tool button under the pointer) shows in
// StatusBottom in place of its panels, and the panels come back after.
TEST_F(MainFormTest, HintsTakeThePlaceOfTheBottomPanelsWhileShown)
{
    auto form = makeForm();
    form->show();
    form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    // Marked modified so the PanelModified panel is shown.
    form->sounds()[0]->document().modified = true;
    form->idle();
    auto* modified = form->findChild<QLabel*>(QStringLiteral("PanelModified"));
    ASSERT_NE(modified, nullptr);
    ASSERT_FALSE(modified->isHidden());
    struct Row {
        const char* action;
        const char* hint;
    };
    // The hint is the menu caption without its trailing dots: Новый... reads Новый.
    for (Row row : { Row { "EditPasteAtBeginning", "Вставить в начало" }, Row { "FileNew", "Новый" },
             Row { "ViewZoom10to1", "10:1" } }) {
        // showStatusText sends the action's hint to the menu bar as a status tip, as hovering
        // would.
        form->action(row.action)->showStatusText(form->menuBar());
        EXPECT_EQ(form->statusBar()->currentMessage(), QString::fromUtf8(row.hint)) << row.action;
        EXPECT_TRUE(modified->isHidden()) << row.action;
    }
    // An empty status tip ends the hint and brings the panels back.
    QStatusTipEvent gone { QString() };
    QApplication::sendEvent(form->menuBar(), &gone);
    EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());
    EXPECT_FALSE(modified->isHidden());
    EXPECT_EQ(modified->text(), QStringLiteral("Modified"));
    closeAll(*form);
}

} // namespace

// The test program has no help pages beside it: the commands say so.
TEST_F(MainFormTest, HelpCommandsTellWhenThereIsNoHelp)
{
    auto form = makeForm();
    for (const char* name : { "HelpContents", "HelpManual" }) {
        // Messages from the previous command are cleared so each is checked alone.
        dialogs.shown.clear();
        ASSERT_TRUE(form->action(name)->isEnabled()) << name;
        form->action(name)->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1u) << name;
        EXPECT_EQ(dialogs.shown[0], QStringLiteral("The help pages could not be found."));
        // No help page is asked for.
        EXPECT_TRUE(dialogs.helpPages.empty());
    }
    closeAll(*form);
}

namespace {

// The scripted dialogs, but help goes where the editor's own goes.
struct OwnHelpDialogs : ScriptedDialogs {
    // The scripted dialogs answer everything else; help goes to the base UserDialogs, so the
    // window's own help path runs.
    bool openHelp(const QUrl& page) override { return UserDialogs::openHelp(page); }
};

HelpWindow* shownHelpWindow()
{
    // The first visible HelpWindow among the top-level widgets, or null.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* help = qobject_cast<HelpWindow*>(window); help && help->isVisible())
            return help;
    return nullptr;
}

} // namespace

// The help pages show in the program's own window, which needs no program
// on the desktop to open them; both commands share it.
TEST_F(MainFormTest, HelpPagesShowInAWindowOfTheirOwn)
{
    OwnHelpDialogs ownHelp;
    auto form = makeForm();
    form->setDialogs(&ownHelp);
    // The help folder given at build time holds the pages.
    form->setHelpFolder(QStringLiteral(OSTREVAN_HELP_PAGES));
    struct Case {
        const char* action;
        const char* page;
    };
    for (const Case& c : { Case { "HelpContents", "index.html" }, Case { "HelpManual", "manual.html" } }) {
        SCOPED_TRACE(c.action);
        form->action(c.action)->trigger();
        // No message may be shown.
        EXPECT_TRUE(ownHelp.shown.empty()) << ownHelp.shown.front().toStdString();
        HelpWindow* help = shownHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->browser()->source().fileName(), QString::fromLatin1(c.page));
        EXPECT_FALSE(help->browser()->toPlainText().isEmpty());
    }
    int windows = 0;
    // Hidden help windows count too, so both commands must share one.
    for (QWidget* window : QApplication::topLevelWidgets())
        windows += qobject_cast<HelpWindow*>(window) != nullptr;
    EXPECT_EQ(windows, 1) << "one help window for both pages";
    // The window's title follows the page's title.
    EXPECT_EQ(shownHelpWindow()->windowTitle(), shownHelpWindow()->browser()->documentTitle());
    shownHelpWindow()->close();
    form->setDialogs(&dialogs);
    closeAll(*form);
}

// Until the play/record control window exists, play and stop are commands
// of the View menu and the tool bar, with the control window's keys.
TEST_F(MainFormTest, PlayAndStopAreCommandsWithTheirKeys)
{
    ListeningTransport player;
    context.setTransport(&player);
    auto form = makeForm();
    // Play is disabled with no sound open.
    EXPECT_FALSE(form->action("PlayActionGreen")->isEnabled()) << "no sound";
    SoundChild* sound = form->addSound(
        std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
    form->idle();
    // F4 plays and F8 stops.
    EXPECT_EQ(form->action("PlayActionGreen")->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(form->action("StopAction")->shortcut(), QKeySequence(Qt::Key_F8));
    ASSERT_TRUE(form->action("PlayActionGreen")->isEnabled());
    EXPECT_FALSE(form->action("StopAction")->isEnabled()) << "nothing plays";
    form->action("PlayActionGreen")->trigger();
    EXPECT_EQ(player.playing, &sound->document());
    player.heard = 0;
    // The refresh pass sees the sound playing and enables Stop.
    form->idle();
    ASSERT_TRUE(form->action("StopAction")->isEnabled());
    form->action("StopAction")->trigger();
    EXPECT_EQ(player.playing, nullptr);
    // Stop reaches the transport once.
    ASSERT_EQ(player.stopped.size(), 1u);

    bool onToolBar = false;
    // Play must be one of the main tool bar's actions.
    for (QAction* item : form->findChild<QToolBar*>(QStringLiteral("ToolBarMain"))->actions())
        onToolBar |= item == form->action("PlayActionGreen");
    EXPECT_TRUE(onToolBar);
    closeAll(*form);
}

// Tool buttons show pictures with the command's caption as their tip; a
// command's hint leaves the status bar once the command runs, even when it
// opens a dialog that takes the mouse before the menu can take it back.
TEST_F(MainFormTest, ToolButtonsHavePicturesAndHintsDoNotOutstayTheirCommand)
{
    SKIP_WITHOUT(requireCondition(
        QFileInfo::exists(QStringLiteral("/usr/share/icons/Adwaita/index.theme")), "adwaita-icon-theme"));
    // The icon theme fallback is set before the window is made so its tool buttons find their
    // pictures.
    useIconThemeFallback();
    auto form = makeForm();
    form->show();
    auto* bar = form->findChild<QToolBar*>(QStringLiteral("ToolBarMain"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    for (QAction* item : bar->actions()) {
        if (item->isSeparator())
            continue;
        EXPECT_FALSE(item->icon().isNull()) << item->objectName().toStdString();
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item));
        ASSERT_NE(button, nullptr);
        // The tip is the caption without "...", so Открыть... shows as Открыть.
        EXPECT_EQ(button->toolTip(), QString(item->text()).remove(QStringLiteral("...")))
            << item->objectName().toStdString();
    }
    EXPECT_FALSE(programIcon().isNull());

    // A hint is put up as if the pointer were over About.
    form->action("HelpAbout")->showStatusText(form->menuBar());
    ASSERT_FALSE(form->statusBar()->currentMessage().isEmpty());
    // Earlier messages are cleared before About runs.
    dialogs.shown.clear();
    form->action("HelpAbout")->trigger();
    EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());
    closeAll(*form);
}

// Qt's own texts (file dialogs, standard buttons) speak the menus' language.
TEST(QtTexts, AreRussianOnceTheTranslationIsInstalled)
{
    testApplication();
    QTranslator translator;
    // Where the translation is missing the test is skipped rather than failed.
    SKIP_WITHOUT(requireCondition(installQtTranslation(translator), "qt6-translations-l10n"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("Открыть"));
    // Removed so that later tests in the same process see Qt's texts untranslated.
    QCoreApplication::removeTranslator(&translator);
}
