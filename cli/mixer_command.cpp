// ostrevan-cli mixer [options]: lists the lines of a mixer device (speaker
// lines, or with --record the inputs) with their levels, mute and selection,
// after setting what the options ask.
#include "commands.h"
#include "terminal.h"

#include "devices/volume_mixer.h"
#include "engine/engine_context.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One requested setting, applied after the mixer loads and in command-line order. value holds a
// level for Level, and 1 or 0 for Mute and Select.
struct Change {
    enum Kind { Level, Mute, Select } kind;
    std::string line;
    long value;
};

} // namespace

int mixerCommand(EngineContext& engine, int argc, char** argv)
{
    long device = 0;
    bool record = false;
    std::vector<Change> changes;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        long value = 0;
        // A --device not followed by an integer fails every branch and ends as "unknown option:
        // --device". The same holds for --level without an integer, and for --mute or --select
        // without on or off.
        if (std::strcmp(arg, "--device") == 0 && i + 1 < argc && parseInteger(argv[i + 1], device))
            ++i;
        else if (std::strcmp(arg, "--record") == 0)
            record = true;
        else if (std::strcmp(arg, "--level") == 0 && i + 2 < argc && parseInteger(argv[i + 2], value)) {
            changes.push_back({ Change::Level, argv[i + 1], value });
            i += 2;
        } else if ((std::strcmp(arg, "--mute") == 0 || std::strcmp(arg, "--select") == 0) && i + 2 < argc
            && (std::strcmp(argv[i + 2], "on") == 0 || std::strcmp(argv[i + 2], "off") == 0)) {
            // The third character tells "--mute" ('m') apart from "--select" ('s').
            changes.push_back({ arg[2] == 'm' ? Change::Mute : Change::Select, argv[i + 1],
                std::strcmp(argv[i + 2], "on") == 0 ? 1L : 0L });
            i += 2;
        } else {
            printError(std::string("unknown option: ") + arg);
            return exitUsage;
        }
    }
    // Both mixers are built over the same access, but only the one chosen by --record is loaded.
    AlsaMixerAccess access;
    PlaybackMixer playback(access);
    RecordMixer capture(access);
    VolumeMixer& mixer = record ? static_cast<VolumeMixer&>(capture) : playback;
    if (!mixer.load(static_cast<int32_t>(device))) {
        printError(record ? "Recording inputs for this device cannot be opened."
                          : "Playback outputs for this device cannot be opened.");
        return exitFailure;
    }
    for (const Change& change : changes) {
        // An unknown line name stops the command with a usage exit; changes listed before it have
        // already been applied.
        int32_t line = mixer.findName(change.line);
        if (line < 0) {
            printError("no line called " + change.line);
            return exitUsage;
        }
        // A Select change takes effect only with --record; without it, the change is skipped.
        if (change.kind == Change::Level)
            mixer.setLevel(line, static_cast<int32_t>(change.value));
        else if (change.kind == Change::Mute)
            mixer.setMuted(line, change.value != 0);
        else if (record)
            capture.setSelected(line, change.value != 0);
    }
    // The listing comes after the changes, so it shows the new values: name, level and percent
    // sign, then muted, selected and master when they apply, separated by tabs. When the mixer has
    // a master, the last line is marked master.
    for (int32_t line = 0; line < mixer.count(); ++line) {
        const VolumeControl& control = mixer.line(line);
        std::printf("%s\t%d%%%s%s%s\n", control.name.c_str(), mixer.level(line),
            (control.flags & VolumeControl::HasMute) && mixer.muted(line) ? "\tmuted" : "",
            record && capture.isSelected(line) ? "\tselected" : "",
            mixer.hasMaster() && line == mixer.count() - 1 ? "\tmaster" : "");
    }
    return exitSuccess;
}
