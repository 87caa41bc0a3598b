/*
 * Finds and loads plug-in libraries. pluginRoot picks the root folder. loadPluginFolder lists a
 * folder's .pig files with pluginFiles and checks the folder, its parent and each file with
 * distrust. It then opens each file with dlopen, calls its entry point, and keeps the modules
 * whose table reports an accepted version and whose name is new. Each LoadedModule owns a
 * PluginLibrary whose destructor closes the handle, so a library dropped during the checks is
 * closed again at once.
 */
#include "audiofile/plugin_loader.h"

#include "ostrevan/module.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view pluginExtension = ".pig";

// The regular files of folder ending in ".pig" (not the bare ".pig"), by name.
std::vector<fs::path> pluginFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // An error while listing ends the scan quietly, with the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // At least one character must come before the extension, so a file named just ".pig" is
        // left out.
        if (name.size() <= pluginExtension.size() || !name.ends_with(pluginExtension))
            continue;
        std::error_code kindError;
        // The entry's status follows symbolic links, so a link to a regular file counts.
        if (it->is_regular_file(kindError))
            files.push_back(it->path());
    }
    // Sorted so that modules load in the same order whatever order the directory listing gives.
    std::sort(files.begin(), files.end(),
        [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

// Why a module or a folder of modules may not be loaded from, or empty: a
// file another user could change would run their code as ours, so it must
// be ours or root's and not writable by others.
std::string distrust(const std::string& path)
{
    struct stat about;
    // stat follows links, so the file a link points to is the one judged.
    if (::stat(path.c_str(), &about) != 0)
        return "it cannot be examined";
    // Only the effective user's files and root's are accepted.
    if (about.st_uid != ::geteuid() && about.st_uid != 0)
        return path + " belongs to another user";
    if (about.st_mode & S_IWOTH)
        return path + " is writable by others";
    return {};
}

std::string programFolder()
{
    std::error_code error;
    // /proc/self/exe links to the running program on Linux; if it cannot be read, the folder is
    // empty and no plug-ins load.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

} // namespace

PluginLibrary::~PluginLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void* PluginLibrary::symbol(const char* name) const
{
    return ::dlsym(handle_, name);
}

void logToStderr(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string thrownText(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "the plug-in failed with an unknown error";
    }
}

std::string pluginRoot()
{
    const char* given = std::getenv("OSTREVAN_PLUGIN_ROOT");
    if (given && *given) {
        // A relative root would load whatever lies where the program was started.
        if (!fs::path(given).is_absolute()) {
            logToStderr("OSTREVAN_PLUGIN_ROOT is not an absolute path; no plug-ins are loaded");
            return {};
        }
        // Normalised: "/opt/x/../plug" becomes "/opt/plug".
        return fs::path(given).lexically_normal().string();
    }
    fs::path folder = programFolder();
    if (folder.empty())
        return {};
    // For example, a program in /usr/bin gets /usr/lib/ostrevan when that folder exists.
    if (folder.filename() == "bin") {
        fs::path installed = folder.parent_path() / "lib" / "ostrevan";
        std::error_code error;
        if (fs::is_directory(installed, error))
            return installed.string();
    }
    return folder.string();
}

std::vector<LoadedModule> loadPluginFolder(
    const std::string& folder, const char* entryName, const std::vector<std::string>& taken, const PluginLog& log)
{
    std::vector<LoadedModule> modules;
    // A relative folder would load from wherever the program was started.
    if (folder.empty() || !fs::path(folder).is_absolute())
        return modules;
    std::vector<fs::path> files = pluginFiles(folder);
    if (files.empty())
        return modules;
    // Both the folder and its parent are checked, since whoever can write the parent can replace
    // the folder.
    for (const fs::path& holder : { fs::path(folder), fs::path(folder).parent_path() })
        if (std::string why = distrust(holder.string()); !why.empty()) {
            log("plug-ins of " + folder + " skipped: " + why);
            return modules;
        }
    // The list grows as modules load, so a later module with a loaded name is refused too.
    std::vector<std::string> names = taken;
    for (const fs::path& file : files) {
        std::string path = file.string();
        std::string name = file.filename().string();
        // Drops ".pig": "echo.pig" gives "echo".
        name.resize(name.size() - pluginExtension.size());
        auto skip = [&](const std::string& why) { log("plug-in " + path + " skipped: " + why); };
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            skip("the name " + name + " is taken");
            continue;
        }
        if (std::string why = distrust(path); !why.empty()) {
            skip(why);
            continue;
        }
        // RTLD_NOW binds every symbol at load, so an unresolved one fails here; RTLD_LOCAL keeps
        // this library's symbols away from later ones.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            skip(why ? why : "it cannot be loaded");
            continue;
        }
        // Owned from here on: each skip below drops it, which closes the library.
        auto library = std::make_unique<PluginLibrary>(handle);
        using Entry = const void* (*)();
        auto entry = reinterpret_cast<Entry>(library->symbol(entryName));
        if (!entry) {
            skip(std::string("no entry point ") + entryName);
            continue;
        }
        const void* table = nullptr;
        try {
            // The entry point runs plug-in code, so anything it throws is caught and logged, and
            // the module is skipped.
            table = entry();
        } catch (...) {
            skip(thrownText(std::current_exception()));
            continue;
        }
        if (!table) {
            skip("no interface");
            continue;
        }
        // The table's first field is a float version.
        float version = *static_cast<const float*>(table);
        if (!Obase::versionAccepted(version)) {
            char text[32];
            char* end = std::to_chars(text, text + sizeof text, version).ptr;
            skip("interface version " + std::string(text, end) + " is not 1.x");
            continue;
        }
        // Only a module that passed every check takes its name.
        names.push_back(name);
        modules.push_back({ name, path, table, std::move(library) });
    }
    return modules;
}

std::string moduleIconPath(const std::string& libraryPath)
{
    if (libraryPath.size() <= pluginExtension.size() || !libraryPath.ends_with(pluginExtension))
        return {};
    // "/x/echo.pig" gives "/x/echo.png".
    std::string icon = libraryPath.substr(0, libraryPath.size() - pluginExtension.size()) + ".png";
    std::error_code failed;
    // Any error while testing the file gives empty.
    return std::filesystem::is_regular_file(icon, failed) ? icon : std::string();
}
