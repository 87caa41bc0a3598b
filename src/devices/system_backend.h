#pragma once

#include "devices/audio_backend.h"

#include <memory>
#include <string>

// Which platform the device threads use.
enum class BackendKind {
    Automatic, // the sound server's own protocol when a server is there, else ALSA
    Alsa,
    SoundServer,
};

// A device name may say its platform: "alsa:NAME" is the ALSA PCM NAME,
// "pulse:NAME" the sound server's sink or source NAME; any other name is a
// device of the automatic choice. Splits it into the kind and the device id
// (empty for the default device).
BackendKind backendOfDevice(const std::string& name, std::string& id);

// The platform of that kind; the automatic choice asks the sound server
// once. Never null.
std::unique_ptr<AudioBackend> makeSystemBackend(BackendKind kind);
