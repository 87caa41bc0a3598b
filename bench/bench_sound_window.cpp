// How long a one-hour stereo WAVE takes from opening to a fully drawn wave
// box and overview, beside sox reading the same file once (what an editor
// that scans every frame must at least do), and what a play-cursor move
// costs once the peaks are there. "sox_ratio" is our time over sox's;
// "rescans" counts peak scans started by cursor moves (it should be 0).
// ExactPeaksOfAnHour times the first picture and the exact one (every
// column from the peak summaries) from a cold page cache, beside `cat` of
// the same file cold; CutRedraw what a cut and its redraw cost after that.
#include "controls/messages.h"
#include "soundwindow/sound_window.h"
#include "support/test_editor.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <string>

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QApplication* created = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        useCNumbers();
        return made;
    }();
    return *created;
}

const std::string& hourFile()
{
    static std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "ostrevan-bench-hour").string();
        std::filesystem::create_directories(folder);
        std::string file = folder + "/hour.wav";
        if (!std::filesystem::exists(file))
            std::system(("sox -R -n -r 44100 -c 2 -b 16 '" + file + "' synth 3600 sine 440 pinknoise vol 0.5").c_str());
        return file;
    }();
    return path;
}

double secondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<SoundWindow> openAndDraw(EditorContext& context, const std::string& path)
{
    auto view = std::make_unique<SoundWindow>(context,
        std::make_unique<SoundDocument>(context.documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {}));
    view->resize(1000, 520);
    view->show();
    QApplication::processEvents();
    view->waveBox->repaint();
    view->overviewBox->repaint();
    if (!QTest::qWaitFor([&] { return view->waveBox->scanComplete() && view->overviewBox->scanComplete(); }, 600000))
        std::fprintf(stderr, "the scans did not finish in ten minutes\n");
    QApplication::processEvents();
    view->waveBox->repaint();
    view->overviewBox->repaint();
    return view;
}

void OpenHourToDrawn(benchmark::State& state)
{
    application();
    const std::string& path = hourFile();
    TestEditorContext context;
    double ours = 0, closing = 0;
    for (auto _ : state) {
        std::unique_ptr<SoundWindow> view;
        ours += secondsOf([&] { view = openAndDraw(context, path); });
        closing += secondsOf([&] { view.reset(); });
    }
    state.counters["open_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["close_ms"] = closing * 1000 / static_cast<double>(state.iterations());
    double sox = secondsOf([&] { std::system(("sox '" + path + "' -n stat 2>/dev/null").c_str()); });
    state.counters["sox_ratio"] = ours / static_cast<double>(state.iterations()) / sox;
    state.counters["sox_seconds"] = sox;
}
BENCHMARK(OpenHourToDrawn)->Unit(benchmark::kMillisecond)->Iterations(3);

// Drops the file's pages from the page cache, so the next read is cold.
void evict(const std::string& path)
{
    int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return;
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
}

void waitExact(SoundWindow& view)
{
    view.waveBox->boxer().waitIdle();
    view.overviewBox->boxer().waitIdle();
    QApplication::processEvents();
}

void ExactPeaksOfAnHour(benchmark::State& state)
{
    application();
    const std::string& path = hourFile();
    TestEditorContext context;
    double first = 0, exact = 0, cat = 0;
    for (auto _ : state) {
        evict(path);
        cat += secondsOf([&] { std::system(("cat '" + path + "' >/dev/null").c_str()); });
        evict(path);
        std::unique_ptr<SoundWindow> view;
        const double picture = secondsOf([&] { view = openAndDraw(context, path); });
        first += picture;
        exact += picture + secondsOf([&] { waitExact(*view); });
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_picture_s"] = first / runs;
    state.counters["exact_s"] = exact / runs;
    state.counters["cat_cold_s"] = cat / runs;
    state.counters["exact_over_cat"] = exact / cat;
}
BENCHMARK(ExactPeaksOfAnHour)->Unit(benchmark::kMillisecond)->Iterations(3);

void CutRedraw(benchmark::State& state)
{
    application();
    TestEditorContext context;
    auto view = openAndDraw(context, hourFile());
    waitExact(*view);
    SoundDocument& document = view->document();
    int64_t at = document.length() / 3;
    for (auto _ : state) {
        document.selectionStart = at;
        document.selectionEnd = at + 44100;
        document.deleteSelection(false);
        view->waveBox->repaint();
        view->overviewBox->repaint();
        waitExact(*view);
        at += 7919;
    }
}
BENCHMARK(CutRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);

void PlayCursorMove(benchmark::State& state)
{
    application();
    TestEditorContext context;
    auto view = openAndDraw(context, hourFile());
    int scans = view->waveBox->scansRequested();
    int64_t frame = 0, step = view->view().length() / 5000;
    for (auto _ : state) {
        view->waveBox->setPlayCursor(frame);
        view->waveBox->repaint();
        frame += step;
    }
    state.counters["rescans"] = view->waveBox->scansRequested() - scans;
}
BENCHMARK(PlayCursorMove)->Unit(benchmark::kMicrosecond);

// The spectral view of the hour: its first whole picture (one window per
// column) after the view is switched on, and after zooming in to ten
// seconds in the middle; beside sox drawing its spectrogram of the same
// file at the same width ("sox_ratio" is ours over sox's, first picture).
bool spectrumDrawn(SoundWindow& view)
{
    const BoxSpectrogramScan* scan = view.waveBox->spectrogram();
    return scan && scan->currentRequest().columns == view.waveBox->width()
        && scan->finished(view.waveBox->width() - 1);
}

void SpectralViewOfAnHour(benchmark::State& state)
{
    application();
    const std::string& path = hourFile();
    TestEditorContext context;
    auto view = openAndDraw(context, path);
    double first = 0, zoomed = 0;
    for (auto _ : state) {
        view->setView(0, view->document().length());
        first += secondsOf([&] {
            view->waveBox->setSpectral(true);
            view->waveBox->repaint();
            QTest::qWaitFor([&] { return spectrumDrawn(*view); }, 60000);
        });
        const int64_t middle = view->document().length() / 2;
        zoomed += secondsOf([&] {
            view->setView(middle, middle + 10 * 44100);
            view->waveBox->repaint();
            QTest::qWaitFor([&] { return spectrumDrawn(*view); }, 60000);
        });
        view->waveBox->setSpectral(false);
    }
    const double runs = static_cast<double>(state.iterations());
    const double sox = secondsOf([&] {
        std::system(("sox '" + path + "' -n spectrogram -x " + std::to_string(view->waveBox->width())
            + " -y 257 -o /dev/null 2>/dev/null").c_str());
    });
    state.counters["first_picture_ms"] = first * 1000 / runs;
    state.counters["zoomed_ms"] = zoomed * 1000 / runs;
    state.counters["sox_seconds"] = sox;
    state.counters["sox_ratio"] = first / runs / sox;
}
BENCHMARK(SpectralViewOfAnHour)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
