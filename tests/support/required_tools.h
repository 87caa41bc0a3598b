#pragma once

// The outside references tests check our output against: programs (sox,
// ffprobe, setpriv), modules of the system's Python (numpy, scipy) and
// conditions such as running as root. A test whose reference is missing
// skips with a message naming it; with CI=true in the environment it fails
// instead, so that a run without a reference cannot pass unnoticed.
//
//     SKIP_WITHOUT(requireTool("sox"));
//     SKIP_WITHOUT(requirePythonModule("scipy"));
//     SKIP_WITHOUT(requireCondition(geteuid() == 0, "root (to act as another user)"));

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

inline bool underCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

// Why the test cannot run, or nothing when what it needs is there. Under CI
// the missing reference is also a failure of the running test.
inline std::optional<std::string> requireCondition(bool met, std::string_view what)
{
    if (met)
        return std::nullopt;
    std::string reason = std::string(what) + " is not available";
    if (underCi())
        ADD_FAILURE() << reason << ", and CI=true needs every test to run";
    return reason;
}

// A program found as an executable file on PATH (or the path given).
inline bool programExists(std::string_view program)
{
    if (program.find('/') != std::string_view::npos)
        return access(std::string(program).c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + std::string(program);
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    }
    return false;
}

inline std::optional<std::string> requireTool(std::string_view program)
{
    return requireCondition(programExists(program), program);
}

// The reference scripts run Debian's own Python, where its numpy and scipy
// packages are installed.
constexpr const char* referencePythonPath = "/usr/bin/python3";

inline std::optional<std::string> requirePythonModule(std::string_view module)
{
    static std::map<std::string, bool, std::less<>> found;
    auto known = found.find(module);
    if (known == found.end()) {
        std::string command
            = std::string(referencePythonPath) + " -c 'import " + std::string(module) + "' >/dev/null 2>&1";
        known = found.emplace(std::string(module), std::system(command.c_str()) == 0).first;
    }
    return requireCondition(known->second, std::string(module) + " (module of " + referencePythonPath + ")");
}

// Skips the running test (from its body or SetUp) when the check names
// something missing.
#define SKIP_WITHOUT(check)                                                                                            \
    if (std::optional<std::string> ostrevanMissing = (check); !ostrevanMissing) {                                      \
    } else                                                                                                             \
        GTEST_SKIP() << *ostrevanMissing
