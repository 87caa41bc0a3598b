// ostrevan-cli --complete WHAT: the words the shell's completion offers, one
// a line, taken from the program so that they never fall behind it.
#include "commands.h"
#include "terminal.h"

#include "audiofile/audio_register.h"
#include "config/chains.h"
#include "effects/builtin_effects.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The options a usage text names ("--effect", "--set"...), in their order.
std::vector<std::string> optionsOf(const std::string& usage)
{
    // Each "--" starts a candidate that runs over lowercase letters and hyphens, so "--raw-rate"
    // stays whole while "--Type" or a bare "-- " yields just "--", which the size test drops. The
    // set keeps the first occurrence only: "[--type NAME] ... [--type X]" gives one "--type".
    std::vector<std::string> options;
    std::set<std::string> seen;
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at)) {
        size_t end = at + 2;
        while (end < usage.size() && (std::islower(static_cast<unsigned char>(usage[end])) || usage[end] == '-'))
            ++end;
        std::string option = usage.substr(at, end - at);
        if (option.size() > 2 && seen.insert(option).second)
            options.push_back(option);
        // Resuming at the candidate's end always moves past the "--" just found, so the search
        // cannot stall on it.
        at = end;
    }
    return options;
}

// A built-in item by its bare name, as users type it; a plug-in's with its module.
std::string typedName(const char* name, const std::string& module, const char* builtinModule)
{
    // Built-in items are compared by module name and printed bare; any other module's item gets
    // the "Name <Module>" form from effectLocation.
    return module == builtinModule ? std::string(name) : effectLocation(name, module);
}

} // namespace

int completionCommand(EngineContext& engine, const std::vector<CommandUsage>& commands, int argc, char** argv)
{
    // With no argument, what is empty and matches no branch, so it ends in the usage error.
    const std::string what = argc > 0 ? argv[0] : "";
    if (what == "commands" && argc == 1) {
        for (const CommandUsage& command : commands)
            std::printf("%s\n", command.name);
        return exitSuccess;
    }
    // An unknown command name prints nothing and still succeeds; a known one always ends its list
    // with --help.
    if (what == "options" && argc == 2) {
        for (const CommandUsage& command : commands)
            if (std::string(argv[1]) == command.name) {
                for (const std::string& option : optionsOf(command.usage))
                    std::printf("%s\n", option.c_str());
                std::printf("--help\n");
                return exitSuccess;
            }
        return exitSuccess;
    }
    // Every entry of every effect module is offered, with no check that the module is enabled.
    if (what == "effects" && argc == 1) {
        for (const EffectModule& module : engine.plugins().effects.modules())
            for (int i = 0; i < module.table->count; ++i)
                std::printf(
                    "%s\n", typedName(module.table->entries[i].name, module.name, builtinEffectModuleName).c_str());
        return exitSuccess;
    }
    // Only enabled modules' writable types are offered; the set stops a name that two modules both
    // produce from printing twice.
    if (what == "types" && argc == 1) {
        std::set<std::string> listed;
        for (const AudioModule& module : engine.plugins().audio.modules())
            for (int i = 0; module.enabled && i < module.table->typeCount; ++i) {
                const Oap::TypeEntry& type = module.table->types[i];
                std::string name = typedName(type.name, module.name, builtinModuleName);
                if ((type.flags & Oap::CanWrite) && listed.insert(name).second)
                    std::printf("%s\n", name.c_str());
            }
        return exitSuccess;
    }
    // Reached for any other word, or the right word with the wrong argument count.
    printError("--complete takes commands, options COMMAND, effects or types");
    return exitUsage;
}
