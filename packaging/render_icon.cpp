// Renders the program's scalable icon as PNG pictures of the sizes desktops
// ask the hicolor theme for: render_icon ICON.svg FOLDER SIZE...
// writes FOLDER/SIZExSIZE/apps/ostrevan.png.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icon ICON.svg FOLDER SIZE...\n");
        return 2;
    }
    // Only for the image plug-ins: no display is needed.
    QCoreApplication application(argc, argv);
    const QString icon = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (int index = 3; index < argc; ++index) {
        const int size = QString::fromLatin1(argv[index]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "render_icon: %s is no size\n", argv[index]);
            return 2;
        }
        // Read at the size itself, not scaled from one picture, so that
        // small icons stay sharp.
        QImageReader reader(icon);
        reader.setScaledSize(QSize(size, size));
        QImage picture = reader.read();
        if (picture.isNull()) {
            std::fprintf(stderr, "render_icon: %s: %s\n", argv[1], qPrintable(reader.errorString()));
            return 1;
        }
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(apps) || !picture.save(apps + QStringLiteral("/ostrevan.png"))) {
            std::fprintf(stderr, "render_icon: cannot write into %s\n", qPrintable(apps));
            return 1;
        }
    }
    return 0;
}
