// Hands file names to a running editor the way a second start does:
// handover_probe <socket> <name>... ; exit status 0 when they were taken.
#include "app/single_instance.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3)
        return 2;
    QStringList names;
    for (int i = 2; i < argc; ++i)
        names << QString::fromLocal8Bit(argv[i]);
    return handOverFiles(names, QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
