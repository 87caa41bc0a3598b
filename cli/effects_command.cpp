// ostrevan-cli effects: the effect table, by location; with --settings
// LOCATION, the fields of that effect's settings record.
#include "commands.h"
#include "terminal.h"

#include "config/chains.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "effects/settings_fields.h"

#include <cstdio>
#include <string>

namespace {

// One line a field: NAME TYPE DEFAULT.
int printSettings(const std::string& typed)
{
    std::string location = typed;
    if (location.find('<') == std::string::npos)
        location = effectLocation(location, builtinEffectModuleName);
    EffectLocation where = splitEffectLocation(location);
    const SettingsFields* record
        = where.module == builtinEffectModuleName ? builtinSettingsFields(where.displayName) : nullptr;
    if (!record) {
        printError(location + " has no named settings");
        return exitUsage;
    }
    for (const SettingsField& field : record->fields)
        std::printf("%s %s %s\n", field.name, typeName(field.type), field.defaultText);
    return exitSuccess;
}

} // namespace

int effectsCommand(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[0]) == "--settings")
        return printSettings(argv[1]);
    if (argc != 0) {
        printError("effects takes no arguments, or --settings LOCATION");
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
