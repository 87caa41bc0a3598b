#pragma once

#include "base/errors.h"
#include "ostrevan/audio_file.h"
#include "ostrevan/progress.h"

#include <string>
#include <string_view>

// What the command-line program puts on the terminal: messages and
// questions on standard error (questions take their default answer), and a
// progress line only when standard error is a terminal.

class TerminalAsker final : public Oap::Asker {
public:
    int Ask(const char* message, int buttons, int defaultAnswer) override;
    void Release() override {}
    // Whether the last message told was this one (to print a code's text once).
    bool lastToldWas(const std::string& message) const { return lastMessage_ == message; }
    // The file later messages are about, named before each; none when empty.
    void setSubject(std::string subject) { subject_ = std::move(subject); }

private:
    std::string lastMessage_;
    std::string subject_;
};

bool standardErrorIsTerminal();

class TerminalProgress final : public Ofx::Progress {
public:
    void setup(const char* title, double start, double end) override;
    void begin() override;
    bool update(double position) override;
    void end() override;

private:
    std::string title_;
    double start_ = 0;
    double end_ = 1;
    int shownPercent_ = -1;
    bool toTerminal_ = standardErrorIsTerminal(); // asked once: updates come with every block
};

// Prints "ostrevan-cli: " and the text on standard error.
void printError(std::string_view text);
// The error table's text for code, once; answers the exit status 1.
int failWith(int code, TerminalAsker& asker);
// The same, naming the file it is about.
int failWith(int code, TerminalAsker& asker, const std::string& subject);
// The failure's own text (a refusal's sentence, else the code's message)
// naming the file, once; answers the exit status 1.
int failWith(const Oerr::Exception& error, TerminalAsker& asker, const std::string& subject);

// Locale-independent shortest text of a number ("0.5", never "0,5").
std::string numberText(double value);
bool parseNumber(std::string_view text, double& value);
bool parseInteger(std::string_view text, long& value);
// A crossfade's curves "OUT,IN", each 0 (none), 1 (linear) or 2 (logarithmic).
bool parseCurves(const std::string& text, int& fadeOut, int& fadeIn);

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
