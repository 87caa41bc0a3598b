// ostrevan-cli cues auto IN OUT (--silence DB SECONDS [--separation S]
//   [--placement PERCENT] | --interval SECONDS [--start S])
// ostrevan-cli cues text IN
// ostrevan-cli split IN FOLDER [--names | --numbers PATTERN [--first N]]
//   [--cd | --type NAME [--format N]] [--overwrite]
#include "commands.h"
#include "output_format.h"
#include "stored_options.h"
#include "terminal.h"

#include "base/errors.h"
#include "document/sound_document.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"
#include "tools/cue_tools.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The same progress object goes to the constructor and is also stored on the opened document.
// Callers declare progress and asker before the document, so both outlive it.
std::unique_ptr<SoundDocument> openQuietly(DocumentContext& documents, const std::string& path, TerminalAsker& asker,
                                           Ofx::Progress& progress)
{
    SoundDocument::OpenOptions open;
    open.asker = &asker;
    open.quiet = true;
    auto document = std::make_unique<SoundDocument>(documents, path, TempFileKind, &progress, open);
    document->progress = &progress;
    return document;
}

// Open failures become an exit status through failWith, with the asker passed along.
int cuesText(EngineContext& engine, int argc, char** argv)
{
    if (argc != 1)
        return printError("cues text takes one file"), exitUsage;
    TerminalAsker asker;
    TerminalProgress progress;
    DocumentContext documents = makeDocumentContext(engine);
    try {
        auto document = openQuietly(documents, argv[0], asker, progress);
        std::fputs(cuesAsText(document->cues, document->rate()).c_str(), stdout);
        return exitSuccess;
    } catch (const Oerr::Exception& error) {
        return failWith(error.code(), asker);
    }
}

// Options and the two file names may come in any order. The number lambda takes the next argument
// only if it parses and lies within low..high inclusive, then steps i past it; on any failure the
// caller returns a usage error.
int cuesAuto(EngineContext& engine, int argc, char** argv)
{
    std::vector<std::string> files;
    std::optional<SilenceSearch> silence;
    std::optional<double> interval;
    double start = 0;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        auto number = [&](double& into, double low, double high) {
            if (i + 1 >= argc || !parseNumber(argv[i + 1], into) || into < low || into > high)
                return false;
            ++i;
            return true;
        };
        if (argument == "--silence") {
            SilenceSearch search;
            // --silence reads two values in turn: a threshold of -200 to 0 dB, then a length of
            // 0.01 to 10 s, e.g. "--silence -40 0.5". A second --silence replaces the whole
            // search, dropping any --separation or --placement given before it.
            if (!number(search.thresholdDb, -200, 0) || !number(search.length, 0.01, 10))
                return printError("--silence takes a level in dB (up to 0) and a length of 0.01 to 10 s"), exitUsage;
            silence = search;
        } else if (argument == "--separation" || argument == "--placement") {
            // These write into the silence search itself, so they are refused until --silence has
            // made one.
            if (!silence)
                return printError(argument + " follows --silence"), exitUsage;
            double& into = argument == "--separation" ? silence->separation : silence->placement;
            if (!number(into, 0, argument == "--separation" ? 5000 : 100))
                return printError(argument + (argument == "--separation" ? " takes 0 to 5000 s" : " takes 0 to 100 %")),
                       exitUsage;
        } else if (argument == "--interval") {
            double value = 0;
            if (!number(value, 0.1, 5000))
                return printError("--interval takes 0.1 to 5000 s"), exitUsage;
            // A repeated --interval keeps the last value.
            interval = value;
        } else if (argument == "--start") {
            // start reaches only addIntervalCues; with --silence it is parsed and checked but has
            // no effect.
            if (!number(start, 0, 1000000))
                return printError("--start takes 0 to 1000000 s"), exitUsage;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return printError("unknown option: " + argument), exitUsage;
        } else {
            files.push_back(argument);
        }
    }
    // Equal has_value results mean both or neither search was given, and both cases are refused.
    if (files.size() != 2 || silence.has_value() == interval.has_value())
        return printError("cues auto takes IN OUT and either --silence or --interval"), exitUsage;
    // Stored startup options are applied only once the arguments are known to be valid.
    followStoredStartupOptions(engine);
    TerminalAsker asker;
    TerminalProgress progress;
    DocumentContext documents = makeDocumentContext(engine);
    try {
        auto document = openQuietly(documents, files[0], asker, progress);
        // A negative count ends with exitFailure and nothing is printed here.
        int added = silence ? addSilenceCues(*document, *silence, &progress)
                            : addIntervalCues(*document, start, *interval);
        if (added < 0)
            return exitFailure;
        std::fprintf(stderr, "%d cues added\n", added);
        // No type name is given, so the type is picked from OUT's extension. The format then comes
        // from the document's channels and rate, with no entry number and the source format passed
        // along.
        const OutputType type = chooseOutputType(engine.plugins().audio.modules(), {}, files[1]);
        if (!type)
            return printError("no writable file type has the extension of " + files[1]), exitUsage;
        Referencer<Oap::Format> format = chooseOutputFormat(
            type, std::nullopt, document->channels(), document->rate(), document->format.get());
        if (!format)
            return printError("no format of " + std::string(type.type->name) + " takes this sound"), exitUsage;
        int code = document->saveAs(files[1], *format, false);
        return code == 0 ? exitSuccess : failWith(code, asker);
    } catch (const Oerr::Exception& error) {
        return failWith(error.code(), asker);
    }
}

} // namespace

// Each subcommand sees only the arguments after its own name.
int cuesCommand(EngineContext& engine, int argc, char** argv)
{
    std::string action = argc > 0 ? argv[0] : "";
    if (action == "auto")
        return cuesAuto(engine, argc - 1, argv + 1);
    if (action == "text")
        return cuesText(engine, argc - 1, argv + 1);
    printError("cues takes auto or text");
    return exitUsage;
}

// Output stays Current unless --cd or a --type later replaces it.
int splitCommand(EngineContext& engine, int argc, char** argv)
{
    std::vector<std::string> files;
    SplitRequest request;
    request.output = SplitRequest::Current;
    std::string typeName;
    std::optional<long> entry;
    bool compactDisc = false;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        // The text lambda consumes the next argument and returns it, or returns nullptr when none
        // is left.
        auto text = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // --names and --numbers both set byNames, so whichever comes last wins; --numbers also
        // supplies the base name.
        if (argument == "--names") {
            request.byNames = true;
        } else if (argument == "--numbers") {
            const char* pattern = text();
            if (!pattern)
                return printError("--numbers takes a base name with '#'s for the number"), exitUsage;
            request.byNames = false;
            request.baseName = pattern;
        } else if (argument == "--first") {
            long first = 0;
            const char* value = text();
            if (!value || !parseInteger(value, first) || first < 0 || first > 1000000)
                return printError("--first takes 0 to 1000000"), exitUsage;
            // The 0..1000000 check makes the narrowing to int lossless.
            request.firstNumber = static_cast<int>(first);
        } else if (argument == "--cd") {
            compactDisc = true;
        } else if (argument == "--overwrite") {
            request.overwrite = true;
        } else if (argument == "--type") {
            const char* value = text();
            if (!value)
                return printError("--type takes a type name"), exitUsage;
            typeName = value;
        } else if (argument == "--format") {
            long value = 0;
            const char* given = text();
            if (!given || !parseInteger(given, value))
                return printError("--format takes an entry of the type's formats"), exitUsage;
            // The entry is not range-checked here; chooseOutputFormat judges it, and only when
            // --type is also given.
            entry = value;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return printError("unknown option: " + argument), exitUsage;
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2)
        return printError("split takes IN and FOLDER"), exitUsage;
    followStoredStartupOptions(engine);
    TerminalAsker asker;
    TerminalProgress progress;
    DocumentContext documents = makeDocumentContext(engine);
    try {
        auto document = openQuietly(documents, files[0], asker, progress);
        // The base name, first number and cue count go to checkSplitName, and any non-empty text
        // it returns refuses the split before anything is written.
        std::string refused = checkSplitName(request.baseName, request.firstNumber, document->cues.count);
        if (!refused.empty())
            return printError(refused), exitUsage;
        request.folder = files[1];
        request.progress = &progress;
        Referencer<Oap::Format> chosen;
        // --cd takes precedence: with it, --type and --format are never looked at, even if the
        // type name is unknown.
        if (compactDisc) {
            request.output = SplitRequest::CompactDisc;
        } else if (!typeName.empty()) {
            const OutputType type = chooseOutputType(engine.plugins().audio.modules(), typeName, "");
            if (!type)
                return printError("no writable file type is called " + typeName), exitUsage;
            // Unlike cues auto, no source format is passed, so only the entry, channels and rate
            // guide the choice.
            chosen = chooseOutputFormat(type, entry, document->channels(), document->rate(), nullptr);
            if (!chosen)
                return printError("no such format of " + typeName), exitUsage;
            request.output = SplitRequest::Chosen;
            // request keeps a raw pointer; chosen holds the format until the try block ends, after
            // splitByCues has returned.
            request.chosen = chosen.get();
        }
        SplitResult result = splitByCues(*document, request);
        // The count is printed before any message, so a split that stops partway still reports
        // what it wrote.
        std::fprintf(stderr, "%d files written\n", result.files);
        if (!result.message.empty()) {
            printError(result.message);
            return exitFailure;
        }
        return exitSuccess;
    } catch (const Oerr::Exception& error) {
        return failWith(error.code(), asker);
    }
}
