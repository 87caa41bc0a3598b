// ostrevan-cli record OUT [options]: records from the capture device into a
// new sound and saves it as OUT, typed by its extension. With --seconds the
// recording ends by itself; Ctrl+C (or --stop-after S, once S seconds are
// recorded) ends any recording, keeping everything captured up to then.
#include "commands.h"
#include "terminal.h"

#include "audiofile/audio_register.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "devices/capture_device.h"
#include "devices/device_list.h"
#include "devices/record_control.h"
#include "devices/system_backend.h"
#include "document/sound_document.h"
#include "engine/engine_context.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Set by onInterrupt on SIGINT or SIGTERM and polled by the recording loop; writing this one flag
// is all the handler does.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Every number is a double so one table in parse can range-check them all; -1 marks seconds and
// stopAfter as not given.
struct RecordOptions {
    const char* out = nullptr;
    double seconds = -1;
    double rate = 44100;
    double channels = 2;
    double bits = 16;
    double thresholdDb = 1; // above 0 dB: no level activation
    double hold = 1.0;
    double prebuffer = 0.0;
    double stopAfter = -1; // seconds of sound recorded, then as Ctrl+C
    const char* device = nullptr;
};

bool parse(int argc, char** argv, RecordOptions& options)
{
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        struct Numeric {
            const char* name;
            double* value;
            double low, high;
        };
        const Numeric numerics[] = {
            { "--seconds", &options.seconds, 0, 1e7 },
            { "--rate", &options.rate, 1000, 384000 },
            { "--channels", &options.channels, 1, 2 },
            { "--bits", &options.bits, 16, 32 },
            { "--threshold", &options.thresholdDb, -200, 0 },
            { "--hold", &options.hold, 0, 10000 },
            { "--prebuffer", &options.prebuffer, 0, 1 },
            { "--stop-after", &options.stopAfter, 0, 1e7 },
        };
        const Numeric* numeric = nullptr;
        for (const Numeric& candidate : numerics)
            if (std::strcmp(arg, candidate.name) == 0)
                numeric = &candidate;
        if (numeric) {
            double value = 0;
            // The value must follow the option, read as a finite number and lie within the
            // inclusive range, or parsing fails.
            if (i + 1 >= argc || !parseNumber(argv[i + 1], value) || value < numeric->low || value > numeric->high) {
                printError(std::string("bad value for ") + arg);
                return false;
            }
            *numeric->value = value;
            ++i;
        } else if (std::strcmp(arg, "--device") == 0 && i + 1 < argc) {
            options.device = argv[++i];
        } else if (arg[0] != '-' && !options.out) {
            options.out = arg;
        } else {
            printError(std::string("unknown option: ") + arg);
            return false;
        }
    }
    // The range check lets fractions through: --channels 1.5 lands here and becomes 2.
    if (options.channels != 1 && options.channels != 2)
        options.channels = 2;
    // The range 16 to 32 still admits 20 or 17.5, which are turned away here.
    if (options.bits != 16 && options.bits != 24 && options.bits != 32) {
        printError("--bits is 16, 24 or 32");
        return false;
    }
    if (!options.out)
        printError("record needs an output file");
    return options.out != nullptr;
}

// The writable type whose extensions hold the file's; Wave when none does.
std::string typeFor(const std::string& fileName)
{
    // The extension's first character is dropped below, so one shorter than two characters matches
    // no type and Wave is used.
    const std::string extension = probeExtension(fileName);
    const Oap::Interface& table = builtinInterface();
    for (int i = 0; i < table.typeCount; ++i) {
        const Oap::TypeEntry& type = table.types[i];
        if (!(type.flags & Oap::CanWrite) || extension.size() < 2)
            continue;
        // Commas around the list and no spaces let only whole names match: "wav, wave" becomes
        // ",wav,wave,", which ".wave" matches and ".av" does not.
        std::string extensions = std::string(",") + type.extensions + ",";
        extensions.erase(std::remove(extensions.begin(), extensions.end(), ' '), extensions.end());
        if (extensions.find("," + extension.substr(1) + ",") != std::string::npos)
            return type.name;
    }
    return "Wave";
}

} // namespace

int recordCommand(EngineContext& engine, int argc, char** argv)
{
    RecordOptions options;
    if (!parse(argc, argv, options))
        return exitUsage;
    TerminalAsker asker;
    try {
        DocumentContext documents = makeDocumentContext(engine);
        const int rate = static_cast<int>(options.rate);
        const int channels = static_cast<int>(options.channels);
        // Without --seconds the document starts with no length and recording is unbounded.
        const bool bounded = options.seconds >= 0;
        SoundDocument document(documents, bounded ? options.seconds : 0.0, rate, channels, TempFileKind, {});
        document.asker = &asker;
        document.selectionStart = 0;
        document.selectionEnd = document.length();

        std::string id;
        // The device name chooses the backend kind and fills id; a non-empty id selects that
        // device below.
        BackendKind kind = backendOfDevice(options.device ? options.device : "", id);
        // The sound server's loop thread starts with the interrupt blocked,
        // so Ctrl+C always lands on this thread, never inside the library.
        sigset_t interrupts;
        sigemptyset(&interrupts);
        sigaddset(&interrupts, SIGINT);
        sigaddset(&interrupts, SIGTERM);
        // The mask is set only around creating the backend, so threads it starts inherit the block
        // while this thread takes the signals again.
        pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
        std::unique_ptr<AudioBackend> backend = makeSystemBackend(kind);
        pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
        CaptureDevice capture(*backend);
        if (!id.empty()) {
            SystemDeviceInfo info;
            info.id = id;
            info.name = id;
            capture.selectDevice(info);
        }
        capture.setQuality(static_cast<int32_t>(options.bits));

        RecordMail mail;
        RecordControl control(capture, mail, [](const std::string& message) { printError(message); });
        control.settings.mode = bounded ? RecordMode::Bounded : RecordMode::Unbounded;
        // A threshold at or below 0 dB turns on level activation, converted to an amplitude as
        // 10^(dB/20): -20 dB gives 0.1.
        if (options.thresholdDb <= 0) {
            control.settings.levelActivated = true;
            control.settings.threshold = std::pow(10.0, options.thresholdDb * 0.05);
            control.settings.holdTime = options.hold;
            control.settings.prebufferTime = options.prebuffer;
        }

        struct sigaction action { };
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        struct sigaction previous { };
        // The earlier SIGINT handler is kept so it can be put back once recording stops.
        sigaction(SIGINT, &action, &previous);
        sigaction(SIGTERM, &action, nullptr);
        if (!control.startRecording(&document))
            return exitFailure;
        const auto started = std::chrono::steady_clock::now();
        auto secondsSinceStart
            = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
        // Stop-after counted in frames: 2.5 s at 44100 Hz gives 110250; the negative value of an
        // unset option is never compared.
        const auto stopFrame = static_cast<int64_t>(options.stopAfter * rate);
        double firstFrame = -1; // seconds after the start when the record head first moved
        // Polls every 5 ms, calling deliver() from this thread; the loop ends on a signal, when
        // control stops recording, or at the stop-after frame.
        while (!interrupted && control.recording()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            control.deliver();
            const int64_t cursor = control.recordCursor();
            // Taken once, at the first poll that sees the record head past frame 0.
            if (firstFrame < 0 && cursor > 0)
                firstFrame = secondsSinceStart();
            if (options.stopAfter >= 0 && cursor >= stopFrame)
                break;
        }
        // Recording stops before the SIGINT handler is restored, so a Ctrl+C until then only sets
        // the flag.
        control.stopRecording();
        sigaction(SIGINT, &previous, nullptr);
        const double took = secondsSinceStart();
        // Length in seconds is frames over rate; frames the capture ring dropped are reported too.
        std::fprintf(stderr, "recorded %s s in %s s; frames lost to a full ring: %lld\n",
            numberText(static_cast<double>(document.length()) / rate).c_str(), numberText(took).c_str(),
            static_cast<long long>(capture.overrunFrames()));
        // A source may start late (a server's monitor waits for its sink's
        // next block): when the sound began to come shows how long it took.
        if (firstFrame >= 0)
            std::fprintf(stderr, "the first frames came %s s after the start\n", numberText(firstFrame).c_str());

        // The output format follows the recording's channels and rate and the type OUT's extension
        // names.
        Referencer<Oap::Format> format
            = formatFor(documents.audioModules(), typeFor(options.out), channels, rate, nullptr);
        if (!format)
            return failWith(Oerr::FormatNotSupported, asker);
        // What came before a lost device is kept, and the loss said.
        int code = document.saveAs(options.out, *format, false);
        if (code != 0)
            return failWith(code, asker);
        // A lost capture is checked only after saving, so what was captured is written, yet the
        // exit code is a failure.
        if (capture.captureLost()) {
            printError(CaptureDevice::captureLostMessage);
            return exitFailure;
        }
        return exitSuccess;
    } catch (const Oerr::Exception& error) {
        return failWith(error.code(), asker);
    }
}
