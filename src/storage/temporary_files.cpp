/*
 * Picks folders for temporary sample files and creates the files. createTemporaryFileIn makes one
 * uniquely named file in a given folder. createTemporaryFile falls back to the system's folder,
 * taken from TMPDIR or /tmp, before it throws. chooseTemporaryFolder resolves the configured
 * folder at start-up and ends at the current directory.
 */
#include "storage/temporary_files.h"

#include "base/errors.h"
#include "base/file_paths.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string currentDirectory()
{
    // If the working directory's path does not fit in 4096 bytes, getcwd fails and the root is
    // answered instead.
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()))
        return buffer.data();
    return "/";
}

} // namespace

bool folderExists(const std::string& path)
{
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string folderOf(const std::string& path)
{
    // Example: "/a" has its slash at 0 and gives "/", not an empty string.
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string systemTemporaryFolder()
{
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment && folderExists(fromEnvironment))
        return fromEnvironment;
    return "/tmp";
}

std::string chooseTemporaryFolder(const std::string& configured)
{
    if (folderExists(configured))
        return absolutePath(configured);
    std::string system = systemTemporaryFolder();
    // A TMPDIR of "." or ".." is passed over in favour of the current directory.
    if (folderExists(system) && system != "." && system != "..")
        return absolutePath(system);
    return currentDirectory();
}

TemporaryFile createTemporaryFileIn(const std::string& folder)
{
    static constexpr char prefix[] = "ovt";
    static constexpr char suffix[] = ".tmp";
    std::string pattern = folder;
    // A folder that already ends in a slash, such as the root, gets no second slash.
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    pattern += std::string(prefix) + "XXXXXX" + suffix;
    // mkostemps rewrites the XXXXXX in place, so it needs a writable, terminated copy; the suffix
    // length passed to it keeps ".tmp" after the random part.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The name is chosen and the file created exclusively (mode 0600) in one
    // step, so nobody can slip a file or link in between.
    int descriptor = ::mkostemps(name.data(), sizeof suffix - 1, O_CLOEXEC);
    if (descriptor < 0)
        return {};
    return {descriptor, std::string(name.data())};
}

TemporaryFile createTemporaryFile(const std::string& folder)
{
    // An empty folder skips straight to the system folder.
    if (!folder.empty()) {
        TemporaryFile file = createTemporaryFileIn(folder);
        if (file.descriptor >= 0)
            return file;
    }
    TemporaryFile file = createTemporaryFileIn(systemTemporaryFolder());
    if (file.descriptor < 0)
        throw Oerr::Exception(Oerr::CannotCreate);
    return file;
}
