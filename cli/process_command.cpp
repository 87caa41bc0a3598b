// ostrevan-cli process IN OUT [options] [steps]: open, edit, save.
#include "commands.h"
#include "forced_input.h"
#include "output_format.h"
#include "stored_options.h"
#include "terminal.h"

#include "audiofile/audio_register.h"
#include "audiofile/plugin_loader.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "document/sound_document.h"
#include "effects/effect_manager.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "tools/step_parser.h"
#include "tools/step_runner.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Everything process reads from its arguments; an optional stays empty unless its option was
// given, so later code can tell a default from a typed value.
struct Options {
    std::string in, out, type;
    std::optional<long> format, rate, channels;
    std::optional<long> rawFormat;
    ForcedInput input; // for a headerless IN
    FormatOptions formatOptions;
    StepParser steps;
};

// Fills options; false (after saying why) on bad usage.
bool parseArguments(int argc, char** argv, Options& options)
{
    // Positional arguments in the order typed; exactly two must remain, IN then OUT.
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        // Takes the next element as this option's value and moves i onto it, or prints an error
        // and yields null when the arguments run out.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                printError(argument + " needs " + what);
                return nullptr;
            }
            return argv[++i];
        };
        // Reads a whole, non-negative number into the given field; a missing value, non-integer
        // text or a negative number prints an error and returns false.
        auto integer = [&](std::optional<long>& into) {
            const char* text = value("a whole number");
            long number = 0;
            if (!text || !parseInteger(text, number) || number < 0) {
                printError(argument + " needs a whole number");
                return false;
            }
            into = number;
            return true;
        };
        // The step parser sees each position first and a failure ends parsing at once, but a Taken
        // outcome skips the rest only after the format options have been offered index i.
        StepParser::Outcome step = options.steps.take(argc, argv, i);
        if (step == StepParser::Outcome::Failed)
            return printError(options.steps.failure()), false;
        std::string failure;
        // True means the option was recognised; a non-empty failure then means its value was bad.
        if (options.formatOptions.take(argc, argv, i, failure)) {
            if (!failure.empty())
                return printError(failure), false;
            continue;
        }
        if (step == StepParser::Outcome::Taken)
            continue;
        bool badRaw = false;
        if (parseRawOption(argc, argv, i, options.input, badRaw)) {
            if (badRaw)
                return false;
        } else if (argument == "--raw-format") {
            if (!integer(options.rawFormat))
                return false;
        } else if (argument == "--input-type") {
            const char* text = value("a headerless type name");
            if (!text)
                return false;
            options.input.type = text;
        } else if (argument == "--type") {
            const char* text = value("a type name");
            if (!text)
                return false;
            options.type = text;
        } else if (argument == "--format") {
            if (!integer(options.format))
                return false;
        } else if (argument == "--rate") {
            // The integer check accepts zero, so a zero rate is turned away here.
            if (!integer(options.rate) || *options.rate <= 0)
                return printError("--rate needs a rate in Hz"), false;
        } else if (argument == "--channels") {
            if (!integer(options.channels) || (*options.channels != 1 && *options.channels != 2))
                return printError("--channels takes 1 or 2"), false;
        } else if (argument.size() > 1 && argument[0] == '-') {
            printError("unknown option: " + argument);
            return false;
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2) {
        printError("process needs an input and an output file");
        return false;
    }
    options.in = files[0];
    options.out = files[1];
    // Raw options open IN as raw samples: in the format --raw-format names,
    // or --format when the output is raw too.
    // --input-type names another headerless type (Dialogic), as info's --type does.
    ForcedInput& input = options.input;
    // When input.wanted() holds, only the format comes from --raw-format. Otherwise any raw
    // setting forces type Raw, and the format falls back to --format only when --type is Raw. With
    // --type Raw --format 3 and no --raw-format, IN is read with format 3; with --type Wave it
    // stays unset.
    if (input.wanted()) {
        input.format = options.rawFormat;
    } else if (options.rawFormat || input.rate || input.channels || input.skip) {
        input.type = "Raw";
        input.format = options.rawFormat ? options.rawFormat : options.type == "Raw" ? options.format : std::nullopt;
    }
    return true;
}


// Converts the whole sound to another rate, as the resample command does.
bool resample(SoundDocument& document, int rate)
{
    // An equal rate leaves the sound untouched; the result is true in every case.
    if (rate == document.rate())
        return true;
    // The selection is set to the whole length and channel -1, the same span the reader below is
    // given.
    document.selectionStart = 0;
    document.selectionEnd = document.length();
    document.channelSelection = -1;
    Train train(nullptr, makeTransform<TransformReader>(document, 0, document.length(), -1));
    // The resampler is told the length the sound will have at the new rate, computed from the old
    // length and both rates.
    train.appendOwn(makeTransform<TransformResample>(
        document.rate(), rate, convertedLength(document.length(), document.rate(), rate)));
    document.applyTrain(train);
    // The rate is set only after the samples are replaced, so the document reports the new rate
    // from here on.
    document.setRate(rate);
    return true;
}

} // namespace

int processCommand(EngineContext& engine, int argc, char** argv)
{
    Options options;
    // Bad usage returns before any stored option is read or any file is opened.
    if (!parseArguments(argc, argv, options))
        return exitUsage;
    // Followed before opening and before the output format is chosen, so the built-in types
    // already offer or withhold compressed formats.
    followStoredStartupOptions(engine);
    TerminalAsker asker;
    TerminalProgress progress;
    DocumentContext documents = makeDocumentContext(engine);
    // What a failure is about: the input and its edits, then the output.
    std::string subject = options.in;
    try {
        SoundDocument::OpenOptions open;
        open.asker = &asker;
        open.quiet = true;
        if (options.input.wanted() && !options.input.applyTo(open, documents.audioModules()))
            return exitUsage;
        SoundDocument document(documents, options.in, TempFileKind, &progress, open);
        document.progress = &progress;
        const StepList& steps = options.steps.steps();
        StepRunner runner(steps);
        // Only edit reports are printed, prefixed by the step's caption; every other warning is
        // dropped.
        runner.warn = [](const BatchStep& step, StepRunner::Warning kind, const std::string& line) {
            if (kind == StepRunner::Warning::EditReport)
                printError(step.caption + ": " + line);
        };
        runner.evaluationProgress = &progress;
        // A failure carries the index of the failing step, whose kind picks the message and the
        // exit code.
        if (auto failure = runner.run(document)) {
            const BatchStep& step = steps[failure->step];
            if (step.kind == BatchStep::Edit)
                return failWith(failure->code, asker, options.in);
            // Process names a step as it was typed: the effect or chain, the
            // formula itself, or "crossfade".
            std::string name = step.kind == BatchStep::Expression ? step.formula->text
                : step.kind == BatchStep::Crossfade                ? "crossfade"
                                                                   : step.caption;
            printError(name + ": " + failure->detail);
            // Bad settings count as a usage error; any other step failure as a plain failure.
            return failure->badSettings ? exitUsage : exitFailure;
        }
        // Resampling runs after every step and before the format is chosen, so the format below is
        // picked for the new rate.
        if (options.rate)
            resample(document, static_cast<int>(*options.rate));

        // Picked by the --type name when one was given, otherwise by OUT's extension.
        const OutputType type = chooseOutputType(engine.plugins().audio.modules(), options.type, options.out);
        if (!type) {
            printError(options.type.empty() ? "no writable file type has the extension of " + options.out
                                             : "no writable file type is called " + options.type);
            return exitUsage;
        }
        int channels = options.channels ? static_cast<int>(*options.channels) : document.channels();
        Referencer<Oap::Format> format
            = chooseOutputFormat(type, options.format, channels, document.rate(), document.format.get());
        if (!format) {
            printError("no such format of " + std::string(type.type->name));
            return exitUsage;
        }
        // An entry chosen by number has its own channel count, which saving
        // converts the sound to; only --channels changes it.
        if (options.format && !options.channels)
            channels = format->Channels();
        // A numbered mono entry with a stereo sound leaves channels at 1 and nothing changes;
        // adding --channels 2 asks the format for stereo, and a refusal fails against OUT.
        if (format->Channels() != channels && format->SetChannels(channels) != 0)
            return failWith(Oerr::FormatNotSupported, asker, options.out);
        // Format options are applied last, once the channel count is settled; a failure is a usage
        // error.
        if (std::string failure; !options.formatOptions.applyTo(*format, failure))
            return printError(failure), exitUsage;
        // From here a failure is reported against OUT, both by failWith and through the asker.
        subject = options.out;
        asker.setSubject(options.out);
        int code = document.saveAs(options.out, *format, false);
        return code == 0 ? exitSuccess : failWith(code, asker, options.out);
    } catch (const PluginFault& fault) {
        printError(fault.what());
        return exitFailure;
    } catch (const Oerr::Exception& error) {
        return failWith(error, asker, subject);
    }
}
