// ostrevan-cli formats [TYPE]: the file types with their modules, or one
// type's formats.
#include "commands.h"
#include "stored_options.h"
#include "terminal.h"

#include "audiofile/plugin_loader.h"
#include "base/referencer.h"
#include "config/chains.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"

#include <cstdio>
#include <cstring>

int formatsCommand(EngineContext& engine, int argc, char** argv)
{
    const std::vector<AudioModule>& modules = engine.plugins().audio.modules();
    if (argc == 0) {
        // In the order files are probed; a disabled module's types are still listed.
        for (const AudioModule& module : modules)
            for (int i = 0; i < module.table->typeCount; ++i) {
                const Oap::TypeEntry& type = module.table->types[i];
                std::printf("%s\t%s\t%s%s\t%s%s\n", type.name, type.extensions, type.flags & Oap::CanRead ? "read" : "",
                            type.flags & Oap::CanWrite ? (type.flags & Oap::CanRead ? " write" : "write") : "",
                            module.name.c_str(), module.enabled ? "" : " (disabled)");
            }
        return exitSuccess;
    }
    if (argc > 1) {
        printError("formats takes at most one type name");
        return exitUsage;
    }
    // "Name <Module>" names a plug-in module's type; a bare name is the first
    // module's that has it. Only an exact type name: create would probe a
    // text that looks like a path.
    EffectLocation wanted = splitEffectLocation(argv[0]);
    std::string typeName = wanted.module.empty() ? std::string(argv[0]) : wanted.displayName;
    const AudioModule* owner = nullptr;
    for (const AudioModule& module : modules) {
        if (owner || (!wanted.module.empty() && module.name != wanted.module))
            continue;
        for (int i = 0; i < module.table->typeCount; ++i)
            if (typeName == module.table->types[i].name)
                owner = &module;
    }
    followStoredStartupOptions(engine);
    Referencer<Oap::AudioFile> file(
        owner ? guardPlugin(owner->name, [&] { return createAudioFile(*owner, typeName.c_str()); }) : nullptr);
    if (!file) {
        printError(std::string("no such file type: ") + argv[0]);
        return exitUsage;
    }
    Referencer<Oap::FormatList> formats(guardPlugin(owner->name, [&] { return file->Formats(); }));
    for (int i = 0; formats && i < formats->count; ++i)
        std::printf("%d: %s\n", i, formats->Get(i)->Description());
    return exitSuccess;
}
