#include "audiofile/plugin_loader.h"

#include "ostrevan/module.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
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
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.size() <= pluginExtension.size() || !name.ends_with(pluginExtension))
            continue;
        std::error_code kindError;
        if (it->is_regular_file(kindError))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(),
        [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

std::string programFolder()
{
    std::error_code error;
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
        std::error_code error;
        fs::path root = fs::absolute(given, error);
        return error ? std::string() : root.lexically_normal().string();
    }
    fs::path folder = programFolder();
    if (folder.empty())
        return {};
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
    std::vector<std::string> names = taken;
    for (const fs::path& file : pluginFiles(folder)) {
        std::string path = file.string();
        std::string name = file.filename().string();
        name.resize(name.size() - pluginExtension.size());
        auto skip = [&](const std::string& why) { log("plug-in " + path + " skipped: " + why); };
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            skip("the name " + name + " is taken");
            continue;
        }
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            skip(why ? why : "it cannot be loaded");
            continue;
        }
        auto library = std::make_unique<PluginLibrary>(handle);
        using Entry = const void* (*)();
        auto entry = reinterpret_cast<Entry>(library->symbol(entryName));
        if (!entry) {
            skip(std::string("no entry point ") + entryName);
            continue;
        }
        const void* table = nullptr;
        try {
            table = entry();
        } catch (...) {
            skip(thrownText(std::current_exception()));
            continue;
        }
        if (!table) {
            skip("no interface");
            continue;
        }
        float version = *static_cast<const float*>(table);
        if (!Obase::versionAccepted(version)) {
            char text[32];
            char* end = std::to_chars(text, text + sizeof text, version).ptr;
            skip("interface version " + std::string(text, end) + " is not 1.x");
            continue;
        }
        names.push_back(name);
        modules.push_back({ name, path, table, std::move(library) });
    }
    return modules;
}

std::string moduleIconPath(const std::string& libraryPath)
{
    if (libraryPath.size() <= pluginExtension.size() || !libraryPath.ends_with(pluginExtension))
        return {};
    std::string icon = libraryPath.substr(0, libraryPath.size() - pluginExtension.size()) + ".png";
    std::error_code failed;
    return std::filesystem::is_regular_file(icon, failed) ? icon : std::string();
}
