/*
 * Builds the format that input files are opened with instead of being probed, for headerless
 * readable types of the built-in module, and parses the --raw- options that adjust it.
 * parseRawOption fills the optional rate, channels and skip fields that make later reads. make
 * finds the type in the built-in interface, picks one of its listed formats, clones it and applies
 * the channels, rate and skipped bytes. applyTo calls make once, then installs an association that
 * hands each opened file its own clone, with the built-in module left out of probing.
 */
#include "forced_input.h"

#include "terminal.h"

#include "audiofile/audio_register.h"
#include "audiofile/raw_format.h"

#include <cstring>

// The loop does not stop at a match, so if names repeat the last matching entry is used. It must
// be both headerless and readable.
Referencer<Oap::Format> ForcedInput::make(const std::vector<AudioModule>& modules) const
{
    const Oap::Interface& table = builtinInterface();
    const Oap::TypeEntry* entry = nullptr;
    for (int i = 0; i < table.typeCount; ++i)
        if (type == table.types[i].name)
            entry = &table.types[i];
    if (!entry || !(entry->flags & Oap::Headerless) || !(entry->flags & Oap::CanRead)) {
        printError("no headerless file type is called " + type);
        return {};
    }
    Referencer<Oap::AudioFile> file(createAudioFile(builtinModuleOf(modules), entry->name));
    Referencer<Oap::FormatList> formats(file ? file->Formats() : nullptr);
    if (!formats || formats->count == 0) {
        printError(type + " lists no formats");
        return {};
    }
    // chosen stays -1 only until one of the branches below sets it.
    int chosen = -1;
    if (format) {
        // Only the upper bound of an explicit entry is checked here.
        if (*format >= formats->count) {
            printError("no such format of " + type);
            return {};
        }
        chosen = static_cast<int>(*format);
    } else {
        // The default for the channels asked for, else the first default.
        int wantedChannels = static_cast<int>(channels.value_or(1));
        // The scan runs from the end. The first default it meets is taken, and any lower default
        // with the wanted channel count replaces it. With defaults at 0 (mono) and 3 (stereo):
        // wanting 2 gives 3, wanting 1 gives 0. When no default has the wanted count, the
        // highest-numbered default remains.
        for (int i = formats->count - 1; i >= 0; --i) {
            Oap::Format* listed = formats->Get(i);
            if ((listed->Flags() & Oap::DefaultFormat) && (chosen < 0 || listed->Channels() == wantedChannels))
                chosen = i;
        }
        // A list with no default format falls back to entry 0.
        chosen = chosen < 0 ? 0 : chosen;
    }
    Referencer<Oap::Format> made(formats->Get(chosen)->Clone());
    if (!made)
        return {};
    // Marking the clone as built-in keeps info from printing a module line for it.
    made->moduleName = builtinModuleName;
    // Channels are set before the rate; a nonzero return means the format refused the value.
    if (channels && made->SetChannels(static_cast<int>(*channels)) != 0) {
        printError(type + " cannot have " + std::to_string(*channels) + " channels");
        return {};
    }
    // The rate is applied only to formats that accept any rate, and 44100 is used when none was
    // given. For any other format a --raw-rate is silently ignored.
    if (made->Flags() & Oap::AnyRate) {
        if (made->SetRate(static_cast<int>(rate.value_or(44100))) != 0) {
            printError(type + " cannot have the rate " + std::to_string(*rate));
            return {};
        }
    }
    if (skip) {
        // Only a raw format has header bytes to skip, so --raw-skip with any other type is
        // refused.
        auto* raw = dynamic_cast<RawFormat*>(made.get());
        if (!raw) {
            printError(type + " has no header bytes to skip");
            return {};
        }
        raw->skipBytes = static_cast<int>(*skip);
    }
    return made;
}

bool ForcedInput::applyTo(SoundDocument::OpenOptions& options, const std::vector<AudioModule>& modules)
{
    Referencer<Oap::Format> made = make(modules);
    if (!made)
        return false;
    // openModules_ is a member, so options.modules stays valid for as long as this ForcedInput
    // lives. The copy of the built-in module is disabled, so probing passes over it.
    AudioModule builtin = builtinModuleOf(modules);
    builtin.enabled = false;
    openModules_ = { builtin };
    options.modules = &openModules_;
    // made is captured by value and kept alive by the lambda. Whatever the path, each call hands
    // out a new clone, with moduleName copied over, so every file gets its own format object.
    options.forced.association = [made](const std::string&) -> Oap::Format* {
        Oap::Format* copy = made->Clone();
        if (copy)
            copy->moduleName = made->moduleName;
        return copy;
    };
    return true;
}

// Each entry pairs a flag with the member it fills and its inclusive range. A matching flag
// returns true even when its value is bad, so the caller never takes the flag for a file name;
// e.g. "--raw-channels 3" sets bad.
bool parseRawOption(int argc, char** argv, int& i, ForcedInput& forced, bool& bad)
{
    struct Option {
        const char* flag;
        std::optional<long> ForcedInput::*field;
        long least, most;
    };
    const Option options[] = {
        { "--raw-rate", &ForcedInput::rate, 1, 192000 },
        { "--raw-channels", &ForcedInput::channels, 1, 2 },
        { "--raw-skip", &ForcedInput::skip, 0, 100000 },
    };
    for (const Option& option : options) {
        if (std::strcmp(argv[i], option.flag) != 0)
            continue;
        long number = 0;
        if (i + 1 >= argc || !parseInteger(argv[i + 1], number) || number < option.least || number > option.most) {
            printError(std::string(option.flag) + " needs a whole number from " + std::to_string(option.least) + " to "
                + std::to_string(option.most));
            bad = true;
            return true;
        }
        forced.*option.field = number;
        // Only the value is skipped here; the caller's loop increment then moves past it.
        i += 1;
        return true;
    }
    return false;
}
