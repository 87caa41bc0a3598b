// ostrevan-cli loudness [--json] FILE...: each file's loudness as broadcast
// and streaming deliveries are measured.
#include "commands.h"
#include "terminal.h"

#include "base/errors.h"
#include "document/sound_document.h"
#include "engine/engine_context.h"
#include "tools/loudness_analysis.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Two decimals, whatever the locale; silence's minus infinity as "-inf".
std::string figureText(double value)
{
    // Infinite values are caught before formatting, so only finite values reach the fixed-point
    // conversion.
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[32];
    // to_chars writes no terminator, so the string is built from the returned end pointer. With
    // two fixed decimals, -23.4567 becomes "-23.46".
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
    return std::string(text, end);
}

// JSON has no infinity: a figure silence leaves undefined is null.
std::string jsonFigure(double value)
{
    // NaN also fails isfinite, so it is written as null as well.
    return std::isfinite(value) ? figureText(value) : "null";
}

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    // Iterating as unsigned char keeps bytes above 0x7f from comparing as negative, so they never
    // fall into the control-character branch.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// JSON mode prints one object per line with the keys in a fixed order; text mode prints one
// labelled line per figure with its unit.
void printFigures(const std::string& file, const LoudnessFigures& figures, bool json)
{
    if (json) {
        std::printf("{\"file\": %s, \"integrated\": %s, \"range\": %s, \"true_peak\": %s, \"momentary_max\": %s, "
                    "\"short_term_max\": %s}\n",
            jsonString(file).c_str(), jsonFigure(figures.integrated).c_str(), jsonFigure(figures.range).c_str(),
            jsonFigure(figures.truePeak).c_str(), jsonFigure(figures.momentaryMax).c_str(),
            jsonFigure(figures.shortTermMax).c_str());
        // The return keeps JSON mode from also printing the text form.
        return;
    }
    std::printf("file: %s\n", file.c_str());
    std::printf("integrated: %s LUFS\n", figureText(figures.integrated).c_str());
    std::printf("range: %s LU\n", figureText(figures.range).c_str());
    std::printf("true peak: %s dBTP\n", figureText(figures.truePeak).c_str());
    std::printf("momentary max: %s LUFS\n", figureText(figures.momentaryMax).c_str());
    std::printf("short-term max: %s LUFS\n", figureText(figures.shortTermMax).c_str());
}

} // namespace

// argv starts after the command name. --json may appear anywhere and applies to every file. Any
// other argument starting with "--" is a usage error, while "-" or "-x" is taken as a file name.
int loudnessCommand(EngineContext& engine, int argc, char** argv)
{
    bool json = false;
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            printError(std::string("unknown option ") + argv[i]);
            return exitUsage;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        printError("loudness needs at least one file");
        return exitUsage;
    }
    TerminalAsker asker;
    DocumentContext documents = makeDocumentContext(engine);
    SoundDocument::OpenOptions options;
    options.asker = &asker;
    options.quiet = true;
    int status = exitSuccess;
    // Files are measured one at a time. A failure on one file prints its error and marks the run
    // as failed, but the remaining files are still measured.
    for (size_t i = 0; i < files.size(); ++i) {
        // A blank line separates the text blocks, while JSON output stays one record per line with
        // nothing between.
        if (i > 0 && !json)
            std::printf("\n");
        try {
            SoundDocument document(documents, files[i], TempFileKind, nullptr, options);
            // The whole sound, from frame 0 to its length, is measured; the figures come back
            // through a pointer that is dereferenced directly.
            printFigures(files[i], *measureLoudness(document, 0, document.length(), -1), json);
        } catch (const Oerr::Exception& error) {
            printError(files[i] + ": " + error.what());
            status = exitFailure;
        } catch (const std::invalid_argument& error) {
            // An invalid_argument from opening or measuring is reported for that file like an Oerr
            // failure. Other exceptions leave this loop and reach runInEngine's catch, which stops
            // the whole command.
            printError(files[i] + ": " + error.what());
            status = exitFailure;
        }
    }
    return status;
}
