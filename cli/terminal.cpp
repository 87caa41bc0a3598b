/*
 * Serves the command-line program's terminal: an asker that prints questions and answers with
 * their defaults, a percentage line for progress, error output prefixed with the program's name,
 * and number parsing and printing. The failWith variants consult the asker's last message so an
 * error it already printed is not printed twice.
 */
#include "terminal.h"

#include "base/errors.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unistd.h>

// Never waits for input; the message is kept so failWith can skip repeating it.
int TerminalAsker::Ask(const char* message, int, int defaultAnswer)
{
    if (message) {
        lastMessage_ = message;
        printError(subject_.empty() ? std::string(message) : subject_ + ": " + message);
    }
    return defaultAnswer;
}

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO);
}

void TerminalProgress::setup(const char* title, double start, double end)
{
    if (title)
        title_ = title;
    start_ = start;
    end_ = end;
}

void TerminalProgress::begin()
{
    shownPercent_ = -1;
}

// Off a terminal nothing is drawn, and true is returned in every case. Positions map linearly: 50
// in a 0 to 200 span shows 25%, and an empty span shows 100%.
bool TerminalProgress::update(double position)
{
    if (!toTerminal_)
        return true;
    double span = end_ - start_;
    int percent = span > 0 ? static_cast<int>((position - start_) / span * 100.0) : 100;
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        std::fprintf(stderr, "\r%s %3d%%", title_.c_str(), percent);
        std::fflush(stderr);
    }
    return true;
}

void TerminalProgress::end()
{
    // Blanks the title and the widest percent text, " 100%", then returns the cursor to the line's
    // start.
    if (toTerminal_ && shownPercent_ >= 0)
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(title_.size()) + 5, "");
}

void printError(std::string_view text)
{
    std::fprintf(stderr, "ostrevan-cli: %.*s\n", static_cast<int>(text.size()), text.data());
}

int failWith(int code, TerminalAsker& asker)
{
    // A cancelled operation ends silently.
    if (code != Oerr::Cancelled && !asker.lastToldWas(Oerr::message(code)))
        printError(Oerr::message(code));
    return exitFailure;
}

int failWith(int code, TerminalAsker& asker, const std::string& subject)
{
    if (code != Oerr::Cancelled && !asker.lastToldWas(Oerr::message(code)))
        printError(subject + ": " + Oerr::message(code));
    return exitFailure;
}

int failWith(const Oerr::Exception& error, TerminalAsker& asker, const std::string& subject)
{
    if (error.code() != Oerr::Cancelled && !asker.lastToldWas(error.what()))
        printError(subject + ": " + error.what());
    return exitFailure;
}

std::string numberText(double value)
{
    char text[64];
    // Gives the shortest text that reads back to the same double.
    auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

bool parseNumber(std::string_view text, double& value)
{
    // from_chars takes no '+', so one is removed first; infinities and NaN are refused.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

bool parseInteger(std::string_view text, long& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Unlike parseNumber, a leading '+' is refused.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool parseCurves(const std::string& text, int& fadeOut, int& fadeIn)
{
    // Exactly "D,D" with digits 0 to 2: "1,2" sets fadeOut 1 and fadeIn 2.
    if (text.size() != 3 || text[1] != ',')
        return false;
    auto curve = [](char c, int& into) {
        if (c < '0' || c > '2')
            return false;
        into = c - '0';
        return true;
    };
    return curve(text[0], fadeOut) && curve(text[2], fadeIn);
}
