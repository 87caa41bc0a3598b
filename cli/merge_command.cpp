// ostrevan-cli merge OUT IN... [--type NAME] [--format N] [--rate HZ]
// [--channels 1|2]: the inputs end to end in one new file.
#include "commands.h"
#include "output_format.h"
#include "stored_options.h"
#include "terminal.h"

#include "audiofile/audio_register.h"
#include "audiofile/host_open.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"
#include "storage/storage_context.h"
#include "storage/temporary_files.h"
#include "tools/file_merger.h"

#include <optional>
#include <string>
#include <vector>

// The first positional argument is the output, and the remaining positional arguments are the
// inputs in command-line order. Options may come anywhere among them.
int mergeCommand(EngineContext& engine, int argc, char** argv)
{
    std::vector<std::string> files;
    std::string typeName;
    std::optional<long> entry, rate, channels;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        // Reads the next argument as an integer within [low, high], stores it and consumes it by
        // advancing the outer i. For example, "--rate 500" fails with "--rate takes a rate from
        // 1000 to 192000 Hz".
        auto number = [&](std::optional<long>& into, long low, long high, const char* what) {
            long value = 0;
            if (i + 1 >= argc || !parseInteger(argv[i + 1], value) || value < low || value > high) {
                printError(argument + " takes " + what);
                return false;
            }
            into = value;
            ++i;
            return true;
        };
        if (argument == "--type") {
            if (i + 1 >= argc)
                return printError("--type takes a type name"), exitUsage;
            typeName = argv[++i];
        } else if (argument == "--format") {
            if (!number(entry, 0, 10000, "an entry of the type's formats"))
                return exitUsage;
        } else if (argument == "--rate") {
            if (!number(rate, 1000, 192000, "a rate from 1000 to 192000 Hz"))
                return exitUsage;
        } else if (argument == "--channels") {
            if (!number(channels, 1, 2, "1 or 2"))
                return exitUsage;
        } else if (argument.size() > 1 && argument[0] == '-') {
            printError("unknown option: " + argument);
            return exitUsage;
        } else {
            files.push_back(argument);
        }
    }
    // At least three names are needed: the output and two inputs.
    if (files.size() < 3) {
        printError("merge needs an output file and at least two inputs");
        return exitUsage;
    }
    followStoredStartupOptions(engine);
    // With --type, the type is chosen by name; otherwise it is chosen by the output's extension.
    const OutputType type = chooseOutputType(engine.plugins().audio.modules(), typeName, files[0]);
    if (!type) {
        printError(typeName.empty() ? "no writable file type has the extension of " + files[0]
                                    : "no writable file type is called " + typeName);
        return exitUsage;
    }
    // The first input's rate and channels unless told otherwise.
    int firstRate = 44100, firstChannels = 2;
    // The first input is opened only to read its rate and channels. If it has no current format,
    // the defaults of 44100 Hz and 2 channels stay.
    try {
        OpenRequest open;
        open.path = absolutePath(files[1]);
        open.quiet = true;
        Referencer<Oap::AudioFile> first = openAudioFile(engine.plugins().audio.modules(), open);
        Referencer<Oap::Format> format(first->CurrentFormat());
        if (format) {
            firstRate = format->Rate();
            firstChannels = format->Channels();
        }
    } catch (const Oerr::Exception& failure) {
        // A first input that cannot be opened stops the merge before any output is written.
        printError(files[1] + ": " + Oerr::message(failure.code()));
        return exitFailure;
    }
    // Explicit options win: with --rate 48000 and a first input at 44100 Hz, the output rate is
    // 48000.
    int outputChannels = channels ? static_cast<int>(*channels) : firstChannels;
    int outputRate = rate ? static_cast<int>(*rate) : firstRate;
    // --format picks an entry of the type's formats; without it, the format is picked for the
    // output's channels and rate, with no current format to start from.
    Referencer<Oap::Format> format = chooseOutputFormat(type, entry, outputChannels, outputRate, nullptr);
    if (!format) {
        printError("no such format of " + std::string(type.type->name));
        return exitUsage;
    }
    // Only an explicit --channels is enforced. If the chosen format has another channel count,
    // SetChannels is tried, and a nonzero return means the format refuses.
    if (channels && format->Channels() != outputChannels && format->SetChannels(outputChannels) != 0) {
        printError(std::string(type.type->name) + " cannot take " + std::to_string(outputChannels) + " channels here");
        return exitUsage;
    }

    TerminalProgress progress;
    MergeRequest request;
    // The workspace folder is the one runInEngine set for this run.
    request.workspace = engine.storage().workspaceFolder();
    request.destination = absolutePath(files[0]);
    for (size_t i = 1; i < files.size(); ++i)
        request.inputs.push_back(absolutePath(files[i]));
    // request.format is a raw pointer; the local format holder keeps the format alive through
    // mergeFiles.
    request.format = format.get();
    request.rate = outputRate;
    request.progress = &progress;
    MergeResult result = mergeFiles(engine.plugins().audio.modules(), request);
    // A nonzero code fails the command; a failure with an empty message prints nothing and sets
    // only the exit status.
    if (result.code == 0)
        return exitSuccess;
    if (!result.message.empty())
        printError(result.message);
    return exitFailure;
}
