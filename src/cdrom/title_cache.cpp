/*
 * Reads and writes the per-disc title files. readTitleCache parses the file's lines as one
 * database entry. writeTitleCache creates the folder chain, writes the text through a PendingFile,
 * and gives it the final name only after a full write and close.
 */
#include "cdrom/title_cache.h"

#include "base/file.h"
#include "base/pending_file.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string homeFolder()
{
    // A set, non-empty HOME wins, then the password entry of the real user. With neither, the
    // result is empty and the folder ends up under "/.local/share".
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// Makes every missing folder of path, the last one for its owner alone.
bool makeFolders(const std::string& path)
{
    // Creates each prefix at every '/' after the first character: /a/b/c makes /a, then /a/b, then
    // /a/b/c. Existing folders are accepted. The last folder is chmodded to 0700 because mkdir's
    // mode is cut by the umask and does not apply to a folder that already exists.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        bool last = slash == std::string::npos;
        if (::mkdir(folder.c_str(), last ? 0700 : 0777) != 0 && errno != EEXIST)
            return false;
        if (last)
            return ::chmod(folder.c_str(), 0700) == 0;
    }
}

} // namespace

std::string titleCacheFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base = dataHome && dataHome[0] == '/' ? dataHome : homeFolder() + "/.local/share";
    return base + "/ostrevan/cddb";
}

std::optional<Cddb::DiscInfo> readTitleCache(uint32_t identifier, size_t tracks)
{
    File file;
    if (!file.openForReading(titleCacheFolder() + "/" + Cddb::cacheFileName(identifier)))
        return std::nullopt;
    std::vector<char> bytes(static_cast<size_t>(Cddb::cacheLimit));
    int64_t got = file.read(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (got < 0)
        return std::nullopt;
    std::vector<std::string> lines = Cddb::splitLines(std::string(bytes.data(), static_cast<size_t>(got)));
    // A file of one line or none holds no entry, so it reads as a miss.
    if (lines.size() <= 1)
        return std::nullopt;
    return Cddb::parseEntry(lines, tracks, 0);
}

bool writeTitleCache(uint32_t identifier, const Cddb::DiscInfo& info)
{
    std::string folder = titleCacheFolder();
    if (!makeFolders(folder))
        return false;
    std::string path = folder + "/" + Cddb::cacheFileName(identifier);
    // A title cache entry is small and written again on the next lookup:
    // nothing is recorded for it.
    PendingFile pending(folder, std::string());
    File written = pending.writerFor(path);
    if (!written.isOpen())
        return false;
    std::string text = Cddb::cacheText(identifier, info);
    if (written.write(text.data(), static_cast<int64_t>(text.size())) != static_cast<int64_t>(text.size())
        || !written.close())
        return false;
    return pending.publish(path);
}
