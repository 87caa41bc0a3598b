// ostrevan-cli: the editor's engine for scripts and batch work.
#include "commands.h"
#include "terminal.h"

#include "base/errors.h"

#include <cstdio>
#include <cstring>

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

const Command commands[] = {
    { "info", infoCommand,
        "info [--type NAME [--format N] [raw options]] FILE...\n"
        "                            type, format, rate, channels, length, cues, information;\n"
        "                            with --type, files are opened as that headerless type\n"
        "                            (Raw), in entry N of its formats (see formats Raw)\n"
        "      raw options: --raw-rate HZ  --raw-channels 1|2  --raw-skip BYTES (a header left out)" },
    { "process", processCommand,
        "process IN OUT [options] [steps]\n"
        "                            open IN, apply the steps in order, save OUT\n"
        "      options: --type NAME  --format N  --rate HZ  --channels 1|2\n"
        "               --raw-format N and raw options: IN is raw samples in entry N of\n"
        "               the Raw formats (or --format N when --type is Raw)\n"
        "      steps:   --select START END  --copy  --cut  --paste  --overwrite  --replace\n"
        "               --delete  --trim  --mute  --mix DB  --insert-silence SECONDS\n"
        "               --effect LOCATION [--preset NAME]  --chain NAME\n"
        "               --crossfade SECONDS [--at-end] [--curves OUT,IN]  (the clipboard into the\n"
        "               selection's start or end; curves 0 none, 1 linear, 2 logarithmic)\n"
        "      positions: seconds (1.5), a percentage (10%) or frames (4410s);\n"
        "                 a negative position counts back from the end" },
    { "formats", formatsCommand, "formats [TYPE]            the file types, or one type's formats" },
    { "effects", effectsCommand, "effects                   the effects by location, and whether each is available" },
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
    { "config", configCommand, "config dump [KEY]         list the stored settings (below KEY)" },
};

void printUsage(FILE* to)
{
    std::fprintf(to, "Usage: ostrevan-cli COMMAND [arguments]\n\nCommands:\n");
    for (const Command& command : commands)
        std::fprintf(to, "  %s\n", command.usage);
    std::fprintf(to, "  --help                    show this text\n  --version                 show the version\n");
}

} // namespace

int main(int argc, char** argv)
{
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
    for (const Command& command : commands)
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(argc - 2, argv + 2);
    printError(std::string("unknown command: ") + argv[1]);
    printUsage(stderr);
    return exitUsage;
}
