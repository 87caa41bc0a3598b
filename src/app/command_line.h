#pragma once

#include <optional>
#include <string>
#include <vector>

// The start-up switches, as bits.
enum Switch : int {
    SwitchNoSplash = 0x1,
    SwitchInstall = 0x2,
    SwitchConfig = 0x4,
    SwitchSame = 0x8,
    SwitchPlay = 0x10,
    SwitchRecord = 0x20,
    SwitchNew = 0x40,
    SwitchClose = 0x80,
};

struct CommandLine {
    int switches = 0;
    std::vector<std::string> arguments; // everything that is not a switch, in order
    bool help = false; // "--help" or "-h": print usageText() and start nothing
    bool operator==(const CommandLine&) const = default;
};

// What "--help" prints: how to start the program, and every switch.
std::string usageText();

// An argument is a switch only when it is "-" or "/" followed by exactly one
// of the eight names in any case: every absolute path starts with "/", so
// "/home/u/a.wav" stays a file name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Requests for the first idle pass, taken from the switches.
enum PendingRequest : int {
    PendingPlay = 0x2,
    PendingClose = 0x4,
    PendingRecord = 0x8,
    PendingNew = 0x10,
};
int pendingRequests(int switches);

// The hand-over text: every name in double quotes with inner quotes doubled,
// one space between names.
std::string joinHandOver(const std::vector<std::string>& names);
// The names of a hand-over text; nothing when the text is not exactly such a
// list (a stray character, an unclosed quote, a missing space).
std::optional<std::vector<std::string>> splitHandOver(const std::string& text);
