/*
 * Tests the main window's option dialogs and the settings behind them: window options, the
 * twelve-entry colour table, the tool-bar editor, factory presets and status-bar panel widths.
 * Each test builds a MainWindow over the fixture's TestEditorContext and answers the dialog the
 * window opens with a lambda passed to answerNextDialog. It then checks the window's Options, the
 * WaveOptions shared through the context, and the values in the settings store. Persistence tests
 * close the first window, reset context.waveOptions, and build a second window, so a check can
 * only pass if the value is read back from the store. Factory preset blocks are compared byte for
 * byte with what python3's struct module packs, and a store that refuses the presets key drives
 * the warning path.
 */
#include "app/factory_presets.h"
#include "app/main_window.h"
#include "app/option_pages.h"
#include "app/save_types.h"
#include "app/sound_child.h"
#include "app/tool_bar_layout.h"
#include "audiofile/host_save.h"
#include "config/config_store.h"
#include "config/presets.h"
#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "config/sqlite_store.h"
#include "base/time_text.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/fade.h"
#include "effects/volume.h"
#include "soundwindow/wave_box.h"
#include "soundwindow/wave_options.h"
#include "support/temporary_folder.h"

#include "ui_colours.h"
#include "ui_tool_bar.h"
#include "ui_window_options.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "window_test_support.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>

namespace {

// The user's store, except that it refuses to make the key "Presets".
class PresetRefusingStore : public ConfigStore {
public:
    // Wraps a SqliteStore created at the given path and forwards every ConfigStore call to it
    // unchanged, except createKey.
    explicit PresetRefusingStore(const std::string& path)
        : inner_(path, SqliteStore::Mode::Create)
    {
    }
    std::optional<Key> findKey(Key parent, std::string_view name) override { return inner_.findKey(parent, name); }
    Key createKey(Key parent, std::string_view name) override
    {
        // Only creating a key named presetsKey fails, with a ConfigStoreError carrying
        // CannotWrite. Finding, reading and writing under keys that already exist still work, so
        // everything except the preset install goes through.
        if (name == presetsKey)
            throw ConfigStoreError(Oerr::CannotWrite, "refused");
        return inner_.createKey(parent, name);
    }
    void deleteKey(Key key) override { inner_.deleteKey(key); }
    std::vector<std::string> keyNames(Key key) override { return inner_.keyNames(key); }
    std::optional<ConfigValue> readValue(Key key, std::string_view name) override
    {
        return inner_.readValue(key, name);
    }
    void writeValue(Key key, std::string_view name, const ConfigValue& value) override
    {
        inner_.writeValue(key, name, value);
    }
    bool deleteValue(Key key, std::string_view name) override { return inner_.deleteValue(key, name); }
    std::vector<std::string> valueNames(Key key) override { return inner_.valueNames(key); }
    void beginTransaction() override { inner_.beginTransaction(); }
    void commitTransaction() override { inner_.commitTransaction(); }
    void rollbackTransaction() override { inner_.rollbackTransaction(); }

private:
    SqliteStore inner_;
};

// The exact text the refusing-store test expects to see shown, exactly once.
const QString presetsMissing = QStringLiteral(
    "Settings and presets could not be found.\n\nIf Ostrevan was installed by a different user, please run the "
    "installation program to install the settings for this user.");

class OptionPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
    }
    // Builds a window over the shared context and sends its message boxes to the scripted dialogs,
    // so each shown text is recorded in dialogs.shown. It then runs one idle pass, which the
    // refusal test shows is where the missing-presets warning is raised.
    std::unique_ptr<MainWindow> makeForm(const CommandLine& line = {})
    {
        auto form = std::make_unique<MainWindow>(context, line);
        form->setDialogs(&dialogs);
        form->idle();
        return form;
    }
    // A shown window with one silent sound in it, drawn.
    SoundChild* showSound(MainWindow& form)
    {
        form.show();
        form.resize(800, 500);
        SoundChild* sound = form.addSound(
            std::make_unique<SoundDocument>(context.documents, 1.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
        QApplication::processEvents();
        return sound;
    }
    // Counts pixels whose colour matches exactly. QColor::rgb() reports the colour as opaque, so
    // alpha plays no part in the comparison; grab() renders the widget as it would currently
    // appear.
    static int pixelsOf(QWidget& widget, const QColor& colour)
    {
        QImage picture = widget.grab().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += picture.pixelColor(x, y).rgb() == colour.rgb();
        return count;
    }
    // Lists the main tool bar's actions in order, writing each separator as "-", the same form the
    // stored layouts use.
    static std::vector<std::string> barNames(MainWindow& form)
    {
        auto* bar = form.findChild<QToolBar*>(QStringLiteral("ToolBarMain"));
        std::vector<std::string> names;
        for (QAction* item : bar->actions())
            names.push_back(item->isSeparator() ? "-" : item->objectName().toStdString());
        return names;
    }

    TemporaryFolder home;
    TestEditorContext context;
    ScriptedDialogs dialogs;
};

// ---- window options ----

struct WindowOptionCase {
    // Per case: name becomes the test's suffix, change edits the dialog's widgets, stored checks
    // the window's Options, and shown checks the WaveOptions the sound windows draw with.
    const char* name;
    std::function<void(Ui::WindowOptionsDialog&)> change;
    std::function<bool(const Options&)> stored;
    std::function<bool(const WaveOptions&)> shown;
};

class WindowOptions : public OptionPagesTest, public ::testing::WithParamInterface<WindowOptionCase> { };

// What the dialog changes is in the options, in the store for the next
// start, and in the sound windows at once.
TEST_P(WindowOptions, ReachTheStoreAndTheSoundWindows)
{
    const WindowOptionCase& c = GetParam();
    auto form = makeForm();
    // The lambda receives the next dialog the window opens; returning true stands for accepting
    // it. The cancel test below returns false and expects nothing to change.
    answerNextDialog([&c](QDialog& dialog) {
        c.change(*static_cast<WindowOptionsDialog&>(dialog).ui);
        return true;
    });
    form->action("OptionWindow")->trigger();
    EXPECT_TRUE(c.stored(form->options()));
    EXPECT_TRUE(c.shown(context.waveOptions));
    closeAll(*form);
    // Resetting the wave options before the second window means the checks on it can only pass if
    // the value was written to the store and read back at start.
    context.waveOptions = WaveOptions {};

    auto next = makeForm();
    EXPECT_TRUE(c.stored(next->options()));
    EXPECT_TRUE(c.shown(context.waveOptions));
    closeAll(*next);
}

// The table maps combo indices to their effect: YAxis 4 is decibels and 0 is no grid, XAxis 0 is
// seconds and 2 is full time, and MouseWheel 2 scrolls. Cases whose shown check always returns
// true only affect Options.
INSTANTIATE_TEST_SUITE_P(Table, WindowOptions,
    ::testing::Values(WindowOptionCase { "overview", [](auto& ui) { ui.DrawOverview->setChecked(false); },
                          [](const Options& o) { return !o.drawOverview; },
                          [](const WaveOptions& w) { return !w.overviewWaveform; } },
        WindowOptionCase { "amplitudeInDecibels", [](auto& ui) { ui.YAxis->setCurrentIndex(4); },
            [](const Options& o) { return o.yAxis == 4; },
            [](const WaveOptions& w) { return w.amplitudeGrid == AmplitudeGrid::Decibels; } },
        WindowOptionCase { "noAmplitudeGrid", [](auto& ui) { ui.YAxis->setCurrentIndex(0); },
            [](const Options& o) { return o.yAxis == 0; },
            [](const WaveOptions& w) { return w.amplitudeGrid == AmplitudeGrid::None; } },
        WindowOptionCase { "timeInSeconds", [](auto& ui) { ui.XAxis->setCurrentIndex(0); },
            [](const Options& o) { return o.xAxis == 0; },
            [](const WaveOptions& w) { return w.timeFormat == TimeTextForm::Seconds; } },
        WindowOptionCase { "timeInHours", [](auto& ui) { ui.XAxis->setCurrentIndex(2); },
            [](const Options& o) { return o.xAxis == 2; },
            [](const WaveOptions& w) { return w.timeFormat == TimeTextForm::Full; } },
        WindowOptionCase { "initialZoomTenHours", [](auto& ui) { ui.InitialZoom->setCurrentIndex(13); },
            [](const Options& o) { return o.initialZoom == 13; },
            [](const WaveOptions& w) { return w.initialZoom == 13; } },
        WindowOptionCase { "oldMouse", [](auto& ui) { ui.OldMouse->setChecked(true); },
            [](const Options& o) { return o.oldMouse; }, [](const WaveOptions& w) { return w.markerClickMode; } },
        WindowOptionCase { "zeroSnap", [](auto& ui) { ui.ZeroSnap->setChecked(true); },
            [](const Options& o) { return o.zeroSnap; }, [](const WaveOptions& w) { return w.snapMarkers; } },
        WindowOptionCase { "wheelScrolls", [](auto& ui) { ui.MouseWheel->setCurrentIndex(2); },
            [](const Options& o) { return o.mouseWheel == 2; },
            [](const WaveOptions& w) { return w.mouseWheel == WheelMode::Scroll; } },
        WindowOptionCase { "presetZoom", [](auto& ui) { ui.PresetZoom->setValue(2.5); },
            [](const Options& o) { return o.presetZoom == 2.5; }, [](const WaveOptions&) { return true; } },
        WindowOptionCase { "confirmSaveAndDefaultPreset",
            [](auto& ui) {
                ui.ConfirmSave->setChecked(true);
                ui.UpdateDefaultPreset->setChecked(true);
            },
            [](const Options& o) { return o.confirmSave && o.updateDefaultPreset; },
            [](const WaveOptions&) { return true; } },
        WindowOptionCase { "windowModes",
            [](auto& ui) {
                ui.MainWindowMode->setCurrentIndex(1);
                ui.SoundWindowMode->setCurrentIndex(0);
            },
            [](const Options& o) {
                return o.mainWindowMode == MainWindowPlacement::Maximised
                    && o.soundWindowMode == SoundWindowArrangement::AsOpened;
            },
            [](const WaveOptions&) { return true; } }),
    [](const auto& info) { return info.param.name; });

TEST_F(OptionPagesTest, WindowOptionsShowTheStoredValuesAndCancelKeepsThem)
{
    {
        // The values are written before the window is built, so it starts with them. The block
        // ends the key before the window reads the settings.
        SettingsKey key(context.settings(), optionsKey);
        key.writeInteger("YAxis", 3);
        key.writeInteger("InitialZoom", 5);
        key.writeBool("ConfirmSave", true);
        key.writeReal("PresetZoom", 0.25);
    }
    auto form = makeForm();
    Options before = form->options();
    answerNextDialog([](QDialog& dialog) {
        auto& ui = *static_cast<WindowOptionsDialog&>(dialog).ui;
        EXPECT_EQ(ui.YAxis->currentIndex(), 3);
        EXPECT_EQ(ui.InitialZoom->currentIndex(), 5);
        EXPECT_TRUE(ui.ConfirmSave->isChecked());
        EXPECT_DOUBLE_EQ(ui.PresetZoom->value(), 0.25);
        ui.YAxis->setCurrentIndex(0);
        ui.ConfirmSave->setChecked(false);
        return false;
    });
    form->action("OptionWindow")->trigger();
    // Returning false cancels, so the edits made inside the dialog must leave Options equal to the
    // copy taken before. The wave options must still follow the stored YAxis 3, which shows as
    // Bits8.
    EXPECT_EQ(form->options(), before);
    EXPECT_EQ(context.waveOptions.amplitudeGrid, AmplitudeGrid::Bits8);
    closeAll(*form);
}

TEST_F(OptionPagesTest, TheWheelChosenInTheDialogIsCheckedInTheMenu)
{
    auto form = makeForm();
    answerNextDialog([](QDialog& dialog) {
        static_cast<WindowOptionsDialog&>(dialog).ui->MouseWheel->setCurrentIndex(1);
        return true;
    });
    form->action("OptionWindow")->trigger();
    // MouseWheel index 1 matches the WheelSpeed menu item, and of the three wheel actions only
    // that one ends up checked.
    EXPECT_FALSE(form->action("WheelZoom")->isChecked());
    EXPECT_TRUE(form->action("WheelSpeed")->isChecked());
    EXPECT_FALSE(form->action("WheelScroll")->isChecked());
    closeAll(*form);
}

// ---- colours ----

struct StoredColourCase {
    const char* name;
    std::optional<int> stored; // nothing: the value is absent
    QColor expected; // invalid: the default of that entry
};

class StoredColours : public OptionPagesTest, public ::testing::WithParamInterface<StoredColourCase> { };

// Entry 7 is read from the value named "7" under colourKey; the absent case writes nothing there.
TEST_P(StoredColours, ReadAsBlueGreenRedOrTheirDefault)
{
    const StoredColourCase& c = GetParam();
    if (c.stored) {
        SettingsKey key(context.settings(), colourKey);
        key.writeInteger("7", *c.stored);
    }
    QColor expected = c.expected.isValid() ? c.expected : defaultColours()[7];
    EXPECT_EQ(readColours(context.settings())[7], expected);
}

// A stored integer is 0x00BBGGRR, so 0x00332211 reads as red 0x11, green 0x22, blue 0x33. Any
// negative value, or one with a bit set above the low 24, falls back to the entry's default.
INSTANTIATE_TEST_SUITE_P(Table, StoredColours,
    ::testing::Values(StoredColourCase { "absent", std::nullopt, QColor() },
        StoredColourCase { "blueGreenRed", 0x00332211, QColor(0x11, 0x22, 0x33) },
        StoredColourCase { "black", 0, QColor(0, 0, 0) },
        StoredColourCase { "white", 0x00FFFFFF, QColor(255, 255, 255) },
        // A value above 24 bits names no colour (a system colour elsewhere).
        StoredColourCase { "systemColour", static_cast<int>(0x80000005u), QColor() },
        StoredColourCase { "negative", -1, QColor() }, StoredColourCase { "highByte", 0x01000000, QColor() }),
    [](const auto& info) { return info.param.name; });

// writeColours stores one integer per entry, named "0" to "11", in the same blue-green-red order.
// For example, (1, 2, 3) becomes 0x030201, (0xFE, 0x80, 0x00) becomes 0x0080FE, and reading them
// back gives the same table.
TEST_F(OptionPagesTest, ColourTableIsWrittenAsTwelveIntegers)
{
    ColourTable colours = defaultColours();
    colours[0] = QColor(1, 2, 3);
    colours[11] = QColor(0xFE, 0x80, 0x00);
    writeColours(context.settings(), colours);
    SettingsKey key(context.settings(), colourKey);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back(std::to_string(i));
    EXPECT_EQ(key.valueNames(), names);
    EXPECT_EQ(key.readInteger("0", -1), 0x030201);
    EXPECT_EQ(key.readInteger("11", -1), 0x0080FE);
    EXPECT_EQ(readColours(context.settings()), colours);
}

// A colour chosen in the dialog is drawn at once, stored, and read at the
// next start; the defaults button brings every entry back.
TEST_F(OptionPagesTest, ChosenColourRepaintsTheSoundWindowsAndIsKept)
{
    // The assertion below requires that no pixel of the freshly drawn wave box already has this
    // colour.
    const QColor background(12, 34, 56);
    {
        auto form = makeForm();
        SoundChild* sound = showSound(*form);
        ASSERT_EQ(pixelsOf(*sound->waveBox, background), 0);
        answerNextDialog([&](QDialog& dialog) {
            auto& colours = static_cast<ColourOptionsDialog&>(dialog);
            EXPECT_EQ(colours.ui->ColourList->count(), 12);
            // pickColour stands in for the colour chooser. It receives the entry's current colour
            // and returns the choice; an invalid QColor means the chooser was cancelled.
            colours.pickColour = [&](const QColor& current, QWidget*) {
                EXPECT_EQ(current, defaultColours()[0]);
                return background;
            };
            colours.ui->ColourList->setCurrentRow(0);
            colours.ui->ChangeColour->click();
            // Cancelling the colour dialog leaves the entry alone.
            colours.pickColour = [](const QColor&, QWidget*) { return QColor(); };
            colours.ui->ColourList->setCurrentRow(2);
            colours.ui->ChangeColour->click();
            return true;
        });
        form->action("OptionColour")->trigger();
        EXPECT_EQ(context.waveOptions.colours[0], background);
        EXPECT_EQ(context.waveOptions.colours[2], defaultColours()[2]);
        QApplication::processEvents();
        QImage picture = sound->waveBox->grab().toImage();
        // Entry 0 must cover more than half of the wave box, a threshold of width times height
        // over two, right after the dialog is accepted.
        EXPECT_GT(pixelsOf(*sound->waveBox, background), picture.width() * picture.height() / 2);
        closeAll(*form);
    }
    // Clearing the shared options first proves that colours[0] in the second window comes from the
    // store.
    context.waveOptions = WaveOptions {};
    {
        auto form = makeForm();
        EXPECT_EQ(context.waveOptions.colours[0], background);
        answerNextDialog([](QDialog& dialog) {
            // DefaultColours brings every entry back; accepting writes the defaults both to the
            // wave options and to the store, which is checked after the window is closed.
            static_cast<ColourOptionsDialog&>(dialog).ui->DefaultColours->click();
            return true;
        });
        form->action("OptionColour")->trigger();
        EXPECT_EQ(context.waveOptions.colours, defaultColours());
        closeAll(*form);
    }
    EXPECT_EQ(readColours(context.settings()), defaultColours());
}

TEST_F(OptionPagesTest, CancelledColoursChangeNothing)
{
    auto form = makeForm();
    answerNextDialog([](QDialog& dialog) {
        auto& colours = static_cast<ColourOptionsDialog&>(dialog);
        colours.pickColour = [](const QColor&, QWidget*) { return QColor(9, 9, 9); };
        colours.ui->ChangeColour->click();
        return false;
    });
    form->action("OptionColour")->trigger();
    EXPECT_EQ(context.waveOptions.colours, defaultColours());
    // A cancelled dialog writes nothing at all: the colour key is not even created.
    EXPECT_FALSE(SettingsKey(context.settings()).keyExists(colourKey));
    closeAll(*form);
}

// ---- tool bar ----

QTreeWidgetItem* commandItem(ToolBarDialog& form, const char* name)
{
    // Walks every item of the command tree, category headings included, and returns the first
    // whose UserRole data equals the command name, or null if none does.
    for (QTreeWidgetItemIterator it(form.ui->Commands); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String(name))
            return *it;
    return nullptr;
}

TEST_F(OptionPagesTest, ToolBarEditorGroupsEveryCommandByItsCategory)
{
    ToolBarDialog form(defaultToolBarLayout());
    std::vector<std::string> categories;
    size_t commands = 0;
    for (int i = 0; i < form.ui->Commands->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = form.ui->Commands->topLevelItem(i);
        categories.push_back(group->text(0).toStdString());
        for (int j = 0; j < group->childCount(); ++j) {
            ++commands;
            // Each child's UserRole name is looked up in commandTable through commandIndex, and
            // its category must match the heading it sits under.
            const Command& command = commandTable()[commandIndex(
                group->child(j)->data(0, Qt::UserRole).toString().toLatin1().constData())];
            EXPECT_EQ(group->text(0).toStdString(), command.category);
        }
    }
    // The headings come in this fixed order, and the children across all of them number exactly as
    // many as the command table holds.
    EXPECT_EQ(categories,
        (std::vector<std::string> { "File", "Edit", "View", "Effect", "Tool", "Options", "Window", "Help", "Wheel" }));
    EXPECT_EQ(commands, commandTable().size());
    // Column 1 holds the button caption: a short caption such as "ColOp" where the command has
    // one, otherwise the menu caption.
    EXPECT_EQ(commandItem(form, "OptionColour")->text(1), QStringLiteral("ColOp"));
    EXPECT_EQ(commandItem(form, "EffectEcho")->text(1), QStringLiteral("Эхо"));
}

struct ToolBarEditCase {
    // start is the layout the dialog opens with, edit acts on it, and result is the expected
    // layout; "-" is a separator.
    const char* name;
    std::vector<std::string> start;
    std::function<void(ToolBarDialog&)> edit;
    std::vector<std::string> result;
};

class ToolBarEdits : public OptionPagesTest, public ::testing::WithParamInterface<ToolBarEditCase> { };

TEST_P(ToolBarEdits, GiveTheLayout)
{
    ToolBarDialog form(GetParam().start);
    GetParam().edit(form);
    EXPECT_EQ(form.layout(), GetParam().result);
}

void pick(ToolBarDialog& form, const char* command, int button)
{
    // Selects the command in the tree and a row in the button list; row -1 leaves no button
    // chosen.
    form.ui->Commands->setCurrentItem(commandItem(form, command));
    form.ui->Buttons->setCurrentRow(button);
}

INSTANTIATE_TEST_SUITE_P(Table, ToolBarEdits,
    ::testing::Values(ToolBarEditCase { "addAfterTheChosenButton", { "FileNew", "FileOpen" },
                          [](ToolBarDialog& f) {
                              // With row 0 chosen, the new command goes right after FileNew.
                              pick(f, "OptionColour", 0);
                              f.ui->AddButton->click();
                          },
                          { "FileNew", "OptionColour", "FileOpen" } },
        ToolBarEditCase { "addAtTheEndWithoutAChoice", { "FileNew" },
            [](ToolBarDialog& f) {
                pick(f, "HelpContents", -1);
                f.ui->AddButton->click();
            },
            { "FileNew", "HelpContents" } },
        ToolBarEditCase { "addingACommandOnTheBarMovesIt", { "FileNew", "FileOpen", "FileSave" },
            [](ToolBarDialog& f) {
                // FileNew is already on the bar, so adding it after row 2 moves it from the front
                // to after FileSave rather than duplicating it.
                pick(f, "FileNew", 2);
                f.ui->AddButton->click();
            },
            { "FileOpen", "FileSave", "FileNew" } },
        ToolBarEditCase { "aCategoryIsNoCommand", { "FileNew" },
            [](ToolBarDialog& f) {
                f.ui->Commands->setCurrentItem(f.ui->Commands->topLevelItem(0));
                f.ui->AddButton->click();
                // addCommand is also called directly, besides through the button, to show that
                // neither path adds a category heading.
                f.addCommand();
            },
            { "FileNew" } },
        ToolBarEditCase { "separatorAfterTheChosenButton", { "FileNew", "FileOpen" },
            [](ToolBarDialog& f) {
                f.ui->Buttons->setCurrentRow(0);
                f.ui->AddSeparator->click();
            },
            { "FileNew", "-", "FileOpen" } },
        ToolBarEditCase { "removeMergesTheSeparatorsAround", { "FileNew", "-", "FileOpen", "-", "FileSave" },
            [](ToolBarDialog& f) {
                // Row 2 is FileOpen; removing it would leave two separators side by side, and they
                // collapse into one.
                f.ui->Buttons->setCurrentRow(2);
                f.ui->RemoveButton->click();
            },
            { "FileNew", "-", "FileSave" } },
        ToolBarEditCase { "moveUpAndDown", { "FileNew", "FileOpen", "FileSave" },
            [](ToolBarDialog& f) {
                // Traced: FileSave at row 2 moves up to row 1, then to row 0, and the third MoveUp
                // at the top changes nothing. Row 1 is then FileNew, which moves down to the end,
                // giving FileSave, FileOpen, FileNew.
                f.ui->Buttons->setCurrentRow(2);
                f.ui->MoveUp->click();
                f.ui->MoveUp->click();
                f.ui->MoveUp->click();
                f.ui->Buttons->setCurrentRow(1);
                f.ui->MoveDown->click();
            },
            { "FileSave", "FileOpen", "FileNew" } },
        ToolBarEditCase {
            "reset", { "HelpAbout" }, [](ToolBarDialog& f) { f.ui->ResetButtons->click(); }, defaultToolBarLayout() }),
    [](const auto& info) { return info.param.name; });

TEST_F(OptionPagesTest, EditedToolBarIsShownStoredAndRestoredAtTheNextStart)
{
    std::vector<std::string> wanted { "FileOpen", "-", "OptionColour", "EffectEcho" };
    {
        auto form = makeForm();
        EXPECT_EQ(barNames(*form), defaultToolBarLayout());
        answerNextDialog([&wanted](QDialog& dialog) {
            // setButtons fills the dialog's list directly; accepting rebuilds the bar and stores
            // the layout for the next start.
            static_cast<ToolBarDialog&>(dialog).setButtons(wanted);
            return true;
        });
        form->action("OptionToolBar")->trigger();
        EXPECT_EQ(barNames(*form), wanted);
        EXPECT_EQ(form->toolBarLayout(), wanted);
        closeAll(*form);
    }
    auto form = makeForm();
    EXPECT_EQ(barNames(*form), wanted);
    // The button shows the short caption, or the menu caption without one.
    auto* bar = form->findChild<QToolBar*>(QStringLiteral("ToolBarMain"));
    // Separators count as actions, so index 2 is OptionColour and index 3 is EffectEcho.
    EXPECT_EQ(bar->actions()[2]->iconText(), QStringLiteral("ColOp"));
    EXPECT_EQ(bar->actions()[3]->iconText(), QStringLiteral("Эхо"));
    closeAll(*form);
}

TEST_F(OptionPagesTest, StoredToolBarWithUnknownNamesStartsWithTheRest)
{
    {
        // The layout is stored as numbered text values. ToolTeleport names no command, so it is
        // dropped while the others keep their order.
        SettingsKey key(context.settings(), toolBarKey);
        key.writeText("0", "FileNew");
        key.writeText("1", "ToolTeleport");
        key.writeText("2", "-");
        key.writeText("3", "ViewAll");
    }
    auto form = makeForm();
    EXPECT_EQ(barNames(*form), (std::vector<std::string> { "FileNew", "-", "ViewAll" }));
    closeAll(*form);
}

// ---- factory presets ----

std::string pythonHex(const std::string& expression)
{
    // Runs python3 through the shell to print the hex of a struct.pack expression, trimming the
    // trailing line break. The output is empty if the pipe cannot be opened or nothing is printed,
    // which the caller reports as python3 being needed.
    std::string command = "python3 -c \"import struct; print(" + expression + ".hex())\"";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// Writes two lower-case hex digits per byte, the same form as Python's bytes.hex(), so the two
// strings compare directly.
std::string hex(const ConfigBytes& bytes)
{
    std::string text;
    char digits[3];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

struct FactoryPresetCase {
    const char* name;
    const char* effect;
    const char* preset;
    const char* python; // the block, as Python's struct packs it
};

class FactoryPresets : public OptionPagesTest, public ::testing::WithParamInterface<FactoryPresetCase> { };

// The blocks are exactly what the effects write, and the effects take them.
TEST_P(FactoryPresets, AreTheEffectsOwnBlocks)
{
    const FactoryPresetCase& c = GetParam();
    // The folder argument is recorded as the install folder, as the test further down checks.
    ASSERT_TRUE(installFactoryPresets(context.settings(), "/opt/ostrevan"));
    SettingsKey key(context.settings(), presetKeyPath("Effect\\", builtinEffectModuleName, c.effect, true));
    std::optional<ConfigBytes> block = key.readBinary(c.preset);
    ASSERT_TRUE(block) << c.preset;
    std::string expected = pythonHex(c.python);
    ASSERT_FALSE(expected.empty()) << "python3 is needed";
    EXPECT_EQ(hex(*block), expected);

    // Loading the preset into a fresh effect and having it write its config back must give the
    // same bytes, so each block round-trips through the effect.
    Ofx::Effect* effect = createBuiltinEffect(c.effect);
    ASSERT_NE(effect, nullptr);
    effect->moduleName = builtinEffectModuleName;
    EXPECT_TRUE(loadPreset(context.settings(), "Effect\\", *effect, c.preset));
    SettingsWriter written;
    ASSERT_TRUE(effect->WriteConfig(written));
    EXPECT_EQ(hex(ConfigBytes(written.data(), written.data() + written.size())), expected);
    effect->Release();
}

// '<d' packs one little-endian double, so the -6 dB gain is 10 ** (-6 / 20), about 0.501. '<ddB'
// packs two doubles and a byte; the byte is 1 in the decibel presets and 0 in the linear ones.
INSTANTIATE_TEST_SUITE_P(Table, FactoryPresets,
    ::testing::Values(FactoryPresetCase { "volumeDown6", "Громкость", "-6 дБ", "struct.pack('<d', 10 ** (-6 / 20))" },
        FactoryPresetCase { "volumeUp3", "Громкость", "+3 дБ", "struct.pack('<d', 10 ** (3 / 20))" },
        FactoryPresetCase { "fadeInLinear", "Нарастание", "Линейно из тишины", "struct.pack('<ddB', 0, 1, 0)" },
        FactoryPresetCase { "fadeInDecibels", "Нарастание", "От -40 дБ", "struct.pack('<ddB', -40, 0, 1)" },
        FactoryPresetCase { "fadeOutHalf", "Затухание", "До половины громкости", "struct.pack('<ddB', 1, 0.5, 0)" },
        FactoryPresetCase { "fadeOutDecibels", "Затухание", "До -40 дБ", "struct.pack('<ddB', 0, -40, 1)" }),
    [](const auto& info) { return info.param.name; });

// The MP3 presets are offered on saving and make the formats they name.
TEST_F(OptionPagesTest, FactoryMp3PresetsAreOfferedOnSaving)
{
    ASSERT_TRUE(installFactoryPresets(context.settings(), "/opt/ostrevan"));
    // The list combines the built-in modules with the file presets read from the store. types()
    // gives one table per file type with its entry texts, and choose(type, entry) makes the format
    // that entry names.
    SaveFormatList list(builtinModules(), filePresets(context.settings()));
    auto mpeg = std::find_if(list.types().begin(), list.types().end(),
        [](const TypeTable& table) { return table.typeName == "MPEG Audio"; });
    ASSERT_NE(mpeg, list.types().end());
    const struct {
        const char* entry;
        const char* description;
    } presets[] = {
        { "Preset: 128 кбит/с, joint stereo", "Layer-3, 44100 Hz, 128 kbps, joint stereo" },
        { "Preset: 320 кбит/с, joint stereo", "Layer-3, 44100 Hz, 320 kbps, joint stereo" },
        { "Preset: VBR, качество 2", "Layer-3, 44100 Hz, 176 kbps, joint stereo, VBR" },
        { "Preset: Речь, 32 кбит/с, моно", "Layer-3, 22050 Hz, 32 kbps, mono" },
    };
    // choose takes positions, so the type and the entry are turned into indices by their distance
    // from the start of their lists.
    int type = static_cast<int>(mpeg - list.types().begin());
    for (const auto& preset : presets) {
        auto found = std::find(mpeg->texts.begin(), mpeg->texts.end(), preset.entry);
        ASSERT_NE(found, mpeg->texts.end()) << preset.entry;
        Oap::Format* format = list.choose(type, static_cast<int>(found - mpeg->texts.begin()));
        ASSERT_TRUE(format) << preset.entry;
        EXPECT_STREQ(format->Description(), preset.description);
    }
}

// So are those of FLAC, Ogg Vorbis and Opus.
TEST_F(OptionPagesTest, FactoryFlacVorbisAndOpusPresetsAreOfferedOnSaving)
{
    ASSERT_TRUE(installFactoryPresets(context.settings(), "/opt/ostrevan"));
    SaveFormatList list(builtinModules(), filePresets(context.settings()));
    const struct {
        const char* type;
        const char* entry;
        const char* description;
    } presets[] = {
        { "FLAC", "Preset: Smallest, level 8", "FLAC 16 bit, level 8, 44100 Hz, stereo" },
        { "FLAC", "Preset: 24 bit, level 5", "FLAC 24 bit, level 5, 44100 Hz, stereo" },
        { "Ogg Vorbis", "Preset: Speech, quality 1", "Vorbis, quality 1, 44100 Hz, stereo" },
        { "Opus", "Preset: Transparent, 192 kbps", "Opus, 192 kbps VBR, 48000 Hz, stereo" },
    };
    for (const auto& preset : presets) {
        auto table = std::find_if(list.types().begin(), list.types().end(),
            [&](const TypeTable& type) { return type.typeName == preset.type; });
        ASSERT_NE(table, list.types().end()) << preset.type;
        auto found = std::find(table->texts.begin(), table->texts.end(), preset.entry);
        ASSERT_NE(found, table->texts.end()) << preset.entry;
        Oap::Format* format = list.choose(
            static_cast<int>(table - list.types().begin()), static_cast<int>(found - table->texts.begin()));
        ASSERT_TRUE(format) << preset.entry;
        // The sound's rate is set on saving; a fresh object's settings have 44100.
        if (format->Flags() & Oap::AnyRate)
            format->SetRate(44100);
        EXPECT_STREQ(format->Description(), preset.description);
    }
}

TEST_F(OptionPagesTest, InstallKeepsTheUsersOwnSettingsAndNotesTheFolder)
{
    // The user's own "Default" and "Mine" values must survive the install unchanged, while factory
    // entries such as "-6 дБ" are added beside them.
    const unsigned char own[8] = { 0, 0, 0, 0, 0, 0, 0xF0, 0x3F }; // 1.0
    std::string volumeKey = presetKeyPath("Effect\\", builtinEffectModuleName, volumeDescriptor.name, true);
    {
        SettingsKey key(context.settings(), volumeKey);
        key.writeBinary("Default", own, sizeof own);
        key.writeBinary("Mine", own, sizeof own);
    }
    ASSERT_TRUE(installFactoryPresets(context.settings(), "/opt/ostrevan"));
    SettingsKey key(context.settings(), volumeKey);
    EXPECT_EQ(key.readBinary("Default"), ConfigBytes(own, own + 8));
    EXPECT_EQ(key.readBinary("Mine"), ConfigBytes(own, own + 8));
    EXPECT_TRUE(key.valueExists("-6 дБ"));
    // The install folder is recorded in the root key, under installFolderValue.
    EXPECT_EQ(SettingsKey(context.settings()).readText(installFolderValue, ""), "/opt/ostrevan");
}

TEST_F(OptionPagesTest, AStartWithoutPresetsInstallsThemWithoutAWord)
{
    // A fresh store starts without presets; building the window installs them from the
    // application's own folder without showing any dialog.
    ASSERT_FALSE(presetsInstalled(context.settings()));
    auto form = makeForm();
    EXPECT_TRUE(presetsInstalled(context.settings()));
    EXPECT_EQ(SettingsKey(context.settings()).readText(installFolderValue, ""), QCoreApplication::applicationDirPath().toStdString());
    EXPECT_TRUE(dialogs.shown.empty());
    closeAll(*form);
}

TEST_F(OptionPagesTest, InstallSwitchWritesTheFolderEvenWhenPresetsExist)
{
    {
        // Writing under presetsKey first means that key already exists when the window starts;
        // SwitchInstall must still install the fade-in preset and record the folder.
        SettingsKey key(context.settings(), presetsKey);
        key.writeText("x", "y");
    }
    auto form = makeForm(CommandLine { SwitchInstall, {} });
    EXPECT_EQ(SettingsKey(context.settings()).readText(installFolderValue, ""), QCoreApplication::applicationDirPath().toStdString());
    EXPECT_TRUE(SettingsKey(context.settings(), presetKeyPath("Effect\\", builtinEffectModuleName, fadeInDescriptor.name, true))
                    .valueExists("Линейно из тишины"));
    EXPECT_TRUE(dialogs.shown.empty());
    closeAll(*form);
}

// Only a store that cannot take the presets leaves the user without them;
// then the warning comes once, and nothing of the install is half written.
TEST_F(OptionPagesTest, AStoreRefusingThePresetsWarnsOnceAtTheFirstIdlePass)
{
    // A separate context is built over the refusing store, in its own file inside the temporary
    // folder.
    TestEditorContext refusing(std::make_unique<PresetRefusingStore>(home.path() + "/refusing.db"));
    EXPECT_FALSE(installFactoryPresets(refusing.settings(), "/opt/ostrevan"));
    // The fallback "none" tells an absent value apart from an empty one, so this shows the install
    // folder was never written.
    EXPECT_EQ(SettingsKey(refusing.settings()).readText(installFolderValue, "none"), "none");
    auto form = std::make_unique<MainWindow>(refusing, CommandLine { SwitchInstall, {} });
    form->setDialogs(&dialogs);
    // Construction alone shows nothing. After two idle passes exactly one warning has been shown,
    // so later passes do not repeat it.
    EXPECT_TRUE(dialogs.shown.empty());
    form->idle();
    form->idle();
    EXPECT_EQ(dialogs.shown, std::vector<QString> { presetsMissing });
    closeAll(*form);
}

} // namespace

namespace {

// ---- status bar widths ----

struct StatusWidthCase {
    const char* name;
    const char* panel; // the panel's label
    const char* value; // under "StatusBar"
};

class StatusWidths : public OptionPagesTest, public ::testing::WithParamInterface<StatusWidthCase> { };

// StatusTop's pop-up sets a panel's width in steps; the step is stored and
// the next start shows the panel as wide, with the step checked.
TEST_P(StatusWidths, ChosenInThePopUpAndKept)
{
    const StatusWidthCase& c = GetParam();
    // Object names are built by appending the value name, giving, for example,
    // "MenuStatusWidthChannel" and "StatusWidthChannel5".
    QString menuName = QStringLiteral("MenuStatusWidth") + QLatin1String(c.value);
    QString itemName = QStringLiteral("StatusWidth") + QLatin1String(c.value);
    int narrow = 0;
    {
        auto form = makeForm();
        auto* label = form->findChild<QLabel*>(QLatin1String(c.panel));
        ASSERT_NE(label, nullptr);
        narrow = label->minimumWidth();
        auto* menu = form->findChild<QMenu*>(menuName);
        ASSERT_NE(menu, nullptr);
        // The pop-up has nine width actions, and at start the first of them is checked.
        ASSERT_EQ(menu->actions().size(), 9);
        EXPECT_TRUE(menu->actions()[0]->isChecked());
        form->findChild<QAction*>(itemName + QStringLiteral("5"))->trigger();
        // Each step adds 16 pixels to the label's minimum width, so step 5 gives narrow + 80.
        EXPECT_EQ(label->minimumWidth(), narrow + 5 * 16);
        // The chosen step is stored as an integer under "StatusBar", named by the panel's value
        // name.
        EXPECT_EQ(SettingsKey(context.settings(), "StatusBar").readInteger(c.value, -1), 5);
        closeAll(*form);
    }
    auto form = makeForm();
    EXPECT_EQ(form->findChild<QLabel*>(QLatin1String(c.panel))->minimumWidth(), narrow + 5 * 16);
    EXPECT_TRUE(form->findChild<QAction*>(itemName + QStringLiteral("5"))->isChecked());
    EXPECT_FALSE(form->findChild<QAction*>(itemName + QStringLiteral("0"))->isChecked());
    closeAll(*form);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusWidths,
    ::testing::Values(StatusWidthCase { "channel", "PanelChannel", "Channel" },
        StatusWidthCase { "length", "PanelLength", "Length" }),
    [](const auto& info) { return info.param.name; });

} // namespace
