// ostrevan-cli formats [TYPE]: the file types, or one type's formats.
#include "commands.h"
#include "stored_options.h"
#include "terminal.h"

#include "audiofile/audio_register.h"
#include "base/referencer.h"

#include <cstdio>
#include <cstring>

int formatsCommand(int argc, char** argv)
{
    const Oap::Interface& table = builtinInterface();
    if (argc == 0) {
        for (int i = 0; i < table.typeCount; ++i) {
            const Oap::TypeEntry& type = table.types[i];
            std::printf("%s\t%s\t%s%s\n", type.name, type.extensions, type.flags & Oap::CanRead ? "read" : "",
                        type.flags & Oap::CanWrite ? (type.flags & Oap::CanRead ? " write" : "write") : "");
        }
        return exitSuccess;
    }
    if (argc > 1) {
        printError("formats takes at most one type name");
        return exitUsage;
    }
    // Only an exact type name: create would probe a text that looks like a path.
    bool known = false;
    for (int i = 0; i < table.typeCount; ++i)
        known = known || std::strcmp(table.types[i].name, argv[0]) == 0;
    Referencer<Oap::AudioFile> file(known ? table.create(argv[0]) : nullptr);
    if (!file) {
        printError(std::string("no such file type: ") + argv[0]);
        return exitUsage;
    }
    followStoredStartupOptions();
    Referencer<Oap::FormatList> formats(file->Formats());
    for (int i = 0; formats && i < formats->count; ++i)
        std::printf("%d: %s\n", i, formats->Get(i)->Description());
    return exitSuccess;
}
