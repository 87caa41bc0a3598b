// ostrevan-cli batch [steps] [--type --format --rate] [--out FOLDER] [--jobs N]
//     [--shard K/N|auto] [--skip-done] [--report FILE] FILE|PATTERN...
#include "commands.h"
#include "output_format.h"
#include "stored_options.h"
#include "terminal.h"

#include "audiofile/save_format.h"
#include "config/batch_settings.h"
#include "document/sound_document.h"
#include "effects/effect_manager.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"
#include "tools/batch_job.h"
#include "tools/batch_report_file.h"
#include "tools/batch_shard.h"
#include "tools/step_parser.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Any stat failure, such as a missing path, counts as "not a folder".
bool isFolder(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The run an interrupt cancels; set only while it runs.
std::atomic<BatchJob*> interruptedJob { nullptr };

// This runs in the signal handler. It reads the pointer atomically and only asks the job to
// cancel; run() then returns early.
extern "C" void cancelOnInterrupt(int)
{
    if (BatchJob* job = interruptedJob.load())
        job->cancel();
}

// Options collects the parsed arguments. The request goes on to BatchJob, and the other fields are
// resolved in batchCommand once the settings are loaded.
struct Options {
    BatchRequest request;
    std::string type;
    std::optional<long> format;
    std::optional<std::string> stepsPreset;
    std::optional<std::string> saveSteps;
    std::optional<std::string> reportPath;
    FormatOptions formatOptions;
    StepParser steps;
};

// Each argument is offered first to the step parser, then to the format options, then to the
// options below. A word that no one takes and that does not start with '-' becomes a file or
// pattern entry. On failure a message has already been printed.
bool parseArguments(int argc, char** argv, Options& options)
{
    BatchRequest& request = options.request;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        // value advances i past the option's argument, so the loop does not see it again. It
        // returns null, after printing, when nothing follows.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                printError(argument + " needs " + what);
                return nullptr;
            }
            return argv[++i];
        };
        // Negative numbers are refused here as well, so --format, --rate and --jobs never see
        // them.
        auto integer = [&](long& into) {
            const char* text = value("a whole number");
            if (!text || !parseInteger(text, into) || into < 0)
                return printError(argument + " needs a whole number"), false;
            return true;
        };
        // The step parser may consume several arguments and moves i itself.
        StepParser::Outcome step = options.steps.take(argc, argv, i);
        if (step == StepParser::Outcome::Failed)
            return printError(options.steps.failure()), false;
        if (step == StepParser::Outcome::Taken)
            continue;
        std::string failure;
        // A true result means the argument was recognised. A non-empty failure means it was
        // recognised but its value was bad.
        if (options.formatOptions.take(argc, argv, i, failure)) {
            if (!failure.empty())
                return printError(failure), false;
            continue;
        }
        if (argument == "--steps") {
            const char* text = value("a stored step list's name");
            if (!text)
                return false;
            options.stepsPreset = text;
        } else if (argument == "--save-steps") {
            const char* text = value("a name for the step list");
            if (!text || !*text || std::string(text).find('\\') != std::string::npos)
                return printError("--save-steps needs a name without \\"), false;
            options.saveSteps = text;
        } else if (argument == "--type") {
            const char* text = value("a type name");
            if (!text)
                return false;
            options.type = text;
            // --type and --rate set convertAll, so every file is rewritten even when no edit steps
            // are given.
            request.settings.convertAll = true;
        } else if (argument == "--format") {
            long number = 0;
            if (!integer(number))
                return false;
            options.format = number;
        } else if (argument == "--rate") {
            long number = 0;
            if (!integer(number) || number < 1000 || number > 192000)
                return printError("--rate takes 1000 to 192000 Hz"), false;
            request.settings.rateBox = true;
            request.settings.rate = static_cast<int>(number);
            request.settings.convertAll = true;
        } else if (argument == "--out") {
            const char* text = value("a folder");
            if (!text)
                return false;
            request.settings.commonFolder = true;
            request.settings.folder = text;
        } else if (argument == "--overwrite-outputs") {
            request.settings.overwrite = true;
        } else if (argument == "--jobs") {
            long number = 0;
            if (!integer(number) || number < 1 || number > 64)
                return printError("--jobs takes 1 to 64"), false;
            request.jobs = static_cast<int>(number);
        } else if (argument == "--shard") {
            const char* text = value("K/N or auto");
            if (!text)
                return false;
            if (std::string(text) == "auto") {
                // auto takes the shard from the Slurm array task variables read through getenv. A
                // missing or inconsistent variable is reported through task.error.
                SlurmArrayShard task = slurmArrayShard([](const char* name) { return std::getenv(name); });
                if (!task.shard)
                    return printError(task.error), false;
                request.shard = task.shard;
            } else if (!(request.shard = parseBatchShard(text))) {
                return printError("--shard takes K/N (1 <= K <= N) or auto"), false;
            }
        } else if (argument == "--skip-done") {
            request.skipDone = true;
        } else if (argument == "--report") {
            const char* text = value("a file");
            if (!text)
                return false;
            options.reportPath = text;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return printError("unknown option: " + argument), false;
        } else {
            request.entries.push_back(argument);
        }
    }
    // Steps are moved out only after the loop, so typed steps from anywhere on the line are
    // collected.
    request.steps = std::move(options.steps.steps());
    // --save-steps on its own only stores a list, so it needs no files.
    if (request.entries.empty() && !options.saveSteps)
        return printError("batch needs files or patterns"), false;
    if (options.stepsPreset && !request.steps.empty())
        return printError("--steps and typed steps cannot be mixed"), false;
    if (options.format && options.type.empty())
        return printError("--format needs --type"), false;
    if (!options.formatOptions.settings.empty() && options.type.empty())
        return printError("--option needs --type"), false;
    return true;
}

} // namespace

// The order matters: arguments are checked before stored settings are read. The preset steps are
// loaded before they can be saved or checked for work. The output format and folder are validated
// before the report is opened. The interrupt handler covers only job.run().
int batchCommand(EngineContext& engine, int argc, char** argv)
{
    Options options;
    if (!parseArguments(argc, argv, options))
        return exitUsage;
    followStoredStartupOptions(engine);
    BatchRequest& request = options.request;
    if (options.stepsPreset) {
        // A stored list is checked step by step: a record that is no edit
        // step is left out with a warning.
        for (const StoredBatchStep& stored : loadBatchSteps(engine.settings(), *options.stepsPreset)) {
            if (auto step = batchStepFrom(stored))
                request.steps.push_back(*step);
            else
                printError("step \"" + stored.caption + "\" of " + *options.stepsPreset + " is damaged and left out");
        }
        // This also catches a name with nothing stored under it, or a list whose records were all
        // damaged.
        if (request.steps.empty())
            return printError("no steps are stored as " + *options.stepsPreset), exitUsage;
    }
    if (options.saveSteps) {
        if (request.steps.empty())
            return printError("--save-steps needs steps"), exitUsage;
        std::vector<StoredBatchStep> stored;
        for (const BatchStep& step : request.steps)
            stored.push_back(storedStepOf(step));
        saveBatchSteps(engine.settings(), stored, *options.saveSteps);
        // Saving without entries ends the command here, successfully.
        if (request.entries.empty())
            return exitSuccess;
    }
    if (request.steps.empty() && !request.settings.convertAll)
        return printError("nothing to do: give steps, --steps, --type or --rate"), exitUsage;
    if (!options.type.empty()) {
        // No output path is passed, so the type is found by name only.
        const OutputType type = chooseOutputType(engine.plugins().audio.modules(), options.type, {});
        if (!type)
            return printError("no writable file type is called " + options.type), exitUsage;
        request.extension = firstExtension(*type.type);
        std::optional<long> entry = options.format;
        // A setting the type does not take stops the run before any file.
        {
            // The trial uses 2 channels at 44100 Hz only to test the format options once. A bad
            // --option then fails before any file is touched, not once per file.
            Referencer<Oap::Format> trial = chooseOutputFormat(type, entry, 2, 44100, nullptr);
            std::string failure;
            if (trial && !options.formatOptions.applyTo(*trial, failure))
                return printError(failure), exitUsage;
        }
        // Each document gets a format built from its own channel count, rate and current format.
        // If the options cannot be applied, an empty Referencer is returned for that document.
        request.outputFormat = [type, entry, settings = options.formatOptions](SoundDocument& document) {
            Referencer<Oap::Format> format
                = chooseOutputFormat(type, entry, document.channels(), document.rate(), document.format.get());
            std::string failure;
            if (format && !settings.applyTo(*format, failure))
                return Referencer<Oap::Format>();
            return format;
        };
    } else if (request.settings.convertAll) {
        // Only the rate changes: each file keeps its own type.
        request.outputFormat = [&modules = engine.plugins().audio.modules()](SoundDocument& document) -> Referencer<Oap::Format> {
            // A document with no format of its own gets no output format.
            if (!document.format)
                return {};
            const char* owner = document.format->moduleName;
            // If the document names no module, or a name that is not found, the built-in module
            // supplies the format.
            const AudioModule* module = owner ? findModule(modules, owner) : nullptr;
            return formatFor(module ? *module : builtinModuleOf(modules), document.format->TypeName(),
                document.channels(), document.rate(), document.format.get());
        };
    }
    if (request.settings.commonFolder && !isFolder(request.settings.folder))
        return printError("no such folder: " + request.settings.folder), exitUsage;

    BatchReportFile report;
    if (options.reportPath && !report.open(*options.reportPath))
        return printError("cannot open the report " + *options.reportPath + ": " + std::strerror(errno)), exitUsage;

    request.storageKind = storedStorageKind(engine.settings());
    DocumentContext documents = makeDocumentContext(engine);
    BatchJob job(documents, std::move(request));
    // The file name and ": " are printed only when a file is named, so general messages stand
    // alone.
    job.setReport([](BatchSeverity, const std::string& file, const std::string& line) {
        std::fprintf(stderr, "%s%s%s\n", file.c_str(), file.empty() ? "" : ": ", line.c_str());
    });
    if (report.isOpen())
        job.setFinished([&report, path = *options.reportPath](const BatchFileOutcome& outcome) {
            if (!report.append(outcome))
                printError("cannot append to the report " + path + ": " + std::strerror(errno));
        });
    // The pointer is set before the handler is installed. It is cleared only after the previous
    // handler is restored, so the handler never sees a job that has gone out of scope.
    interruptedJob = &job;
    struct sigaction cancel {
    }, before {};
    cancel.sa_handler = cancelOnInterrupt;
    sigemptyset(&cancel.sa_mask);
    // The previous SIGINT action is kept in before and restored right after the run.
    sigaction(SIGINT, &cancel, &before);
    BatchSummary summary = job.run();
    sigaction(SIGINT, &before, nullptr);
    interruptedJob = nullptr;
    // A cancelled run fails whatever its file results were.
    if (job.cancelled())
        return exitFailure;
    // Every file must succeed. With zero files, 0 == 0 counts as success.
    return summary.successes == summary.files ? exitSuccess : exitFailure;
}
