#pragma once

#include "base/errors.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Loads plug-in modules of one kind: every regular "*.pig" file of a
// folder, taken sorted by name, each opened by its absolute path with all
// its symbols bound at once and kept to itself. A file that cannot be
// loaded, has no entry point, throws from it, reports a major version other
// than 1 or takes a name already taken is skipped with one line on the log;
// so is a module, or its folder or the root above it, that belongs to
// another user than root or the program's, or that others can write.

// One loaded library; closing it is the last thing that happens to a module,
// after every object it made has been released.
class PluginLibrary {
public:
    explicit PluginLibrary(void* handle)
        : handle_(handle)
    {
    }
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    void* symbol(const char* name) const;

private:
    void* handle_;
};

struct LoadedModule {
    std::string name; // the file name less ".pig"
    std::string path; // absolute
    const void* table = nullptr; // the interface record; its first field is the version
    std::unique_ptr<PluginLibrary> library;
};

// Folder names of the three kinds, below the plug-in root.
namespace PluginFolder {
constexpr const char* file = "File";
constexpr const char* effect = "Effect";
constexpr const char* visual = "Visual";
} // namespace PluginFolder

// Where the kinds' folders are: $OSTREVAN_PLUGIN_ROOT when set (tests) and
// absolute (a relative one loads nothing), else <prefix>/lib/ostrevan for a
// program installed in <prefix>/bin, else the program's own folder. Always
// absolute or empty; never the current folder.
std::string pluginRoot();

using PluginLog = std::function<void(const std::string& line)>;
// One line to stderr.
void logToStderr(const std::string& line);

// Loads folder's modules whose entry point is entryName; names in taken
// (the built-in module's) and names loaded before are refused.
std::vector<LoadedModule> loadPluginFolder(const std::string& folder, const char* entryName,
    const std::vector<std::string>& taken, const PluginLog& log = logToStderr);

// The text of what a plug-in threw: its what(), or a general one.
std::string thrownText(std::exception_ptr thrown);

// The module's icon: "<module>.png" beside its library when that is a
// regular file, else empty (also for the built-in modules' empty path).
std::string moduleIconPath(const std::string& libraryPath);

// What a plug-in threw, raised again by the host as its own error; what()
// is the module's name and the plug-in's text.
class PluginFault : public Oerr::Exception {
public:
    explicit PluginFault(std::string text)
        : Oerr::Exception(Oerr::Undefined)
        , text_(std::move(text))
    {
    }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Calls call; what a plug-in throws there comes out as a PluginFault naming
// the module. The host's own errors and running out of memory pass as they are.
template <typename Call> auto guardPlugin(const std::string& module, Call&& call) -> decltype(call())
{
    try {
        return call();
    } catch (const Oerr::Exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        throw PluginFault(module + ": " + thrownText(std::current_exception()));
    }
}

// Calls a plug-in's function; whatever it throws is caught and its text,
// after the module's name, goes to report, and the result is fallback.
template <typename Result, typename Call>
Result callPlugin(const std::string& module, const PluginLog& report, Result fallback, Call&& call)
{
    try {
        return call();
    } catch (...) {
        if (report)
            report(module + ": " + thrownText(std::current_exception()));
        return fallback;
    }
}
