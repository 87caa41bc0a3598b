// Draws a stereo sound with a selection, cues and axes in a sound window on
// Qt's offscreen platform and saves the window as a PNG, for people to look
// at (make screenshots), then the same window in the spectral view beside
// it (output-spectral.png). Usage: soundwindow_screenshot output.png
#include "audiofile/test_support.h"
#include "controls/messages.h"
#include "soundwindow/sound_window.h"
#include "soundwindow/wave_options.h"
#include "support/temporary_store_folder.h"
#include "support/test_editor.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTest>

#include <cstdio>

// Exits with 2 on wrong usage and 1 if the window never shows, a scan or the spectrogram does not
// finish within 30 s, or an image cannot be saved.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.png\n", argv[0]);
        return 2;
    }
    // Must run before QApplication is built; a platform already set in the environment is kept,
    // and offscreen is used only when none is.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    useCNumbers();

    // Holds the folder for the rest of main, so the generated file stays until the program ends.
    TemporaryStoreFolder folder;
    std::string path = folder.path() + "/demo.wav";
    // sox synthesises a 6-second 16-bit stereo file at 44100 Hz to display.
    runText("sox -R -n -r 44100 -c 2 -b 16 '" + path
        + "' synth 6 sine 110-880 pinknoise vol 0.6 tremolo 1.5 80 fade 0.2 0 0.8");

    TestEditorContext context;
    context.waveOptions.amplitudeGrid = AmplitudeGrid::Unit;
    QMainWindow host;
    host.setWindowTitle(QStringLiteral("Ostrevan"));
    auto* area = new QMdiArea(&host);
    host.setCentralWidget(area);
    host.resize(1000, 520);
    auto* view = new SoundWindow(context,
        std::make_unique<SoundDocument>(context.documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {}));
    QMdiSubWindow* window = area->addSubWindow(view);
    window->setWindowTitle(QStringLiteral("demo.wav"));
    QObject::connect(view, &WaveDisplay::statusChanged, host.statusBar(),
        [&host](const QString& text) { host.statusBar()->showMessage(text); });
    host.show();
    window->showMaximized();
    if (!QTest::qWaitForWindowExposed(&host))
        return 1;

    // Positions in seconds, names as shown on the cues.
    const std::pair<double, const char*> cues[] = { { 0.75, "Intro" }, { 2.4, "Verse" }, { 4.1, "Chorus" } };
    for (auto [seconds, name] : cues) {
        Oap::CuePoint cue;
        cue.position = seconds;
        cue.name = name;
        view->document().cues.Add(&cue);
    }
    // In frames at 44100 Hz: 22050 is 0.5 s and 242550 is 5.5 s.
    view->setView(22050, 242550);
    // Selection from frame 88200 to 154350, which is 2.0 to 3.5 s.
    view->setSelection(88200, 154350);
    view->waveBox->setPlayCursor(200000);
    QApplication::processEvents();
    view->waveBox->repaint();
    view->overviewBox->repaint();
    // The images are only complete once both boxes have finished scanning, so the grab waits for
    // that.
    if (!QTest::qWaitFor([&] { return view->waveBox->scanComplete() && view->overviewBox->scanComplete(); }, 30000))
        return 1;
    QApplication::processEvents();
    // Grabs the whole main window, status bar included.
    if (!host.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);

    // The same window in the spectral view, beside the first picture.
    view->waveBox->setSpectral(true);
    view->waveBox->repaint();
    // The spectrogram is computed separately and must be complete before the second grab.
    if (!QTest::qWaitFor([&] { return view->waveBox->spectrogram()->complete(); }, 30000))
        return 1;
    QApplication::processEvents();
    QString spectral = QString::fromLocal8Bit(argv[1]);
    // Every ".png" in the path is replaced, not only the final one.
    spectral.replace(QStringLiteral(".png"), QStringLiteral("-spectral.png"));
    if (!host.grab().save(spectral)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(spectral));
        return 1;
    }
    std::printf("%s\n", qPrintable(spectral));
    return 0;
}
