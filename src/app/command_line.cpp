/*
 * Parses the program's arguments into a bit set of switches and a list of file arguments, and
 * describes them in the usage text. It turns the start switches into pending requests, and joins
 * and splits a list of file names in a quoted form for handing them to a running editor.
 * splitHandOver accepts exactly the text that joinHandOver produces.
 */
#include "app/command_line.h"

#include <array>
#include <cctype>

namespace {

// The position of a name sets its bit: "nosplash" is 1 << 0 = 1, and "play" is 1 << 4 = 16.
constexpr std::array<const char*, 8> switchNames = {
    "nosplash",
    "install",
    "config",
    "same",
    "play",
    "record",
    "new",
    "close",
};

// Only the text is folded to lower case, so each name must be stored in lower case. The whole rest
// of the text must match: "-Play" matches "play", while "-pla" and "-playx" do not.
bool equalFolded(const std::string& text, size_t from, const char* name)
{
    size_t length = text.size() - from;
    size_t i = 0;
    for (; name[i]; ++i) {
        if (i >= length)
            return false;
        unsigned char c = static_cast<unsigned char>(text[from + i]);
        if (std::tolower(c) != name[i])
            return false;
    }
    return i == length;
}

int switchOf(const std::string& argument)
{
    // At least one character must follow the leading - or /, so a bare "-" or "/" and plain names
    // are file arguments. "/PLAY" gives 16.
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/'))
        return 0;
    for (size_t i = 0; i < switchNames.size(); ++i)
        if (equalFolded(argument, 1, switchNames[i]))
            return 1 << i;
    return 0;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    for (const std::string& argument : arguments) {
        // "--help" is checked first because switchOf would not recognise it. "-h" is accepted only
        // in lower case.
        if (argument == "--help" || argument == "-h") {
            line.help = true;
            continue;
        }
        int bit = switchOf(argument);
        // An unknown switch such as "-x" becomes a file argument. Repeating a switch sets the same
        // bit again.
        if (bit)
            line.switches |= bit;
        else
            line.arguments.push_back(argument);
    }
    return line;
}

std::string usageText()
{
    return "Usage: ostrevan [switches] [files...]\n"
           "Opens each file in a sound window. Switches start with - or / and ignore case:\n"
           "  -nosplash  no splash window while starting\n"
           "  -install   store the factory presets and settings first\n"
           "  -config    show the start-up options before anything is loaded\n"
           "  -same      hand the files to an editor already running\n"
           "  -play      play the sound opened once started\n"
           "  -record    start recording once started\n"
           "  -new       open a new sound once started\n"
           "  -close     with -play or -record: close when playing and recording end\n"
           "  --help     print this and exit\n";
}

// Only -play, -record, -new and -close carry over into pending requests. The other switches act
// during start-up.
int pendingRequests(int switches)
{
    int pending = 0;
    if (switches & SwitchPlay)
        pending |= PendingPlay;
    if (switches & SwitchRecord)
        pending |= PendingRecord;
    if (switches & SwitchNew)
        pending |= PendingNew;
    if (switches & SwitchClose)
        pending |= PendingClose;
    return pending;
}

// Each name is wrapped in quotes, with any quote inside it doubled, and names are separated by one
// space. The names a and b"c become "a" "b""c".
std::string joinHandOver(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty())
            text += ' ';
        text += '"';
        for (char c : name) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

// Empty text gives an empty list. Anything else must be quoted names joined by single spaces; a
// missing quote, any other separator, an unterminated name or a NUL character rejects the whole
// text. An empty name written as "" is accepted.
std::optional<std::vector<std::string>> splitHandOver(const std::string& text)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at < text.size()) {
        if (!names.empty()) {
            if (text[at] != ' ')
                return std::nullopt;
            ++at;
        }
        if (at >= text.size() || text[at] != '"')
            return std::nullopt;
        ++at;
        std::string name;
        for (;;) {
            if (at >= text.size())
                return std::nullopt;
            if (text[at] == '"') {
                // Two quotes in a row stand for one literal quote, so "b""c" yields b"c. A single
                // quote ends the name.
                if (at + 1 < text.size() && text[at + 1] == '"') {
                    name += '"';
                    at += 2;
                    continue;
                }
                ++at;
                break;
            }
            if (text[at] == '\0')
                return std::nullopt;
            name += text[at++];
        }
        names.push_back(std::move(name));
    }
    return names;
}
