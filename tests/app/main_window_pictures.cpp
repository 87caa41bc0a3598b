// Draws the main window with two sound windows, each menu open, every
// effect's settings page, the compressor's page with its curve, the parametric
// equaliser's page over the spectrum of a sound, the noise-reduction page
// with its envelope over a noisy sound's spectrum, the chain editor, Qt's file
// dialog (in Russian), the batch processor and the CD reader into PNG files:
// main_window_pictures <folder>.
// Runs on the offscreen platform.
#include "app/batch_dialog.h"
#include "app/commands.h"
#include "app/cd_reader_dialog.h"
#include "app/command_icons.h"
#include "app/loudness_dialog.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "app/save_types.h"
#include "app/sound_child.h"
#include "config/config_store.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "effects/expander.h"
#include "effects/loudness.h"
#include "effects/noise_reduction.h"
#include "effects/pages/chain_editor.h"
#include "effects/pages/effect_settings_dialog.h"
#include "effects/parametric_eq.h"
#include "pipeline/train.h"
#include "pipeline/train_progress.h"
#include "tools/loudness_analysis.h"
#include "support/stores.h"
#include "effects/echo.h"
#include "effects/fade.h"
#include "effects/invert.h"
#include "effects/volume.h"
#include "support/test_editor.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTranslator>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

int main(int argc, char** argv)
{
    // Without a folder the program stops with 2 before any window is made; later, 1 means the main
    // picture could not be written or a required effect could not be created.
    if (argc < 2)
        return 2;
    QApplication application(argc, argv);
    // The application's constructor takes the locale from the environment, so numbers are set back
    // to the C locale afterwards and printed values keep a point as decimal mark on any machine.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setWindowIcon(programIcon());
    useIconThemeFallback();
    QTranslator qtTexts;
    // The translator must outlive every picture, so it lives for all of main; its result is not
    // checked, and without the translation Qt's own texts stay untranslated.
    installQtTranslation(qtTexts);
    // Pictures are saved as folder + "/name.png" and the folder is not created here, so it must
    // exist beforehand.
    QString folder = QString::fromLocal8Bit(argv[1]);
    // Pictures never touch the user's settings: the context has a store of its own.

    TestEditorContext context;
    MainWindow window(context);
    window.resize(1000, 640);
    window.show();
    // The first sound lasts 2.0 s at 44100 Hz, 88200 stereo frames; the selection 22050 to 44100
    // runs from 0.5 s to 1 s, so the picture shows a selection inside the wave.
    auto first = std::make_unique<SoundDocument>(
        context.documents, 2.0, 44100, 2, MemoryKind, formatFor("Wave", 2, 44100, nullptr));
    first->selectionStart = 22050;
    first->selectionEnd = 44100;
    window.addSound(std::move(first))->setUntitledName("Untitled1");
    auto second = std::make_unique<SoundDocument>(
        context.documents, 0.5, 22050, 1, MemoryKind, formatFor("Wave", 1, 22050, nullptr));
    window.addSound(std::move(second))->setUntitledName("Untitled2");
    // idle refreshes the commands for the two new windows, and processEvents lets layout and
    // painting finish so the grab shows them as a user would see them.
    window.idle();
    QApplication::processEvents();
    // Only this save ends the run on failure; the later saves do not check their result.
    if (!window.grab().save(folder + "/main-window.png"))
        return 1;

    for (QAction* item : window.menuBar()->actions()) {
        QMenu* menu = item->menu();
        if (!menu)
            continue;
        // Each menu pops up at the window's top left corner and is grabbed once laid out; the file
        // takes the menu's object name, so two menus of one name would write the same file.
        menu->popup(window.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        menu->grab().save(folder + "/menu-" + menu->objectName() + ".png");
        menu->hide();
    }

    // Every effect page at its own size, named after the effect's command,
    // linked to the stereo sound so that rates and channels are known.
    for (const Command& command : commandTable()) {
        // Commands that are no effect are passed over, and so is any effect that fails to be
        // created (a nonzero result) or leaves the train empty.
        if (!command.effectLocation)
            continue;
        // A fresh train per command, on the stereo sound's document, so every page is built on its
        // own.
        TrainEffect train(window.sounds().front()->document());
        if (createFromLocation(command.effectLocation, train, context.documents.clipboard()) || !train.last())
            continue;
        // A reference dynamic_cast throws std::bad_cast when the last transform is no Ofx::Effect,
        // which would end the run.
        auto& effect = dynamic_cast<Ofx::Effect&>(*train.last());
        // Effects without the HasSettings flag have no page to draw.
        if (!(effect.Flags() & Ofx::HasSettings))
            continue;
        EffectSettingsDialog dialog(effect, window.effectDialogContext(), &train, &window);
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(folder + "/effect-page-" + QString::fromLatin1(command.name) + ".png");
    }
    // The settings of Fade in, and a chain of Volume and Invert.
    Ofx::Effect* fade = createEffect(builtinEffectModules(), { fadeInDescriptor.name, builtinEffectModuleName });
    {
        // No train is given, so Fade in's page is drawn without a sound behind it.
        EffectSettingsDialog dialog(*fade, window.effectDialogContext(), nullptr, &window);
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(folder + "/effect-settings.png");
    }
    // The dialog's block has ended, so the page is gone before the effect made by createEffect is
    // released by hand.
    fade->Release();
    // The settings of Echo, linked to the stereo sound so that ping-pong is
    // offered.
    OwnedTransform<Ofx::Effect> madeEcho(
        createEffect(builtinEffectModules(), { echoDescriptor.name, builtinEffectModuleName }));
    // The pointer is taken before the owner is moved into the train; after a successful append the
    // train owns the echo, which stays alive for the dialog inside the train's block.
    Ofx::Effect* echo = madeEcho.get();
    {
        TrainEffect train(window.sounds().front()->document());
        // When append fails, no echo picture is drawn and the run goes on.
        if (train.append(std::move(madeEcho))) {
            EffectSettingsDialog dialog(*echo, window.effectDialogContext(), nullptr, &window);
            dialog.show();
            QApplication::processEvents();
            dialog.grab().save(folder + "/effect-echo.png");
        }
    }
    {
        // The compressor at 2:1 above -20 dB, linked to the stereo sound.
        TrainEffect train(window.sounds().front()->document());
        // Unlike the loop over all effects, a compressor that cannot be made ends the run with 1.
        if (createFromLocation(effectLocation(expanderDescriptor.name, builtinEffectModuleName), train,
                context.documents.clipboard()))
            return 1;
        auto& compressor = dynamic_cast<ExpanderEffect&>(*train.last());
        ExpanderEffect::Settings settings = compressor.settings();
        settings.expand = 0;
        // A multiplier of 0.5 is the 2:1 ratio, and a threshold of 0.1 is -20 dB, since 20 ×
        // log10(0.1) = -20.
        settings.multiplier = 0.5;
        settings.threshold = 0.1;
        settings.attack = 0.025;
        compressor.setSettings(settings);
        EffectSettingsDialog dialog(compressor, window.effectDialogContext(), &train, &window);
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(folder + "/effect-compressor.png");
    }
    {
        // Noise with two tones under three bands, the middle one cutting.
        Frames frames { 2, {} };
        // Fixed seeds give the same noise, and so the same picture, on every run.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (int i = 0; i < 44100; ++i) {
            const double t = i / 44100.0;
            // Each frame is 0.3 of a 440 Hz tone and 0.1 of a 5000 Hz one, peaking at 0.4; noise
            // within ±0.05 keeps every sample under 0.45. The two pushes per frame fill the left
            // and right channels in turn.
            const auto tone = static_cast<float>(
                0.3 * std::sin(2 * std::numbers::pi * 440 * t) + 0.1 * std::sin(2 * std::numbers::pi * 5000 * t));
            frames.samples.push_back(tone + noise(random));
            frames.samples.push_back(tone + noise(random));
        }
        // A sound of no length is made and the 44100 frames, one second, are inserted at 0; the
        // selection is then stretched to the whole length so the page's spectrum covers it all.
        SoundDocument sound(context.documents, 0.0, 44100, 2, MemoryKind, formatFor("Wave", 2, 44100, nullptr));
        sound.insertRegion(memoryStoreOf(frames).get(), 0);
        sound.selectionEnd = sound.length();
        TrainEffect train(sound);
        if (createFromLocation(effectLocation(parametricEqDescriptor.name, builtinEffectModuleName), train,
                context.documents.clipboard()))
            return 1;
        auto& equalizer = dynamic_cast<ParametricEQEffect&>(*train.last());
        equalizer.setBands({ { 6, 120, 80 }, { -24, 440, 60 }, { 9, 6000, 3000 } });
        EffectSettingsDialog dialog(equalizer, window.effectDialogContext(), &train, &window);
        // Made larger than its own size so the curve and the spectrum have room.
        dialog.resize(720, 520);
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(folder + "/parametric-equalizer.png");
    }
    {
        // Hiss under a tone on the left and a chord on the right, the
        // envelope drawn under the hiss.
        Frames frames { 2, {} };
        std::mt19937 random(11);
        std::normal_distribution<float> hiss(0.0f, 0.02f);
        for (int i = 0; i < 44100; ++i) {
            const double t = i / 44100.0;
            // Left holds 0.3 of 660 Hz, right 0.2 of 330 Hz plus 0.15 of 1650 Hz, each sample with
            // its own normal hiss of standard deviation 0.02 from the seeded generator.
            frames.samples.push_back(static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 660 * t)) + hiss(random));
            frames.samples.push_back(static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 330 * t)
                                         + 0.15 * std::sin(2 * std::numbers::pi * 1650 * t))
                + hiss(random));
        }
        SoundDocument sound(context.documents, 0.0, 44100, 2, MemoryKind, formatFor("Wave", 2, 44100, nullptr));
        sound.insertRegion(memoryStoreOf(frames).get(), 0);
        sound.selectionEnd = sound.length();
        TrainEffect train(sound);
        if (createFromLocation(effectLocation(noiseReductionDescriptor.name, builtinEffectModuleName), train,
                context.documents.clipboard()))
            return 1;
        auto& noise = dynamic_cast<NoiseReductionEffect&>(*train.last());
        ShapeRecord envelope = noise.shape();
        // With count at 4 only the first four points are used; they run from 20 to 20000 and fall
        // from -62 to -80.
        envelope.count = 4;
        envelope.points[0] = { 20, -62 };
        envelope.points[1] = { 200, -70 };
        envelope.points[2] = { 4000, -74 };
        envelope.points[3] = { 20000, -80 };
        noise.setShape(envelope);
        NoiseReductionEffect::Settings settings = noise.settings();
        // The print source is set to the envelope and applied before the dialog is made, so the
        // page opens showing the stored envelope.
        settings.printSource = NoiseReductionEffect::Envelope;
        noise.apply(settings, 0.0);
        EffectSettingsDialog dialog(noise, window.effectDialogContext(), &train, &window);
        dialog.resize(720, 640);
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(folder + "/noise-reduction.png");
    }
    {
        ChainEditor chain(window.sounds().front()->document(), window.effectDialogContext(), &window);
        chain.resize(640, 420);
        chain.show();
        // Effects are added after the editor is shown; processEvents then lets the list take them
        // in before the grab.
        chain.addEffect(QString::fromStdString(effectLocation(volumeDescriptor.name, builtinEffectModuleName)));
        chain.addEffect(QString::fromStdString(effectLocation(invertDescriptor.name, builtinEffectModuleName)));
        QApplication::processEvents();
        chain.grab().save(folder + "/chain-editor.png");
    }
    {
        QFileDialog files(&window, QStringLiteral("Открыть"), folder);
        // The non-native dialog is drawn by Qt itself, so the grab captures it and the installed
        // translation shows in its buttons and labels.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.resize(640, 420);
        files.show();
        QApplication::processEvents();
        files.grab().save(folder + "/file-dialog.png");
    }
    {
        // A default Host gives the batch dialog no callbacks of its own.
        BatchDialog batch(context.documents, BatchDialog::Host {}, &window);
        batch.show();
        QApplication::processEvents();
        batch.grab().save(folder + "/batch.png");
    }
    {
        // No drive is asked: the lookup answers nothing.
        CdReaderDialog::Host host;
        // The fetch answers an empty result for any arguments, so no lookup leaves the process.
        host.fetch = [](const std::string&, const std::string&, int) { return CddbLookup::Fetched {}; };
        CdReaderDialog reader(context.documents, std::move(host), &window);
        reader.show();
        QApplication::processEvents();
        reader.grab().save(folder + "/cd-reader.png");
    }
    {
        // Loudness to -16 LUFS, scanned over the stereo sound, and the
        // loudness tool's figures of the same sound.
        SoundDocument& sound = window.sounds().front()->document();
        // The train spans the whole sound, 0 to its length, so the scan measures all of it.
        TrainEffect train(sound, 0, sound.length());
        auto made = makeTransform<LoudnessEffect>();
        LoudnessEffect& loudness = *made;
        if (train.append(std::move(made))) {
            loudness.setSettings({ -16, -1 });
            // Scanning before the dialog is made lets the page open on the measured figures.
            loudness.scan(*new TrainProgress);
            EffectSettingsDialog dialog(loudness, window.effectDialogContext(), nullptr, &window);
            dialog.show();
            QApplication::processEvents();
            dialog.grab().save(folder + "/effect-loudness.png");
        }
        // When measureLoudness gives no figures, the loudness picture is skipped without failing
        // the run.
        if (std::optional<LoudnessFigures> figures = measureLoudness(sound, 0, sound.length(), -1)) {
            LoudnessDialog figuresDialog(*figures, QStringLiteral("The whole sound, 0:02.000, both channels"), &window);
            figuresDialog.show();
            QApplication::processEvents();
            figuresDialog.grab().save(folder + "/loudness.png");
        }
    }
    // The run ends with 0 whatever the saves after the main picture gave.
    window.close();
    return 0;
}
