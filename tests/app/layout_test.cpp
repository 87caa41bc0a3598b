// Every dialog and settings page opened at its own size, as a user first
// sees it, must show all it holds: no control without width or height, no
// two controls over each other, no caption cut. Run at scale 1 and 2 (the
// test is registered once per QT_SCALE_FACTOR). A new page is covered by a
// row in the table below; the effect pages come from the command table.
#include "app/batch_dialog.h"
#include "app/batch_step_forms.h"
#include "app/cd_reader_dialog.h"
#include "app/commands.h"
#include "app/control_properties_dialog.h"
#include "app/cue_dialogs.h"
#include "app/device_transport.h"
#include "app/dialogs.h"
#include "app/evaluator_dialog.h"
#include "app/format_choice_dialogs.h"
#include "app/loudness_dialog.h"
#include "app/main_window.h"
#include "app/merger_dialog.h"
#include "app/option_pages.h"
#include "app/precedence_page.h"
#include "app/progress_dialog.h"
#include "app/save_dialogs.h"
#include "app/save_types.h"
#include "app/sound_child.h"
#include "app/spectral_view_dialog.h"
#include "app/tool_bar_layout.h"
#include "audiofile/audio_module.h"
#include "audiofile/host_save.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "effects/pages/chain_editor.h"
#include "effects/pages/effect_settings_dialog.h"
#include "pipeline/train.h"
#include "support/fake_backend.h"
#include "support/stores.h"
#include "support/test_editor.h"
#include "tools/loudness_analysis.h"
#include "visuals/builtin_visual.h"
#include "ostrevan/page.h"
#include "ui_file_formats.h"
#include "layout_faults.h"
#include "window_test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace {

// What the rows open their windows over: a main window with a stereo sound
// holding cues, a fake card for the control properties.
class LayoutFixture {
public:
    // devices is built over the fake card with a callback that ignores its string.
    LayoutFixture()
        : devices(card, [](const std::string&) {})
    {
        window = std::make_unique<MainWindow>(context);
        window->setDialogs(&dialogs);
        // One second of a 440 Hz sine at amplitude 0.3: 44100 frames, each sample written twice
        // for the two channels, so samples ends up holding 88200 floats.
        Frames frames { 2, {} };
        for (int i = 0; i < 44100; ++i) {
            const auto sample = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
            frames.samples.push_back(sample);
            frames.samples.push_back(sample);
        }
        auto document
            = std::make_unique<SoundDocument>(context.documents, 0.0, 44100, 2, MemoryKind, Referencer<Oap::Format>());
        document->insertRegion(memoryStoreOf(frames).get(), 0);
        // Cues at positions 0.25 and 0.5 give the cue dialogs rows to show.
        for (double position : { 0.25, 0.5 }) {
            Oap::CuePoint cue { position, "cue", "" };
            document->cues.Add(&cue);
        }
        // The selection runs from the start to the end of the sound.
        document->selectionEnd = document->length();
        sound = window->addSound(std::move(document));
        sound->setUntitledName(QStringLiteral("Untitled1"));
        window->idle();
    }
    // The modified flag is cleared before the window is closed, so the close finds the sound
    // unmodified.
    ~LayoutFixture()
    {
        sound->document().modified = false;
        window->close();
    }
    SoundDocument& document() { return sound->document(); }

    TestEditorContext context;
    ScriptedDialogs dialogs;
    FakeBackend card;
    DeviceTransport devices;
    std::unique_ptr<MainWindow> window;
    SoundChild* sound = nullptr;
};

// Shows a window at its own size and gives its faults.
QStringList faultsOf(QWidget& widget)
{
    // Events are processed twice, so events posted while the first round was handled, such as
    // layout requests, can run before layoutFaults reads geometry.
    widget.show();
    QApplication::processEvents();
    QApplication::processEvents();
    return layoutFaults(widget);
}

// A page of the host's Obase::Page interface in a dialog of its own, as the
// settings dialogs host them.
QStringList pageFaults(Obase::Page& page)
{
    // Builds a dialog with a vertical layout: a panel that holds the page's form, and an OK/Cancel
    // box below it. page.window(panel) gives the form, which is cast to a QWidget and laid into
    // the panel with no margins.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* panel = new QWidget(&dialog);
    layout->addWidget(panel);
    auto* form = static_cast<QWidget*>(page.window(panel));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(form);
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog));
    page.show();
    QStringList faults = faultsOf(dialog);
    page.hide();
    // The form is detached before the dialog goes out of scope at return, so Qt's parent ownership
    // does not delete it along with the panel.
    form->setParent(nullptr);
    return faults;
}

// A modal window that a function runs: its faults while shown, then closed.
QStringList modalFaults(const std::function<void()>& run)
{
    QStringList faults;
    // The handler runs while the next dialog is open: it processes pending events, records that
    // dialog's faults and returns false. If run opens no dialog, faults stays empty.
    answerNextDialog([&faults](QDialog& dialog) {
        QApplication::processEvents();
        faults = layoutFaults(dialog);
        return false;
    });
    run();
    return faults;
}

// Turns a factory for a heap-held dialog into a row function; the dialog stays alive until its
// faults have been read.
template <typename Dialog>
std::function<QStringList(LayoutFixture&)> plain(std::function<std::unique_ptr<Dialog>(LayoutFixture&)> make)
{
    return [make](LayoutFixture& fixture) {
        std::unique_ptr<Dialog> dialog = make(fixture);
        return faultsOf(*dialog);
    };
}

// name also becomes the test name through the generator passed to INSTANTIATE_TEST_SUITE_P, so
// each row's name must be unique and usable as a googletest name.
struct LayoutCase {
    std::string name;
    std::function<QStringList(LayoutFixture&)> faults;
};

QStringList effectPageFaults(LayoutFixture& fixture, const char* location)
{
    TrainEffect train(fixture.document());
    // A truthy result from createFromLocation, or a train with no last effect, becomes a single
    // fault line rather than an abandoned test.
    if (createFromLocation(location, train, fixture.context.documents.clipboard()) || !train.last())
        return { QStringLiteral("the effect could not be made") };
    // The dynamic_cast on a reference throws std::bad_cast if the last effect is not an
    // Ofx::Effect.
    auto& effect = dynamic_cast<Ofx::Effect&>(*train.last());
    EffectSettingsDialog dialog(effect, fixture.window->effectDialogContext(), &train, fixture.window.get());
    return faultsOf(dialog);
}

QStringList visualPageFaults(const char* name)
{
    Ovp::Visual* visual = createBuiltinVisual(name);
    if (!visual)
        return { QStringLiteral("no such visual") };
    QStringList faults;
    // A visual that makes no page adds no faults; the page and the visual are both released after
    // measuring.
    if (Obase::Page* page = visual->CreatePage()) {
        faults = pageFaults(*page);
        page->Release();
    }
    visual->Release();
    return faults;
}

QStringList typePageFaults(const char* typeName)
{
    // The file type comes from the first builtin module; if no file is made, or the file has no
    // settings page, the row reports no page.
    Referencer<Oap::AudioFile> file(createAudioFile(builtinModules().front(), typeName));
    Obase::Page* page = file ? typeSettingsPage(*file) : nullptr;
    if (!page)
        return { QStringLiteral("no page") };
    return pageFaults(*page);
}

// The rows come in three groups: effect commands from the command table, each builtin visual, and
// the fixed dialog rows.
std::vector<LayoutCase> layoutCases()
{
    std::vector<LayoutCase> cases;
    for (const Command& command : commandTable()) {
        if (!command.effectLocation)
            continue;
        const char* location = command.effectLocation;
        // The text before " <" in the location is looked up as a builtin effect; for example "Name
        // <x>" looks up Name. A builtin effect without HasSettings has no settings page, so its
        // command is skipped. Locations that name no builtin effect are kept.
        if (const EffectDescriptor* descriptor = builtinEffect(std::string_view(location).substr(0,
                std::string_view(location).find(" <")));
            descriptor && !(descriptor->flags & Ofx::HasSettings))
            continue;
        cases.push_back({ command.name, [location](LayoutFixture& fixture) {
                             return effectPageFaults(fixture, location);
                         } });
    }
    const Ovp::Interface& visuals = builtinVisualInterface();
    for (int i = 0; i < visuals.count; ++i) {
        const char* name = visuals.entries[i].name;
        // Only letters and digits of the visual's name are kept after the prefix, so "Peak Meter"
        // would become VisualPeakMeter, a valid test name.
        std::string rowName = "Visual";
        for (const char* c = name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                rowName += *c;
        cases.push_back({ rowName, [name](LayoutFixture&) { return visualPageFaults(name); } });
    }
    const std::vector<LayoutCase> dialogs = {
        { "TypeMpegAudio", [](LayoutFixture&) { return typePageFaults("MPEG Audio"); } },
        { "TypeRaw", [](LayoutFixture&) { return typePageFaults("Raw"); } },
        { "FileFormats", [](LayoutFixture& f) {
             SaveFormatList formats(builtinModules());
             FileFormatsDialog dialog(f.context.documents, formats);
             // The precedence page is inserted as tab 1 and is owned by the Pages tab widget.
             auto* precedence = new PrecedencePage(f.context.engine.plugins().audio, dialog.ui->Pages);
             dialog.ui->Pages->insertTab(1, precedence, QStringLiteral("Приоритет плагинов"));
             dialog.load(f.window->options());
             QStringList faults;
             // Tabs other than the current one are not visible to the dialog, so layoutFaults
             // would skip them; each tab is made current in turn and measured.
             for (int page = 0; page < dialog.ui->Pages->count(); ++page) {
                 dialog.ui->Pages->setCurrentIndex(page);
                 faults << faultsOf(dialog);
             }
             return faults;
         } },
        { "FileFormatChoice", [](LayoutFixture& f) {
             FileFormatDialog dialog(f.context.documents, QStringLiteral("/music/unknown.dat"));
             return faultsOf(dialog);
         } },
        { "AssociateFormat", [](LayoutFixture& f) {
             AssociateFormatDialog dialog(f.context.documents);
             return faultsOf(dialog);
         } },
        { "Storage", [](LayoutFixture& f) {
             StorageDialog dialog(f.dialogs);
             return faultsOf(dialog);
         } },
        { "StartupOptions", [](LayoutFixture&) {
             StartupOptionsDialog dialog(0);
             return faultsOf(dialog);
         } },
        { "WindowOptions", [](LayoutFixture& f) {
             WindowOptionsDialog dialog;
             dialog.load(f.window->options());
             return faultsOf(dialog);
         } },
        { "ColourOptions", [](LayoutFixture&) {
             ColourOptionsDialog dialog(defaultColours());
             return faultsOf(dialog);
         } },
        { "SpectralViewOptions", [](LayoutFixture&) {
             SpectralViewDialog dialog(SpectrogramSettings {});
             return faultsOf(dialog);
         } },
        { "ToolBar", [](LayoutFixture&) {
             ToolBarDialog dialog(defaultToolBarLayout());
             return faultsOf(dialog);
         } },
        { "ControlProperties", [](LayoutFixture& f) {
             ControlPropertiesDialog dialog(ControlSettings {}, f.devices, { QStringLiteral("VU Meter") });
             QStringList faults;
             auto* pages = dialog.findChild<QTabWidget*>();
             // If the dialog has no tab widget, the loop does not run and the dialog is measured
             // once as it stands.
             for (int page = 0; pages && page < pages->count(); ++page) {
                 pages->setCurrentIndex(page);
                 faults << faultsOf(dialog);
             }
             return pages ? faults : faultsOf(dialog);
         } },
        { "NewSound", [](LayoutFixture&) {
             NewSoundDialog dialog;
             return faultsOf(dialog);
         } },
        { "Rate", [](LayoutFixture&) {
             RateDialog dialog(QStringLiteral("Частота дискретизации"), 44100);
             return faultsOf(dialog);
         } },
        { "Information", [](LayoutFixture& f) {
             InfoDialog dialog(f.document());
             return faultsOf(dialog);
         } },
        { "InsertSilence", [](LayoutFixture&) {
             InsertSilenceDialog dialog;
             return faultsOf(dialog);
         } },
        { "Mix", [](LayoutFixture&) {
             MixDialog dialog;
             return faultsOf(dialog);
         } },
        { "Crossfade", [](LayoutFixture&) {
             CrossfadeDialog dialog(1.0, 2.0);
             return faultsOf(dialog);
         } },
        { "SetMarker", [](LayoutFixture&) {
             SetMarkerDialog dialog(0.25, 0.5, 1.0);
             return faultsOf(dialog);
         } },
        { "SpecifyView", [](LayoutFixture&) {
             SpecifyViewDialog dialog(0.25, 0.5, 1.0);
             return faultsOf(dialog);
         } },
        { "Progress", [](LayoutFixture&) {
             ProgressDialog dialog;
             // A label is set so that the dialog has text to measure.
             dialog.setLabel("00:00:05");
             return faultsOf(dialog);
         } },
        { "CueList", [](LayoutFixture& f) {
             CueListDialog::Host host;
             host.window = f.sound;
             host.dialogs = &f.dialogs;
             CueListDialog dialog(host);
             return faultsOf(dialog);
         } },
        { "CueEdit", [](LayoutFixture&) {
             CueEditDialog dialog(0.25, 0.5);
             return faultsOf(dialog);
         } },
        { "AutoCue", [](LayoutFixture& f) {
             AutoCueDialog dialog(f.context.documents.settings());
             return faultsOf(dialog);
         } },
        { "SplitFile", [](LayoutFixture& f) {
             SplitFileDialog dialog(f.context.documents.settings(), 2, &f.dialogs);
             return faultsOf(dialog);
         } },
        { "Evaluator", [](LayoutFixture& f) {
             EvaluatorMemory memory;
             EvaluatorDialog::Host host;
             host.sounds = { { &f.document(), QStringLiteral("Untitled1") } };
             host.dialogs = &f.dialogs;
             host.memory = &memory;
             EvaluatorDialog dialog(f.context.documents.settings(), host);
             return faultsOf(dialog);
         } },
        { "Merger", [](LayoutFixture& f) {
             MergerDialog::Host host;
             host.dialogs = &f.dialogs;
             MergerDialog dialog(builtinModules(), host);
             return faultsOf(dialog);
         } },
        { "Batch", [](LayoutFixture& f) {
             BatchDialog dialog(f.context.documents, BatchDialog::Host {});
             return faultsOf(dialog);
         } },
        { "BatchFilePattern", [](LayoutFixture&) {
             FilePatternDialog dialog(QStringLiteral("/"), [](const QString&) { return QString(); });
             return faultsOf(dialog);
         } },
        { "BatchAddEffect", [](LayoutFixture& f) {
             AddEffectDialog dialog(f.context.documents, [](const BatchStep&) {});
             return faultsOf(dialog);
         } },
        { "BatchAddChain", [](LayoutFixture& f) {
             AddChainDialog dialog(f.context.documents.settings());
             return faultsOf(dialog);
         } },
        { "BatchAddEdit", [](LayoutFixture&) {
             AddEditDialog dialog([](const BatchStep&) {});
             return faultsOf(dialog);
         } },
        { "CdReader", [](LayoutFixture& f) {
             CdReaderDialog::Host host;
             host.fetch = [](const std::string&, const std::string&, int) { return CddbLookup::Fetched {}; };
             CdReaderDialog dialog(f.context.documents, std::move(host));
             return faultsOf(dialog);
         } },
        { "ChainEditor", [](LayoutFixture& f) {
             ChainEditor dialog(f.document(), f.window->effectDialogContext());
             return faultsOf(dialog);
         } },
        { "Loudness", [](LayoutFixture& f) {
             // The whole sound is measured; when no figures come back, the row reports a single
             // fault instead of opening the dialog.
             std::optional<LoudnessFigures> figures = measureLoudness(f.document(), 0, f.document().length(), -1);
             if (!figures)
                 return QStringList { QStringLiteral("not measured") };
             LoudnessDialog dialog(*figures, QStringLiteral("The whole sound, 0:01.000, both channels"));
             return faultsOf(dialog);
         } },
        { "Recovery", [](LayoutFixture&) {
             // The real dialogs are used here, with no parent; modalFaults measures the recovery
             // window while it is open.
             QtUserDialogs real(nullptr);
             return modalFaults([&real] {
                 real.recoverDocuments({ QStringLiteral("2026-12-14 09:00\tUntitled1\tthe program stopped") });
             });
         } },
    };
    cases.insert(cases.end(), dialogs.begin(), dialogs.end());
    return cases;
}

// googletest calls this to print a row in its messages, so a failure shows the row's name.
void PrintTo(const LayoutCase& row, std::ostream* os)
{
    *os << row.name;
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override { testApplication(); }
};

TEST_P(Layouts, EveryControlShowsWhatItHolds)
{
    // Each row gets a fresh fixture, so nothing one row opens over the main window stays for the
    // next row.
    LayoutFixture fixture;
    const QStringList faults = GetParam().faults(fixture);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

// The generator names each instance after its row, for example
// Table/Layouts.EveryControlShowsWhatItHolds/Mix.
INSTANTIATE_TEST_SUITE_P(
    Table, Layouts, ::testing::ValuesIn(layoutCases()), [](const auto& info) { return info.param.name; });

} // namespace

