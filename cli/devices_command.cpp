// ostrevan-cli devices [--device alsa:|pulse:]: the device troubleshooting
// report: the mixers' levels, then every playback and record device with
// what it can do.
#include "commands.h"
#include "terminal.h"

#include "devices/mixer_access.h"
#include "devices/device_report.h"
#include "devices/system_backend.h"
#include "engine/engine_context.h"

#include <cstdio>
#include <cstring>

int devicesCommand(EngineContext& engine, int argc, char** argv)
{
    BackendKind kind = BackendKind::Automatic;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--alsa") == 0)
            kind = BackendKind::Alsa;
        else if (std::strcmp(argv[i], "--server") == 0)
            kind = BackendKind::SoundServer;
        else {
            printError(std::string("unknown option: ") + argv[i]);
            return exitUsage;
        }
    }
    std::unique_ptr<AudioBackend> backend = makeSystemBackend(kind);
    AlsaMixerAccess mixers;
    std::fputs(reportText(deviceReport(*backend, &mixers, {})).c_str(), stdout);
    return exitSuccess;
}
