// The editor with plug-in modules: the plug-in menu and the precedence page
// of the file format options, offscreen, with modules built for the tests.
#include "app/batch_dialog.h"
#include "app/batch_step_forms.h"
#include "app/control_visuals.h"
#include "app/format_choice_dialogs.h"
#include "app/merger_dialog.h"
#include "app/device_transport.h"
#include "app/main_window.h"
#include "app/precedence_page.h"
#include "app/save_dialogs.h"
#include "app/sound_child.h"
#include "app/user_dialogs.h"
#include "audiofile/save_format.h"
#include "config/settings_key.h"
#include "document/sound_document.h"
#include "effects/pages/chain_editor.h"
#include "effects/pages/effect_tree.h"
#include "engine/plugin_managers.h"
#include "support/fake_backend.h"
#include "support/own_settings.h"
#include "support/ramp_document.h"
#include "support/temporary_folder.h"
#include "visuals/builtin_visual.h"
#include "tools/batch_job.h"
#include "visuals/visual_panel.h"
#include "ui_add_effect.h"
#include "ui_batch.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QImage>
#include <QListWidget>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "window_test_support.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

// Fixture that fills a temporary plug-in root with File, Effect and Visual folders of test modules
// before the editor context loads it from that root. It then builds the main window with scripted
// dialogs, which record each box's text instead of showing it.
class EditorPlugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called first, before any widget below is made.
        testApplication();
        fs::create_directories(root.path() + "/File");
        fs::create_directories(root.path() + "/Effect");
        // Four file-type modules go into File. ThrowEntry is copied too, but the menu test expects
        // it to be absent from the plug-in menu and no box to have been shown, so loading passes
        // over it silently.
        for (const char* module : { "Foo", "Bar", "Thrower", "ThrowEntry" })
            fs::copy_file(
                std::string(PLUGIN_FIXTURE_DIR "/") + module + ".pig", root.path() + "/File/" + module + ".pig");
        // The same Thrower module is copied into Effect and Visual as well, so one binary appears
        // in three roles; the menu test expects three "Thrower..." items from it.
        fs::copy_file(PLUGIN_FIXTURE_DIR "/Thrower.pig", root.path() + "/Effect/Thrower.pig");
        fs::copy_file(EXAMPLE_PLUGIN_DIR "/Effect/Example.pig", root.path() + "/Effect/Example.pig");
        // The example effect module's icon.
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::red);
        // Saved as Example.png beside Example.pig; the effect tree and the Effects submenu take
        // their icon from this file, while Thrower has none.
        icon.save(QString::fromStdString(root.path() + "/Effect/Example.png"));
        fs::create_directories(root.path() + "/Visual");
        fs::copy_file(PLUGIN_FIXTURE_DIR "/Thrower.pig", root.path() + "/Visual/Thrower.pig");
        fs::copy_file(EXAMPLE_PLUGIN_DIR "/Visual/Example.pig", root.path() + "/Visual/Example.pig");
        // Must follow the copying, because the context loads its modules from root when it is
        // made.
        editor = std::make_unique<TestEditorContext>(root.path(), &builtinVisualInterface());
        form = std::make_unique<MainWindow>(*editor);
        // From here on, boxes go to the scripted dialogs: their texts collect in shown and their
        // answers come from answers.
        form->setDialogs(&dialogs);
        // Runs one idle pass so every test starts from the same state; the Effects menu test shows
        // that idle() is also what refreshes which actions are enabled.
        form->idle();
    }
    void TearDown() override
    {
        // Closes the window's documents, then resets form explicitly so the window is gone before
        // editor and its loaded libraries.
        closeAll(*form);
        form.reset();
    }

    // Destroyed last of the members, after everything that was loaded from its folders.
    TemporaryFolder root;
    // Made once the plug-in root is filled; declared before the window: the
    // libraries close last.
    std::unique_ptr<TestEditorContext> editor;
    // Declared before form so it outlives the window, which keeps a pointer to it.
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> form;
};

// A plug-in root in folder holding the example file-type module alone.
std::string exampleFileTypes(const TemporaryFolder& folder)
{
    fs::create_directories(folder.path() + "/File");
    fs::copy_file(EXAMPLE_PLUGIN_DIR "/File/Example.pig", folder.path() + "/File/Example.pig");
    // The returned root is meant for an AudioManager, which then sees only the example file type.
    return folder.path();
}

// Lists each top-level row's column-0 text, adding " (off)" when its check box is not checked; for
// example, an unchecked Bar row gives "Bar (off)".
std::vector<std::string> rowsOf(const QTreeWidget& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list.topLevelItem(i);
        rows.push_back(row->text(0).toStdString() + (row->checkState(0) == Qt::Checked ? "" : " (off)"));
    }
    return rows;
}

// The plug-in menu holds one configure item per module with settings, and each Thrower item
// reports its module's exception text in a box.
TEST_F(EditorPlugins, PluginMenuConfiguresModulesAndShowsWhatOneThrows)
{
    auto* menu = form->findChild<QMenu*>(QStringLiteral("MenuOptionsPlugins"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isEnabled());
    QStringList captions;
    for (QAction* item : menu->actions())
        captions << item->text();
    // Effect modules with settings first, then file-type modules, then
    // visual modules (the meter example has no settings).
    EXPECT_EQ(captions, (QStringList { "Thrower...", "Ostrevan*...", "Thrower...", "Thrower..." }));
    // The status tip quotes the caption, dots included.
    EXPECT_EQ(menu->actions()[0]->statusTip(), QStringLiteral("Configures the \"Thrower...\" plug-in module."));
    // Loading skipped ThrowEntry without a box.
    EXPECT_TRUE(dialogs.shown.empty());

    // Items 0, 2 and 3 are the Thrower effect, file-type and visual roles; item 1 is the built-in
    // module, which the next test covers.
    menu->actions()[0]->trigger();
    menu->actions()[2]->trigger();
    menu->actions()[3]->trigger();
    // Each of the three failing configures shows one box, and all three boxes have the same text.
    EXPECT_EQ(dialogs.shown, std::vector<QString>(3, QStringLiteral("Thrower: thrower: no settings today")));
    // A module that throws on configure leaves the File Formats option usable.
    EXPECT_TRUE(form->action("OptionFileFormats")->isEnabled());
}

// The built-in file types' configure asks in the editor's own box whether
// to switch the system decoders off for the session, and back on.
TEST_F(EditorPlugins, BuiltinFileTypesConfigureAsksAboutTheSystemDecoders)
{
    auto* menu = form->findChild<QMenu*>(QStringLiteral("MenuOptionsPlugins"));
    ASSERT_NE(menu, nullptr);
    QAction* builtin = menu->actions()[1];
    ASSERT_EQ(builtin->text(), QStringLiteral("Ostrevan*..."));
    const BuiltinFileModule& module = editor->engine.plugins().audio.builtin();

    // Each trigger uses one scripted answer. No leaves the system decoders allowed; Yes switches
    // them off; the next Yes answers the restore question and switches them back on.
    dialogs.answers = { Oap::AnswerNo };
    builtin->trigger();
    EXPECT_TRUE(module.choices().systemDecodersAllowed);
    dialogs.answers = { Oap::AnswerYes };
    builtin->trigger();
    EXPECT_FALSE(module.choices().systemDecodersAllowed);
    dialogs.answers = { Oap::AnswerYes };
    builtin->trigger();
    EXPECT_TRUE(module.choices().systemDecodersAllowed);
    // The question changes once the decoders are off, so the first two boxes match and the third
    // differs.
    EXPECT_EQ(dialogs.shown,
        (std::vector<QString> { QStringLiteral("Отключить системные декодеры в этом сеансе?"),
            QStringLiteral("Отключить системные декодеры в этом сеансе?"),
            QStringLiteral("Восстановить системные декодеры?") }));
}

// The precedence page starts in stored order. Moving a row and unchecking another updates the
// document context's module list and writes the settings at once.
TEST_F(EditorPlugins, PrecedencePageReordersAndSwitchesModulesOff)
{
    std::vector<std::string> shownRows;
    std::vector<bool> upDown;
    // The lambda runs inside the dialog opened by the trigger below. It captures the page's state,
    // then edits it.
    acceptNextDialog([&](QDialog& dialog) {
        auto* page = dialog.findChild<PrecedencePage*>(QStringLiteral("PrecedencePage"));
        ASSERT_NE(page, nullptr);
        QTreeWidget& list = *page->findChild<QTreeWidget*>(QStringLiteral("PrecedenceList"));
        QPushButton& up = *page->findChild<QPushButton*>(QStringLiteral("Up"));
        QPushButton& down = *page->findChild<QPushButton*>(QStringLiteral("Down"));
        shownRows = rowsOf(list);
        // Captured before any click, with the first row current: Up is off and Down is on.
        upDown = { up.isEnabled(), down.isEnabled() };
        EXPECT_EQ(list.topLevelItem(1)->text(1).toStdString(), "Bar Type");
        // The rows start as Ostrevan*, Bar, Foo, Thrower. Two clicks on Up move Foo from index 2
        // to 1 and then to 0, where Up turns off because Foo now tops the list.
        list.setCurrentItem(list.topLevelItem(2)); // Foo
        up.click();
        up.click();
        EXPECT_FALSE(up.isEnabled());
        // After the moves the rows read Foo, Ostrevan*, Bar, Thrower, so index 2 is now Bar.
        list.topLevelItem(2)->setCheckState(0, Qt::Unchecked); // Bar, now third
    });
    form->action("OptionFileFormats")->trigger();
    EXPECT_EQ(shownRows, (std::vector<std::string> { "Ostrevan*", "Bar", "Foo", "Thrower" }));
    EXPECT_EQ(upDown, (std::vector<bool> { false, true }));

    std::vector<std::string> order;
    for (const AudioModule& module : editor->documents.audioModules())
        order.push_back(module.name + (module.enabled ? "" : " (off)"));
    // The module list follows the page: Foo is first, and Bar stays in place but is disabled.
    EXPECT_EQ(order, (std::vector<std::string> { "Foo", "Ostrevan*", "Bar (off)", "Thrower" }));
    // Stored at once: a new manager reads the same order.
    AudioManager again(root.path());
    loadFilePrecedence(editor->settings(), again);
    EXPECT_EQ(again.storedPrecedence(), editor->engine.plugins().audio.storedPrecedence());
}

// The chain editor's effect tree has one top-level row per effect module, with that module's
// effects as children.
TEST_F(EditorPlugins, ChainEditorOffersThePlugInEffects)
{
    auto document = rampDocument(editor->documents, 100, 8000);
    ChainEditor chain(*document, { editor->settings() }, form.get());
    QTreeWidget& tree = *chain.effectSelectFrame;
    std::vector<std::string> listed;
    for (int m = 0; m < tree.topLevelItemCount(); ++m) {
        QTreeWidgetItem* module = tree.topLevelItem(m);
        // The built-in module's children are skipped, so listed holds only plug-in effects, as
        // "module/effect", each marked when its item is disabled.
        for (int i = 0; i < module->childCount(); ++i)
            if (module->text(0) != QStringLiteral("Ostrevan*"))
                listed.push_back(module->text(0).toStdString() + "/" + module->child(i)->text(0).toStdString()
                    + (module->child(i)->isDisabled() ? " (disabled)" : ""));
    }
    // The module that throws offers its effect disabled.
    EXPECT_EQ(listed, (std::vector<std::string> { "Example/Gain", "Thrower/Boom (disabled)" }));
    // findItems searches the top-level rows in column 0, so this finds the Example module row,
    // whose icon must be set.
    QList<QTreeWidgetItem*> example = tree.findItems(QStringLiteral("Example"), Qt::MatchExactly);
    ASSERT_EQ(example.size(), 1);
    EXPECT_FALSE(example[0]->icon(0).isNull()) << "its module's icon";
}

// Each plug-in effect module has its submenu under Effects; an item is
// enabled by its effect's rule and runs the effect as one undo step.
TEST_F(EditorPlugins, TheEffectsMenuRunsPlugInEffects)
{
    auto* effects = form->findChild<QMenu*>(QStringLiteral("MenuEffect"));
    ASSERT_NE(effects, nullptr);
    // Keyed by submenu caption. Actions without a submenu are ignored.
    std::map<QString, QMenu*> modules;
    for (QAction* item : effects->actions())
        if (item->menu())
            modules[item->text()] = item->menu();
    // Only Thrower and Example were copied into Effect, so there are exactly two submenus.
    ASSERT_EQ(modules.size(), 2u);
    ASSERT_EQ(modules[QStringLiteral("Example")]->actions().size(), 1);
    QAction* gain = modules[QStringLiteral("Example")]->actions()[0];
    QAction* boom = modules[QStringLiteral("Thrower")]->actions()[0];
    EXPECT_EQ(gain->text(), QStringLiteral("Gain"));
    EXPECT_EQ(gain->statusTip(), QStringLiteral("Performs the \"Gain\" effect in module \"Example\""));
    EXPECT_EQ(modules[QStringLiteral("Example")]->menuAction()->statusTip(),
        QStringLiteral("Displays a menu of plug-ins in module \"Example\""));
    // With no sound open, the effect's rule keeps Gain disabled.
    EXPECT_FALSE(gain->isEnabled()) << "no sound";
    EXPECT_FALSE(modules[QStringLiteral("Example")]->icon().isNull()) << "Example.png beside the module";
    EXPECT_TRUE(modules[QStringLiteral("Thrower")]->icon().isNull());

    SoundChild* sound = form->addSound(rampDocument(editor->documents, 4000, 8000, 0.5f));
    form->idle();
    EXPECT_FALSE(gain->isEnabled()) << "nothing selected";
    // Selecting frames 1000 to 3000 and then idling again is what enables Gain; Boom stays
    // disabled because its module throws.
    sound->document().selectionStart = 1000;
    sound->document().selectionEnd = 3000;
    form->idle();
    EXPECT_TRUE(gain->isEnabled());
    EXPECT_FALSE(boom->isEnabled()) << "its module cannot make it";

    const std::vector<float> before = samplesOf(sound->document());
    gain->trigger();
    EXPECT_STREQ(sound->document().undoName(), "Gain");
    const std::vector<float> after = samplesOf(sound->document());
    // Indexes are frame times two, since the vector holds two values per frame. Frame 2000 lies
    // inside the selection and is scaled by 0.501187, the -6 dB gain; frame 500 lies outside it
    // and is unchanged.
    EXPECT_NEAR(after[2000 * 2], before[2000 * 2] * 0.501187f, 1e-6);
    EXPECT_EQ(after[500 * 2], before[500 * 2]);
    EXPECT_TRUE(dialogs.shown.empty());
    // Cleared so the close in TearDown finds the sound unmodified.
    sound->document().modified = false;
}

// The batch dialog offers the plug-in effects and file types, and its run
// opens, processes and saves through them.
TEST_F(EditorPlugins, BatchRunsPlugInEffectsIntoPlugInTypes)
{
    // A separate root with only the example file-type module, because the fixture's File folder
    // holds no Example.
    TemporaryFolder types;
    AudioManager withExample(exampleFileTypes(types));
    BatchDialog::Host host;
    host.dialogs = &dialogs;
    std::vector<BatchRequest> ran;
    // The run hook only stores the request; the test runs it later itself, through BatchJob.
    host.run = [&](BatchRequest request) { ran.push_back(std::move(request)); };
    // Pairs the example file types with the fixture's effect modules, so both plug-in kinds reach
    // the batch dialog.
    DocumentContext documents(editor->settings(), editor->engine.storage(), withExample.modules(),
        editor->documents.effectModules());
    BatchDialog dialog(documents, std::move(host));

    // A zero-delay timer fires inside the modal loop that addEffect starts. It picks "Gain
    // <Example>", adds it and closes the form, after which exactly one step must exist.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<AddEffectDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        QList<QListWidgetItem*> gain = form->ui->Effects->findItems(QStringLiteral("Gain <Example>"), Qt::MatchExactly);
        ASSERT_EQ(gain.size(), 1);
        form->ui->Effects->setCurrentItem(gain[0]);
        form->addCurrent();
        form->reject();
    });
    dialog.addEffect();
    ASSERT_EQ(dialog.steps().size(), 1u);
    EXPECT_EQ(dialog.steps()[0].caption, "Gain <Example>");

    // MatchStartsWith because the type's entry text continues past "Example PCM".
    const int example = dialog.ui->Type->findText(QStringLiteral("Example PCM"), Qt::MatchStartsWith);
    ASSERT_GE(example, 0);
    dialog.ui->ConvertAll->setChecked(true);
    dialog.ui->Type->setCurrentIndex(example);
    dialog.ui->Attributes->setCurrentIndex(dialog.ui->Attributes->findText(QStringLiteral("stereo"), Qt::MatchContains));
    dialog.ui->CommonFolder->setChecked(true);
    dialog.ui->Folder->setText(QString::fromStdString(root.path()));
    fs::create_directories(root.path() + "/in");
    const std::string source = root.path() + "/in/ramp.wav";
    auto ramp = rampDocument(editor->documents, 100, 44100, 0.5f);
    ASSERT_EQ(ramp->saveAs(source, *formatFor("Wave", 2, 44100, nullptr), false), 0);
    const std::vector<float> original = samplesOf(*ramp);
    dialog.addFiles({ QString::fromStdString(source) });
    ASSERT_TRUE(dialog.begin());
    ASSERT_EQ(ran.size(), 1u);
    // The recorded request runs in the test's own thread, over the same context the dialog used.
    BatchJob job(documents, std::move(ran[0]));
    BatchSummary summary = job.run();
    EXPECT_EQ(summary.successes, 1);
    // 16-bit stereo samples of the ramp at -6 dB, nothing else.
    std::ifstream written(root.path() + "/ramp.epcm", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // 100 frames × 2 channels × 2 bytes = 400 bytes, so the type writes no header.
    ASSERT_EQ(bytes.size(), 100u * 2 * 2);
    // Builds a little-endian 16-bit value: the low byte is masked so its sign cannot spread, and
    // the high byte is shifted in with its sign.
    auto sample = [&](size_t i) { return static_cast<int16_t>((bytes[2 * i] & 0xFF) | (bytes[2 * i + 1] << 8)); };
    for (size_t i : { size_t(0), size_t(101), size_t(199) })
        EXPECT_NEAR(sample(i), std::lround(std::lround(original[i] * 32767) * 0.501187), 1) << "sample " << i;
}

// The merger saves in a plug-in type the save dialog offered.
TEST_F(EditorPlugins, TheMergerWritesAPlugInType)
{
    TemporaryFolder types;
    AudioManager withExample(exampleFileTypes(types));
    // The merger's target format is taken from this module.
    const AudioModule* example = findModule(withExample.modules(), "Example");
    ASSERT_NE(example, nullptr);
    std::vector<QString> inputs;
    // Writes two stereo ramps, part300.wav and part500.wav, into root as the merge inputs.
    for (int64_t frames : { 300, 500 }) {
        auto sound = rampDocument(editor->documents, frames, 44100, 0.5f);
        inputs.push_back(QString::fromStdString(root.path() + "/part" + std::to_string(frames) + ".wav"));
        ASSERT_EQ(sound->saveAs(inputs.back().toStdString(), *formatFor("Wave", 2, 44100, nullptr), false), 0);
    }
    const std::string target = root.path() + "/merged.epcm";
    MergerDialog::Host host;
    host.dialogs = &dialogs;
    // Returns true after setting the path and the example format, so merge goes on to write
    // merged.epcm in that type.
    host.chooseTarget = [&](QString& path, Referencer<Oap::Format>& format) {
        path = QString::fromStdString(target);
        format = formatFor(*example, "Example PCM", 2, 44100, nullptr);
        return true;
    };
    MergerDialog dialog(withExample.modules(), std::move(host));
    dialog.addFiles({ inputs[0], inputs[1] });
    dialog.merge();
    // Exactly one box: the completion message, with no failure reported before it.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], QStringLiteral("2 files merged into\n") + QString::fromStdString(target))
        << "no failure, only the end told";
    // 300 + 500 = 800 frames, times 2 channels times 2 bytes = 3200 bytes.
    EXPECT_EQ(fs::file_size(target), 800u * 2 * 2) << "800 stereo 16-bit frames and nothing else";
}

// The "File Format" choice for a file no type claims, and the extension
// associations, offer the headerless types of plug-in modules too.
TEST_F(EditorPlugins, FormatChoicesOfferPlugInHeaderlessTypes)
{
    TemporaryFolder types;
    AudioManager withExample(exampleFileTypes(types));
    DocumentContext documents(editor->settings(), editor->engine.storage(), withExample.modules(),
        editor->documents.effectModules());
    // Collects every entry in a format frame's type combo box.
    auto typesOf = [](RawFormatFrame& frame) {
        QStringList listed;
        for (int i = 0; i < frame.type->count(); ++i)
            listed << frame.type->itemText(i);
        return listed;
    };

    QStringList offered;
    // Fires in the modal loop that chooseFileFormat opens. It records the offered types and
    // rejects, so the call returns null.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<FileFormatDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = typesOf(*dialog->frame);
        dialog->reject();
    });
    // This local QtUserDialogs hides the fixture's scripted dialogs, so a real dialog opens.
    QtUserDialogs dialogs(nullptr, &documents);
    // No type claims .xyz, so the user is asked to choose a format.
    EXPECT_EQ(dialogs.chooseFileFormat(QStringLiteral("/nowhere/sound.xyz")), nullptr);
    EXPECT_TRUE(offered.contains(QStringLiteral("Example PCM (epcm) <Example>"))) << offered.join(", ").toStdString();

    SaveFormatList list(withExample.modules());
    FileFormatsDialog options(documents, list, nullptr);
    QStringList associable;
    // The hook receives the association dialog in place of its run, reads the frame's types and
    // returns false.
    options.associations->runDialog = [&](AssociateFormatDialog& dialog) {
        associable = typesOf(*dialog.frame);
        return false;
    };
    options.associations->add->click();
    EXPECT_TRUE(associable.contains(QStringLiteral("Example PCM (epcm) <Example>")))
        << associable.join(", ").toStdString();
}

// Stored visual choices reach the panel's windows. A visual that throws marks only its own window
// failed, while the editor keeps running.
TEST_F(EditorPlugins, VisualWindowsShowPlugInVisualsAndGoOnWhenOneThrows)
{
    {
        // Scoped so the key is gone before the panel is made and reads these choices.
        SettingsKey stored(editor->settings(), "Control\\Visual");
        stored.writeText("Left", "Render <Thrower>");
        stored.writeText("Right", "Peak Meter <Example>");
    }
    FakeBackend card;
    // The transport runs over a fake backend, and its message callback ignores every message.
    DeviceTransport devices(card, [](const std::string&) {});
    std::unique_ptr<VisualPanel> panel(makeControlVisuals(*form, devices, false, editor->engine, nullptr));
    ASSERT_NE(panel, nullptr);
    // Windows 2 and 3 take the stored Left and Right choices.
    EXPECT_EQ(panel->window(2).visualName(), "Render <Thrower>");
    EXPECT_EQ(panel->window(3).visualName(), "Peak Meter <Example>");
    const std::vector<std::string> offered = panel->offeredVisuals(3);
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Peak Meter <Example>"), offered.end());

    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The panel's own thread renders: the throwing visual is marked failed,
    // the meter beside it is not, and the editor goes on.
    QTRY_VERIFY(panel->window(2).failed());
    EXPECT_FALSE(panel->window(3).failed());
    form->idle();
    EXPECT_TRUE(form->isVisible());
    // The visual windows go before the devices they follow.
    panel.reset();
}

} // namespace
