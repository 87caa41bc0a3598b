// ostrevan-cli: the editor's engine for scripts and batch work.
#include "commands.h"
#include "stored_options.h"
#include "terminal.h"

#include "base/errors.h"
#include "base/rename_records.h"
#include "document/journal_recovery.h"
#include "config/on_demand_store.h"
#include "engine/engine_context.h"
#include "storage/temporary_files.h"
#include "storage/workspace.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// One row of the dispatch table. name is compared exactly with argv[1], run receives the engine
// and the arguments that follow the name, and usage serves both help output and shell completion.
struct Command {
    const char* name;
    int (*run)(EngineContext& engine, int argc, char** argv);
    const char* usage;
    // Whether the command opens files or runs effects, and so loads the
    // plug-in modules; the others run on the built-in modules alone.
    bool loadsPlugins = false;
};

// Help lists the commands in table order, and completion receives them in that order. Lookup takes
// the first exact name match. play, record, mixer, devices and config keep loadsPlugins false.
const Command commands[] = {
    { "info", infoCommand,
        "info [--type NAME [--format N] [raw options]] FILE...\n"
        "                            type, format, rate, channels, length, cues, information;\n"
        "                            with --type, files are opened as that headerless type\n"
        "                            (Raw), in entry N of its formats (see formats Raw)\n"
        "      raw options: --raw-rate HZ  --raw-channels 1|2  --raw-skip BYTES (a header left out)",
        true },
    { "process", processCommand,
        "process IN OUT [options] [steps]\n"
        "                            open IN, apply the steps in order, save OUT\n"
        "      options: --type NAME  --format N  --rate HZ  --channels 1|2\n"
        "               --option NAME=VALUE: a setting of OUT's type: FLAC level=0..8,\n"
        "               Ogg Vorbis quality=-1..10, Opus bitrate=6..510 (kb/s)\n"
        "               (NAME any writable type of 'formats', plug-in types too, or\n"
        "               \"Name <Module>\"; without --type OUT's extension chooses)\n"
        "               --raw-format N and raw options: IN is raw samples in entry N of\n"
        "               the Raw formats (or --format N when --type is Raw)\n"
        "               --input-type NAME: IN is of that headerless type (Dialogic), in\n"
        "               entry --raw-format N of its formats, as info --type reads it\n"
        "      steps:   --select START END  --copy  --cut  --paste  --overwrite  --replace\n"
        "               --delete  --trim  --mute  --mix DB  --insert-silence SECONDS\n"
        "               --effect LOCATION [--preset NAME] [--set FIELD=VALUE]...  --chain NAME\n"
        "               --crossfade SECONDS [--at-end] [--curves OUT,IN]  (the clipboard into the\n"
        "               selection's start or end; curves 0 none, 1 linear, 2 logarithmic)\n"
        "               --expression FORMULA [--let NAME=VALUE]... [--only left|right]\n"
        "               (the formula's values in place of the selection, one per frame and\n"
        "               channel: n the frame counter, t seconds, f x y the values --let sets,\n"
        "               N frames, T seconds per frame; wave(k) the selection's frame k)\n"
        "      positions: seconds (1.5), a percentage (10%) or frames (4410s);\n"
        "                 a negative position counts back from the end",
        true },
    { "merge", mergeCommand,
        "merge OUT IN... [--type NAME] [--format N] [--rate HZ] [--channels 1|2]\n"
        "                            the inputs end to end in one new file, converted to its\n"
        "                            rate and channels (the first input's unless given)",
        true },
    { "cues", cuesCommand,
        "cues auto IN OUT (--silence DB SECONDS [--separation S] [--placement PERCENT]\n"
        "                 | --interval SECONDS [--start S])\n"
        "                            cues at the silences of IN (quieter than DB for at least\n"
        "                            SECONDS) or at intervals, saved with IN's sound as OUT\n"
        "  cues text IN              IN's cues as text: time, frame, name, description",
        true },
    { "split", splitCommand,
        "split IN FOLDER [--names | --numbers PATTERN [--first N]] [--cd | --type NAME [--format N]]\n"
        "      [--overwrite]        one file per cue of IN: named after the cues, or numbered into\n"
        "                            the '#'s of PATTERN (track###); --cd: 44.1 kHz 16-bit stereo WAV\n"
        "                            in whole sectors; else IN's own type and format",
        true },
    { "batch", batchCommand,
        "batch [steps [--save-steps NAME] | --steps NAME] [--type NAME [--format N] [--option NAME=VALUE]...]\n"
        "      [--rate HZ] [--out FOLDER] [--overwrite-outputs] [--jobs N] [--shard K/N|auto] [--skip-done]\n"
        "      [--report FILE] FILE|PATTERN...\n"
        "                            the same steps on every file, each saved beside its source\n"
        "                            or into FOLDER (converted with --type or --rate); --steps\n"
        "                            runs a stored step list, --save-steps stores one; --jobs N processes N files at "
        "once.\n"
        "                            Report lines go to stderr; exit 1 when a file failed\n"
        "      --shard K/N: only share K of N, by each path's text (the same file always in the same\n"
        "               share); auto: this Slurm array task's share (SLURM_ARRAY_TASK_ID, _MIN, _COUNT)\n"
        "      --skip-done: leave out files whose output exists (outputs are named only once complete)\n"
        "      --report FILE: append a JSON line per file: input, output, status (done, skipped,\n"
        "               failed, cancelled), message, seconds; shards may share one report\n"
        "      steps:   --select START END (seconds, N% or Ns frames, negative from the end)  --copy\n"
        "               --cut  --paste  --overwrite  --replace  --delete  --trim  --mute  --mix DB\n"
        "               --insert-silence SECONDS  --effect LOCATION [--preset NAME] [--set FIELD=VALUE]...\n"
        "               --chain NAME  --expression FORMULA [--let NAME=VALUE]... [--only left|right]\n"
        "               --crossfade SECONDS [--at-end] [--curves OUT,IN]  (process's steps; a\n"
        "               stored list keeps every one)",
        true },
    { "loudness", loudnessCommand,
        "loudness [--json] FILE...  integrated loudness (LUFS), loudness range (LU), true peak\n"
        "                            (dBTP) and the largest momentary and short-term loudness;\n"
        "                            --json: one line per file with file, integrated, range,\n"
        "                            true_peak, momentary_max, short_term_max (null for silence)",
        true },
    { "formats", formatsCommand,
        "formats [TYPE]            the file types with their modules, or one type's formats",
        true },
    { "effects", effectsCommand, "effects                   the effects by location, and whether each is available",
        true },
    { "play", playCommand,
        "play FILE [options]       play FILE through the output device until its end\n"
        "      options: --start S  --end S  --speed X (0.01-5)  --balance B (-1 left, 1 right)\n"
        "               --volume G  --latency S  --bits 16|24|32\n"
        "               --device NAME (alsa:PCM, pulse:SINK or the default platform's NAME)\n"
        "               --rewind-at S (play backwards from the frame heard after S seconds)\n"
        "               --effect LOCATION [--preset NAME] (heard through the effect)" },
    { "record", recordCommand,
        "record OUT [options]      record from the capture device into OUT until Ctrl+C\n"
        "      options: --seconds S (stop by itself)  --rate HZ  --channels 1|2  --bits 16|24|32\n"
        "               --threshold DB --hold S --prebuffer S (record only passages above DB)\n"
        "               --stop-after S (end as Ctrl+C does once S seconds are recorded)\n"
        "               --device NAME (alsa:PCM, pulse:SOURCE or the default platform's NAME)" },
    { "mixer", mixerCommand,
        "mixer [options]           the lines of a mixer device with their levels\n"
        "      options: --device N (0 the default mixer, then the cards)  --record (the inputs)\n"
        "               --level LINE PERCENT  --mute LINE on|off  --select LINE on|off" },
    { "devices", devicesCommand,
        "devices [--alsa|--server]  the troubleshooting report: mixer levels, then each playback\n"
        "                            and record device with what it can do" },
    { "config", configCommand, "config dump [KEY]         list the stored settings (below KEY)" },
    { "cd", cdCommand,
        "cd [--device D] [--sectors F] [--overlap T] [--swap] toc | rip TRACK OUT [--type NAME]\n"
        "   [--format N] [--lookup | --server HOST[:PORT]/PATH]\n"
        "                            a CD's tracks, starts, lengths and disc id, or track TRACK\n"
        "                            saved as OUT; D is a drive number or path (/dev/sr0); F\n"
        "                            sectors per read (6-27, 12), T overlap sectors (0-25, 3);\n"
        "                            --swap for drives that give samples big-endian; --lookup\n"
        "                            writes the album, artist, title, year and genre of the\n"
        "                            editor's title cache or the track database into OUT (the\n"
        "                            editor's server, or --server's)",
        true },
};

// Called with stdout when help is asked for, and with stderr when the arguments are wrong.
void printUsage(FILE* to)
{
    std::fprintf(to, "Usage: ostrevan-cli COMMAND [arguments]\n\nCommands:\n");
    for (const Command& command : commands)
        std::fprintf(to, "  %s\n", command.usage);
    // --help and --version are recognised only as the first argument; see main.
    std::fprintf(to, "  --help                    show this text\n  --version                 show the version\n");
}

// Whether the user asked for a command's usage: "--help" anywhere among its
// arguments, or "-h" first (later a "-h" may be a value, as in an expression).
bool asksForHelp(int argc, char** argv)
{
    for (int index = 0; index < argc; ++index)
        if (std::strcmp(argv[index], "--help") == 0)
            return true;
    // The argc check keeps argv[0] from being read when the command has no arguments.
    return argc > 0 && std::strcmp(argv[0], "-h") == 0;
}

// Runs a command in an engine context of this run.
int runInEngine(bool loadsPlugins, const std::function<int(EngineContext&)>& run)
{
    // Temporary stores live in a workspace of this run, removed at exit; a
    // killed run's is removed by the next one.
    std::string root = workspacesRoot();
    // Sweeping before creating removes the workspaces of earlier killed runs without touching the
    // one this run is about to make.
    sweepAbandonedWorkspaces(root);
    // create may return null. The storage folders are then left unset (see below) and the storage
    // keeps whatever folders it had before.
    std::unique_ptr<Workspace> workspace = Workspace::create(root);
    // Plug-ins of the program's folder (or $OSTREVAN_PLUGIN_ROOT), closed
    // only after the command released all it made.
    std::unique_ptr<ConfigStore> settings
        = userStoreOnDemand([](const ConfigStoreError& error) { printError(unusableStoreText(error)); });
    // The plug-ins stay empty unless asked for, so commands without loadsPlugins run on the
    // built-in modules only.
    EngineContext::Plugins plugins;
    if (loadsPlugins)
        plugins = { pluginRoot(), storedPluginKinds(*settings) };
    // The engine is declared after the workspace, so it is destroyed first. Everything the engine
    // made is released before the workspace is destroyed.
    EngineContext engine(std::move(settings), plugins);
    if (workspace) {
        // Temporary files and the workspace folder both point at this run's one workspace folder.
        engine.storage().setTemporaryFolder(workspace->folder());
        engine.storage().setWorkspaceFolder(workspace->folder());
    }
    try {
        // The engine outlives the catch, so the error is printed before the plug-in libraries are
        // closed.
        return run(engine);
    } catch (const std::exception& error) {
        // A plug-in's own failure, with its text; the managers still close
        // the libraries in order.
        printError(error.what());
        return exitFailure;
    }
}

} // namespace

// Arguments are checked in a fixed order: none at all, then help, then version, then completion,
// and only then the command table. So "--help" or "--version" after a command name is left to that
// command.
int main(int argc, char** argv)
{
    // argc below 2 means only the program name was given.
    if (argc < 2) {
        printUsage(stderr);
        return exitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(stdout);
        return exitSuccess;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("ostrevan-cli 0.1");
        return exitSuccess;
    }
    if (std::strcmp(argv[1], "--complete") == 0) {
        // The completion command receives every command's name and usage from the same table the
        // help text uses.
        std::vector<CommandUsage> usages;
        for (const Command& command : commands)
            usages.push_back({ command.name, command.usage });
        // Completion always loads the plug-ins and receives the arguments after "--complete".
        // usages is captured by reference and lives until runInEngine returns.
        return runInEngine(
            true, [&](EngineContext& engine) { return completionCommand(engine, usages, argc - 2, argv + 2); });
    }
    for (const Command& command : commands)
        if (std::strcmp(argv[1], command.name) == 0) {
            // Help is answered before any engine is built, so it needs no workspace, settings or
            // plug-ins.
            if (asksForHelp(argc - 2, argv + 2)) {
                std::printf("Usage: ostrevan-cli %s\n", command.usage);
                return exitSuccess;
            }
            // The command runs with argv shifted past the program and command names, so argv[0] is
            // its first argument.
            return runInEngine(
                command.loadsPlugins, [&](EngineContext& engine) { return command.run(engine, argc - 2, argv + 2); });
        }
    // An unknown command prints the error and then the full usage text, both to stderr.
    printError(std::string("unknown command: ") + argv[1]);
    printUsage(stderr);
    return exitUsage;
}
