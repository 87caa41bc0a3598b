// ostrevan-cli effects: the effect table, by location.
#include "commands.h"
#include "terminal.h"

#include "config/chains.h"
#include "effects/effect_manager.h"

#include <cstdio>

int effectsCommand(int argc, char**)
{
    if (argc != 0) {
        printError("effects takes no arguments");
        return exitUsage;
    }
    for (const EffectModule& module : effectModules()) {
        for (int i = 0; i < module.table->count; ++i) {
            const Ofx::EffectEntry& entry = module.table->entries[i];
            Ofx::Effect* effect = module.table->create(entry.name);
            std::printf("%s\t%s\n", effectLocation(entry.name, module.name).c_str(),
                        effect ? "available" : "not available");
            if (effect)
                effect->Release();
        }
    }
    return exitSuccess;
}
