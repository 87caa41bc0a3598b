// ostrevan-cli effects: the effect table, by location; with --settings
// LOCATION, the fields of that effect's settings record.
#include "commands.h"
#include "terminal.h"

#include "config/chains.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"
#include "effects/settings_fields.h"

#include <cstdio>
#include <string>

namespace {

// One line a field: NAME TYPE DEFAULT.
int printSettings(const std::string& typed)
{
    // A name without '<' is taken as a built-in effect and turned into its full location; only
    // built-in effects have settings records, so any other module's location is refused.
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
    // Each field prints its name, its type name and its default text, separated by spaces.
    for (const SettingsField& field : record->fields)
        std::printf("%s %s %s\n", field.name, typeName(field.type), field.defaultText);
    return exitSuccess;
}

} // namespace

int effectsCommand(EngineContext& engine, int argc, char** argv)
{
    // --settings is recognised only as the first of exactly two arguments.
    if (argc == 2 && std::string(argv[0]) == "--settings")
        return printSettings(argv[1]);
    if (argc != 0) {
        printError("effects takes no arguments, or --settings LOCATION");
        return exitUsage;
    }
    for (const EffectModule& module : engine.plugins().effects.modules()) {
        for (int i = 0; i < module.table->count; ++i) {
            const Ofx::EffectEntry& entry = module.table->entries[i];
            std::string location = effectLocation(entry.name, module.name);
            // A module that throws here has its text shown; the list goes on.
            bool available = false;
            try {
                // An instance is made for each entry only to test that creation works, and it is
                // released at once.
                Ofx::Effect* effect = createEffect(engine.plugins().effects.modules(), splitEffectLocation(location));
                available = effect != nullptr;
                if (effect)
                    effect->Release();
            } catch (const std::exception& error) {
                printError(error.what());
            }
            // An entry whose module threw is printed as "not available" after its error text, one
            // tab-separated line per entry.
            std::printf("%s\t%s\n", location.c_str(), available ? "available" : "not available");
        }
    }
    return exitSuccess;
}
