#pragma once

#include "devices/audio_backend.h"

// Sound through ALSA: the "default" PCM (which reaches PipeWire, PulseAudio
// or the hardware) and the PCMs that the name hints list. Each open stream
// has a thread that moves periods between our looping buffer and the PCM and
// advances an atomic cursor; the play cursor it reports is the byte the PCM
// is playing now, so what the PCM still holds counts as queued.
class AlsaBackend : public AudioBackend {
public:
    std::vector<BackendDevice> outputDevices() override;
    std::vector<BackendDevice> captureDevices() override;
    std::string defaultDevice(bool capture) override;
    OutputCaps outputCaps(const std::string& id) override;
    CaptureCaps captureCaps(const std::string& id) override;
    bool probe(const std::string& id, bool capture) override;
    OpenFailure lastOpenFailure() override;
    std::unique_ptr<OutputBuffer> openOutput(
        const std::string& id, const DeviceFormat& format, uint32_t bufferBytes, double aheadSeconds) override;
    std::unique_ptr<CaptureBuffer> openCapture(
        const std::string& id, const DeviceFormat& format, uint32_t bufferBytes) override;
};
