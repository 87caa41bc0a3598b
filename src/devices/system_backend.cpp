/*
 * Splits a device name into a backend kind and a device id, and builds a backend that prefers the
 * sound server unless ALSA is asked for.
 */
#include "devices/system_backend.h"

#include "devices/alsa_backend.h"
#include "devices/pulse_backend.h"

BackendKind backendOfDevice(const std::string& name, std::string& id)
{
    for (auto [prefix, kind] :
        { std::pair { "alsa:", BackendKind::Alsa }, std::pair { "pulse:", BackendKind::SoundServer } })
        if (name.rfind(prefix, 0) == 0) {
            id = name.substr(std::char_traits<char>::length(prefix));
            return kind;
        }
    id = name;
    return BackendKind::Automatic;
}

std::unique_ptr<AudioBackend> makeSystemBackend(BackendKind kind)
{
    // Automatic and SoundServer both try the server and fall back to ALSA when connect returns
    // null.
    if (kind != BackendKind::Alsa)
        if (std::unique_ptr<AudioBackend> server = PulseBackend::connect())
            return server;
    return std::make_unique<AlsaBackend>();
}
