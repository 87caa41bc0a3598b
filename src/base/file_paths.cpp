/*
 * Prefixes relative paths with the working folder; getcwd(nullptr, 0) allocates the name, which is
 * freed after copying.
 */
#include "base/file_paths.h"

#include <cstdlib>
#include <unistd.h>

std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return path;
    std::string result = std::string(here) + "/" + path;
    std::free(here);
    return result;
}
