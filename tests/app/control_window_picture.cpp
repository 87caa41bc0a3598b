// Draws the main window with the control window docked below the sounds,
// its visual windows running while a chord plays through a fake card, and
// the control properties: control_window_picture <folder>. Runs on the offscreen platform.
#include "app/control_properties_dialog.h"
#include "app/control_window.h"
#include "app/device_transport.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "app/sound_child.h"
#include "config/config_store.h"
#include "document/sound_document.h"
#include "support/fake_backend.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "visuals/visual_panel.h"
#include "support/test_editor.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTranslator>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

// Five seconds of a stereo chord at 44.1 kHz, louder on the left.
std::unique_ptr<SoundDocument> chord(DocumentContext& documents)
{
    // Samples are interleaved left, right. The left channel peaks at most at 0.5 + 0.3 = 0.8 and
    // the right is half of it.
    constexpr int rate = 44100;
    Frames samples { 2, {} };
    for (int i = 0; i < rate * 5; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double a = std::sin(2 * std::numbers::pi * 220 * t), b = std::sin(2 * std::numbers::pi * 1320 * t);
        samples.samples.push_back(static_cast<float>(0.5 * a + 0.3 * b));
        samples.samples.push_back(static_cast<float>(0.25 * a + 0.15 * b));
    }
    // The document is created empty. The chord is inserted as a memory store at frame 0.
    auto document = std::make_unique<SoundDocument>(documents, 0.0, rate, 2, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(samples);
    document->insertRegion(store.get(), 0);
    return document;
}

} // namespace

int main(int argc, char** argv)
{
    // The output folder is required; without it the program exits with 2 before any window is
    // made.
    if (argc < 2)
        return 2;
    QApplication application(argc, argv);
    // Numeric formatting is reset to "C" after the application object is created, because
    // QApplication takes the locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    QTranslator qtTexts;
    installQtTranslation(qtTexts);
    const QString folder = QString::fromLocal8Bit(argv[1]);

    FakeBackend card;
    DeviceTransport devices(card, [](const std::string&) {});
    TestEditorContext context;
    context.setTransport(&devices);
    {
        MainWindow window(context);
        window.setDevices(&devices);
        window.resize(1000, 720);
        window.show();
        SoundChild* sound = window.addSound(chord(context.documents));
        sound->setUntitledName("Untitled1");
        // The whole chord is selected so that the green play command plays all of it.
        sound->setSelection(0, sound->document().length());
        window.idle();
        window.action("PlayActionGreen")->trigger();
        // Half a second heard, the visual windows refreshed on the way.
        for (int step = 0; step < 50; ++step) {
            // 50 steps × 441 frames = 22050 frames, half a second at 44.1 kHz. After each step
            // events are processed for about 20 ms so the visual windows can repaint.
            card.advance(441);
            devices.outputDevice().waitTicks(2);
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 20)
                QApplication::processEvents();
        }
        // A final tick updates the control window's display before the grab.
        window.controlWindow()->tick();
        const bool saved = window.grab().save(folder + "/main-window-control.png");
        devices.stopPlayback();
        for (SoundChild* open : window.sounds())
            open->document().modified = false;
        window.close();
        if (!saved)
            return 1;
    }
    {
        ControlPropertiesDialog properties(ControlSettings {}, devices, { QStringLiteral("VU Meter") });
        properties.show();
        QApplication::processEvents();
        if (!properties.grab().save(folder + "/control-properties.png"))
            return 1;
    }
    // The transport is detached from the context before the context and devices go out of scope.
    context.setTransport(nullptr);
    return 0;
}
