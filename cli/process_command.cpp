// ostrevan-cli process IN OUT [options] [steps]: open, edit, save.
#include "commands.h"
#include "engine/engine_context.h"
#include "forced_input.h"
#include "output_format.h"
#include "step_arguments.h"
#include "stored_options.h"
#include "terminal.h"

#include "audiofile/audio_register.h"
#include "audiofile/plugin_loader.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "document/edit_command.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "engine/plugin_managers.h"
#include "effects/settings_fields.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "tools/crossfade_step.h"
#include "tools/evaluation.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

// A step as typed; made into an edit step once the sound's rate is known.
// Effects and chains run through the effect framework instead, and the
// crossfade straight on the document.
struct TypedStep {
    enum Source { Edit, Effect, Chain, Crossfade, Expression };
    explicit TypedStep(EditCommand::Kind kind, TypedPosition start = {}, TypedPosition end = {})
        : kind(kind), start(start), end(end)
    {
    }
    TypedStep(Source source, std::string name) : source(source), name(std::move(name)) {}

    Source source = Edit;
    EditCommand::Kind kind = EditCommand::Copy;
    TypedPosition start, end;
    double value = 0;
    std::string name;   // effect location or chain name
    std::string preset; // for an effect; empty means the stored "Default"
    // For a crossfade (value is its length in seconds): the curves, 0 none,
    // 1 linear, 2 logarithmic.
    bool atEnd = false;
    int fadeOutCurve = 1, fadeInCurve = 1;
    std::vector<FieldAssignment> settings; // fields set over the preset
    // For an expression (name is its formula): the variables set with
    // --let, and the channel it writes alone (1 left, 2 right; −1 both).
    ExpressionVariables variables;
    bool timeGiven = false;
    int channel = -1;

    std::unique_ptr<EditCommand> make(int rate) const
    {
        switch (kind) {
        case EditCommand::setSelection:
            return std::make_unique<Selection>(start.in(rate), end.in(rate));
        case EditCommand::Mix:
            return std::make_unique<Mix>(std::pow(10.0, value * 0.05));
        case EditCommand::InsertSilence:
            return std::make_unique<Silence>(value);
        default:
            return std::make_unique<SimpleEdit>(kind);
        }
    }
};

struct Options {
    std::string in, out, type;
    std::optional<long> format, rate, channels;
    std::optional<long> rawFormat;
    ForcedInput input; // for a headerless IN
    std::vector<TypedStep> steps;
};

// Fills options; false (after saying why) on bad usage.
bool parseArguments(int argc, char** argv, Options& options)
{
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                printError(argument + " needs " + what);
                return nullptr;
            }
            return argv[++i];
        };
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
        std::optional<EditCommand::Kind> simple = simpleEditStep(argument);
        bool badRaw = false;
        if (simple) {
            options.steps.emplace_back(*simple);
        } else if (parseRawOption(argc, argv, i, options.input, badRaw)) {
            if (badRaw)
                return false;
        } else if (argument == "--raw-format") {
            if (!integer(options.rawFormat))
                return false;
        } else if (argument == "--type") {
            const char* text = value("a type name");
            if (!text)
                return false;
            options.type = text;
        } else if (argument == "--format") {
            if (!integer(options.format))
                return false;
        } else if (argument == "--rate") {
            if (!integer(options.rate) || *options.rate <= 0)
                return printError("--rate needs a rate in Hz"), false;
        } else if (argument == "--channels") {
            if (!integer(options.channels) || (*options.channels != 1 && *options.channels != 2))
                return printError("--channels takes 1 or 2"), false;
        } else if (argument == "--select") {
            const char* startText = value("a start and an end");
            const char* endText = startText ? value("an end") : nullptr;
            auto start = startText ? parsePosition(startText) : std::nullopt;
            auto end = endText ? parsePosition(endText) : std::nullopt;
            if (!start || !end)
                return printError("--select takes two positions: seconds, N% or Ns frames"), false;
            options.steps.emplace_back(EditCommand::setSelection, *start, *end);
        } else if (argument == "--mix" || argument == "--insert-silence") {
            const char* text = value("a number");
            double number = 0;
            if (!text || !parseNumber(text, number) || (argument == "--insert-silence" && number < 0))
                return printError(argument + " needs a number"), false;
            TypedStep step(argument == "--mix" ? EditCommand::Mix : EditCommand::InsertSilence);
            step.value = number;
            options.steps.push_back(step);
        } else if (argument == "--crossfade") {
            const char* text = value("a length in seconds");
            TypedStep step(TypedStep::Crossfade, "crossfade");
            if (!text || !parseNumber(text, step.value) || !(step.value > 0))
                return printError("--crossfade needs a length in seconds"), false;
            options.steps.push_back(step);
        } else if (argument == "--at-end" || argument == "--curves") {
            if (options.steps.empty() || options.steps.back().source != TypedStep::Crossfade)
                return printError(argument + " follows --crossfade"), false;
            TypedStep& step = options.steps.back();
            if (argument == "--at-end") {
                step.atEnd = true;
                continue;
            }
            const char* text = value("two curves");
            if (!text || !parseCurves(text, step.fadeOutCurve, step.fadeInCurve))
                return printError("--curves takes OUT,IN: 0 none, 1 linear, 2 logarithmic"), false;
        } else if (argument == "--effect" || argument == "--chain") {
            const char* text = value(argument == "--effect" ? "an effect location" : "a chain name");
            if (!text)
                return false;
            std::string name = text;
            // A bare display name means one of the editor's own effects.
            if (argument == "--effect" && name.find('<') == std::string::npos)
                name = effectLocation(name, builtinEffectModuleName);
            options.steps.emplace_back(argument == "--effect" ? TypedStep::Effect : TypedStep::Chain, name);
        } else if (argument == "--expression") {
            const char* text = value("a formula");
            if (!text)
                return false;
            options.steps.emplace_back(TypedStep::Expression, text);
        } else if (argument == "--let" || argument == "--only") {
            const char* text = value(argument == "--let" ? "NAME=VALUE" : "left or right");
            if (!text || options.steps.empty() || options.steps.back().source != TypedStep::Expression)
                return printError(argument + " follows --expression"), false;
            TypedStep& step = options.steps.back();
            std::string given = text;
            if (argument == "--only") {
                if (given != "left" && given != "right")
                    return printError("--only takes left or right"), false;
                step.channel = given == "left" ? 1 : 2;
                continue;
            }
            if (!parseFormulaValue(given, step.variables, step.timeGiven))
                return printError("--let takes n, t, f, x or y = a number, as f=440"), false;
        } else if (argument == "--preset") {
            const char* text = value("a preset name");
            if (!text || options.steps.empty() || options.steps.back().source != TypedStep::Effect)
                return printError("--preset follows --effect"), false;
            options.steps.back().preset = text;
        } else if (argument == "--set") {
            const char* text = value("NAME=VALUE");
            if (!text || options.steps.empty() || options.steps.back().source != TypedStep::Effect)
                return printError("--set follows --effect"), false;
            TypedStep& step = options.steps.back();
            FieldAssignment assignment;
            if (auto failure = parseEffectField(step.name, text, assignment))
                return printError(*failure), false;
            step.settings.push_back(assignment);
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
    ForcedInput& input = options.input;
    if (options.rawFormat || input.rate || input.channels || input.skip) {
        input.type = "Raw";
        input.format = options.rawFormat ? options.rawFormat : options.type == "Raw" ? options.format : std::nullopt;
    }
    return true;
}


// The formula over the selection, as the evaluator's OK does; nullopt when
// done, else the message.
std::optional<std::string> evaluate(SoundDocument& document, const TypedStep& step, Ofx::Progress& progress)
{
    EvaluationRequest request;
    request.formula = step.name;
    request.destination = &document;
    request.sounds = {&document};
    request.progress = &progress;
    request.variables = step.variables;
    if (!step.timeGiven)
        request.variables.t = static_cast<double>(document.selectionStart) / document.rate();
    int32_t selectedBefore = document.channelSelection;
    if (step.channel != -1 && document.channels() == 2)
        document.channelSelection = step.channel;
    EvaluationResult result = evaluateIntoSelection(request);
    document.channelSelection = selectedBefore;
    if (result.code == 0)
        return std::nullopt;
    std::string text = "error " + std::to_string(result.code) + ": " + ExpressionError::message(result.code);
    if (result.inFormula)
        text += " (at character " + std::to_string(result.errorPosition + 1) + ")";
    if (result.fileError)
        text += std::string(" ") + Oerr::message(result.fileError);
    return text;
}

// Converts the whole sound to another rate, as the resample command does.
bool resample(SoundDocument& document, int rate)
{
    if (rate == document.rate())
        return true;
    document.selectionStart = 0;
    document.selectionEnd = document.length();
    document.channelSelection = -1;
    Train train(nullptr, new TransformReader(document, 0, document.length(), -1));
    train.appendOwn(makeTransform<TransformResample>(document.rate(), rate));
    document.applyTrain(train);
    document.setRate(rate);
    return true;
}

} // namespace

int processCommand(EngineContext& engine, int argc, char** argv)
{
    Options options;
    if (!parseArguments(argc, argv, options))
        return exitUsage;
    followStoredStartupOptions(engine.settings());
    TerminalAsker asker;
    TerminalProgress progress;
    DocumentContext documents = makeDocumentContext(engine);
    try {
        SoundDocument::OpenOptions open;
        open.asker = &asker;
        open.quiet = true;
        if (options.input.wanted() && !options.input.applyTo(open))
            return exitUsage;
        SoundDocument document(documents, options.in, TempFileKind, &progress, open);
        document.progress = &progress;
        for (const TypedStep& typed : options.steps) {
            if (typed.source != TypedStep::Edit) {
                // Fields set on the command line go over the preset before
                // the effect runs; a value out of range is bad usage.
                std::optional<std::string> badSettings;
                SettingsStep setFields;
                if (!typed.settings.empty())
                    setFields = [&](Ofx::Effect& effect, Train&) {
                        EffectLocation where = splitEffectLocation(typed.name);
                        badSettings
                            = changeEffectSettings(effect, *builtinSettingsFields(where.displayName), typed.settings);
                        return !badSettings;
                    };
                auto failure = typed.source == TypedStep::Effect ? runEffect(document, typed.name, typed.preset, setFields)
                    : typed.source == TypedStep::Chain           ? runChain(document, typed.name)
                    : typed.source == TypedStep::Expression      ? evaluate(document, typed, progress)
                                                                 : crossfadeFromClipboard(document, typed.value, typed.fadeOutCurve, typed.fadeInCurve, typed.atEnd);
                if (badSettings) {
                    printError(typed.name + ": " + *badSettings);
                    return exitUsage;
                }
                if (failure) {
                    printError(typed.name + ": " + *failure);
                    return exitFailure;
                }
                continue;
            }
            std::unique_ptr<EditCommand> step = typed.make(document.rate());
            step->apply(document, [&](const std::string& line) { printError(std::string(step->name()) + ": " + line); });
            if (document.lastError() != 0)
                return failWith(document.lastError(), asker);
        }
        if (options.rate)
            resample(document, static_cast<int>(*options.rate));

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
        if (format->Channels() != channels && format->SetChannels(channels) != 0)
            return failWith(Oerr::FormatNotSupported, asker);
        int code = document.saveAs(options.out, *format, false);
        return code == 0 ? exitSuccess : failWith(code, asker);
    } catch (const PluginFault& fault) {
        printError(fault.what());
        return exitFailure;
    } catch (const Oerr::Exception& error) {
        return failWith(error.code(), asker);
    }
}
