// Draws every built-in visual on a test signal into PNG pictures:
// visual_pictures <folder>. Run by make screenshots.
#include "visuals/builtin_visual.h"
#include "visuals/refresh_rules.h"
#include "visuals/test_signal.h"
#include "visuals/visual_window.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // Made before the argument check, since QApplication takes argc and argv.
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: visual_pictures <folder>\n");
        // A usage error exits with 2; a failed write exits with 1.
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const auto frames = testSignal();
    SpectrumFrame spectrum;
    // One spectrum of the two-channel test signal serves every visual.
    const float* bins = spectrum.compute(frames.data(), 2);
    const Ovp::Interface& module = builtinVisualInterface();
    for (int i = 0; i < module.count; ++i) {
        const std::string name = module.entries[i].name;
        VisualWindow window(3);
        window.resize(320, 120);
        window.show();
        QApplication::processEvents();
        window.setVisual(VisualPointer(module.create(name.c_str())), name + " <Ostrevan*>");
        window.setPlayState(PlayState::Playing);
        // Thirty refreshes 1/60 s apart, from 12.3 s to about 12.78 s, so the visual has drawn
        // over several frames before the window is grabbed.
        for (int refresh = 0; refresh < 30; ++refresh)
            window.renderNow(12.3 + refresh / 60.0, frames.data(), bins, Ovp::Running);
        // The visual's name in lower case with spaces made dashes, so "Blowing Inferno" gives
        // "visual-blowing-inferno.png".
        QString file = QString::fromStdString(name).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path = folder.filePath(QStringLiteral("visual-") + file + QStringLiteral(".png"));
        // Stops at the first picture that cannot be saved.
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "visual_pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
