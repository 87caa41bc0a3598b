// ostrevan-cli play FILE [options]: plays a sound file through the output
// device (the sound server's default sink, or ALSA's default device when no
// server answers, unless --device names another) and returns when it has
// been heard to its end.
#include "commands.h"
#include "terminal.h"

#include "base/errors.h"
#include "devices/device_list.h"
#include "devices/playback_control.h"
#include "devices/system_backend.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "engine/engine_context.h"
#include "pipeline/train.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// A negative start or end means the sound's own start or end, and a negative rewindAt means no
// rewind.
struct PlayOptions {
    const char* file = nullptr;
    double start = -1;
    double end = -1;
    double speed = 1.0;
    double balance = 0.0;
    double volume = 1.0;
    double latency = 0.6;
    double rewindAt = -1; // switch to rewind after this many seconds of playing
    int bits = 16;
    const char* device = nullptr;
    const char* effect = nullptr; // played through this effect, as a settings dialog previews it
    const char* preset = nullptr;
    bool quiet = false;
};

// Consumes the next argument as a number and prints "needs a number" when it is missing or not
// numeric.
bool numberAfter(int& i, int argc, char** argv, double& value)
{
    if (i + 1 >= argc || !parseNumber(argv[i + 1], value)) {
        printError(std::string(argv[i]) + " needs a number");
        return false;
    }
    ++i;
    return true;
}

bool parse(int argc, char** argv, PlayOptions& options)
{
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        double bits = 0;
        bool ok = true;
        if (std::strcmp(arg, "--start") == 0)
            ok = numberAfter(i, argc, argv, options.start);
        else if (std::strcmp(arg, "--end") == 0)
            ok = numberAfter(i, argc, argv, options.end);
        else if (std::strcmp(arg, "--speed") == 0)
            ok = numberAfter(i, argc, argv, options.speed) && options.speed >= 0.01 && options.speed <= 5.0;
        else if (std::strcmp(arg, "--balance") == 0)
            ok = numberAfter(i, argc, argv, options.balance) && options.balance >= -1 && options.balance <= 1;
        else if (std::strcmp(arg, "--volume") == 0)
            ok = numberAfter(i, argc, argv, options.volume) && options.volume >= 0;
        else if (std::strcmp(arg, "--latency") == 0)
            ok = numberAfter(i, argc, argv, options.latency);
        else if (std::strcmp(arg, "--rewind-at") == 0)
            ok = numberAfter(i, argc, argv, options.rewindAt) && options.rewindAt >= 0;
        else if (std::strcmp(arg, "--bits") == 0) {
            // The bit depth is read as a number and must equal 16, 24 or 32 exactly, so 20 or 24.5
            // fails.
            ok = numberAfter(i, argc, argv, bits) && (bits == 16 || bits == 24 || bits == 32);
            options.bits = static_cast<int>(bits);
        } else if (std::strcmp(arg, "--device") == 0 && i + 1 < argc)
            options.device = argv[++i];
        else if (std::strcmp(arg, "--effect") == 0 && i + 1 < argc)
            options.effect = argv[++i];
        else if (std::strcmp(arg, "--preset") == 0 && i + 1 < argc)
            options.preset = argv[++i];
        else if (std::strcmp(arg, "--quiet") == 0)
            options.quiet = true;
        else if (arg[0] != '-' && !options.file)
            options.file = arg;
        else {
            // This branch also catches a second file name, and a --device, --effect or --preset
            // given as the last argument.
            printError(std::string("unknown option: ") + arg);
            return false;
        }
        // A value out of range gets only "bad value"; a value that is missing gets numberAfter's
        // message first.
        if (!ok) {
            printError(std::string("bad value for ") + arg);
            return false;
        }
    }
    if (!options.file)
        printError("play needs a file");
    return options.file != nullptr;
}

} // namespace

// Opens the document, sets up the output device, starts the range or the effect train, then waits
// for the device to stop and reports underruns.
int playCommand(EngineContext& engine, int argc, char** argv)
{
    PlayOptions options;
    if (!parse(argc, argv, options))
        return exitUsage;
    TerminalAsker asker;
    try {
        SoundDocument::OpenOptions open;
        open.asker = &asker;
        open.quiet = true;
        DocumentContext documents = makeDocumentContext(engine);
        SoundDocument document(documents, options.file, TempFileKind, nullptr, open);
        // The window is used both for plain range playback and for the switch to rewind.
        SoundPlayWindow window(document);

        std::string id;
        std::unique_ptr<AudioBackend> backend
            = makeSystemBackend(backendOfDevice(options.device ? options.device : "", id));
        OutputDevice output(*backend);
        // Only a non-empty id selects a device explicitly; otherwise the backend's default device
        // plays.
        if (!id.empty()) {
            SystemDeviceInfo info;
            info.id = id;
            info.name = id;
            output.selectDevice(info);
        }
        output.setLatency(options.latency);
        output.setQuality(options.bits);
        // Speed is passed in thousandths, so 1.5 becomes 1500. Balance is passed in hundredths,
        // rounded away from zero, so -0.5 becomes -50 and 0.333 becomes 33.
        output.setSpeed(static_cast<int32_t>(options.speed * 1000 + 0.5));
        output.setBalance(static_cast<int32_t>(options.balance * 100 + (options.balance < 0 ? -0.5 : 0.5)));
        output.setVolume(static_cast<float>(options.volume));
        PlaybackControl playback(output, [&](const std::string& message) { printError(message); });

        const double rate = document.rate();
        // Seconds are converted to frames with rounding: at 44100 Hz, --start 1.5 gives frame
        // 66150.
        auto start = options.start < 0 ? int64_t(0) : static_cast<int64_t>(options.start * rate + 0.5);
        auto end = options.end < 0 ? document.length() : static_cast<int64_t>(options.end * rate + 0.5);
        // A train played through an effect stays ours: its end rewinds it.
        std::unique_ptr<TrainEffect> train;
        // The train is owned here, and with one-shot off its end rewinds it instead of ending it.
        if (options.effect) {
            train = std::make_unique<TrainEffect>(document, start, end);
            train->setOneShot(false);
            std::string location = options.effect;
            // A location without '<' is taken as the name of a built-in effect.
            if (location.find('<') == std::string::npos)
                location = effectLocation(location, builtinEffectModuleName);
            // A returned failure text means the effect could not be made, and playback is never
            // started.
            if (auto failure
                = createFromLocation(location, *train, documents.clipboard(), options.preset ? options.preset : "")) {
                printError(location + ": " + *failure);
                return exitFailure;
            }
            // The train is reset after its effect is attached and before it is played.
            train->reset();
            if (!playback.playTrain(*train))
                return exitFailure;
        } else if (!playback.playRange(window, start, end))
            return exitFailure;
        auto started = std::chrono::steady_clock::now();
        double cursorMoved = -1; // seconds after the start when the play cursor first moved
        // The device state is polled every 5 ms until the device leaves Running, which happens at
        // the end or on failure.
        while (output.state() == Device::Running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // This records the first time the cursor passes the start, which gives the delay
            // before sound began to move.
            if (cursorMoved < 0 && playback.playCursor() > start)
                cursorMoved = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (options.rewindAt >= 0
                && std::chrono::steady_clock::now() - started >= std::chrono::duration<double>(options.rewindAt)) {
                // rewindAt is cleared so the switch to rewind happens only once.
                options.rewindAt = -1;
                playback.playSound(Device::Rewind, false, &window);
            }
        }
        playback.stopPlayback();
        // Lost output fails the command even though the wait loop ended normally.
        if (output.outputLost()) {
            printError(OutputDevice::outputLostMessage);
            return exitFailure;
        }
        // The statistics go to stderr, and --quiet suppresses them.
        if (!options.quiet) {
            std::fprintf(stderr, "underruns: %llu, reported by the device: %llu\n",
                static_cast<unsigned long long>(output.underruns()),
                static_cast<unsigned long long>(output.platformUnderruns()));
            if (cursorMoved >= 0)
                std::fprintf(stderr, "the play cursor moved %s s after the start\n", numberText(cursorMoved).c_str());
        }
    } catch (const Oerr::Exception& error) {
        // An Oerr failure from opening or playing becomes the exit status through failWith, with
        // the asker.
        return failWith(error.code(), asker);
    }
    return exitSuccess;
}
