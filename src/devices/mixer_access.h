#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One control element of a sound card's mixer, as the volume mixers need
// it: playback and capture volumes with their raw ranges, switches (on
// means sounding, or capturing), a capture-exclusive group, and for an
// enumerated capture element its items (a multiplexer of inputs).
struct MixerElement {
    std::string name;
    bool playbackVolume = false;
    bool playbackSwitch = false;
    bool captureVolume = false;
    bool captureSwitch = false;
    int32_t captureGroup = -1; // capture switches of one group exclude each other
    bool captureEnum = false;
    std::vector<std::string> items;
    int64_t playbackMin = 0, playbackMax = 0;
    int64_t captureMin = 0, captureMax = 0;
};

// The platform's mixers, opened only for the duration of each call. Volumes
// read as the largest channel and are written to every channel; switches
// read from the first channel and are written to every one.
class MixerAccess {
public:
    virtual ~MixerAccess() = default;
    // The mixer devices' names, in device order.
    virtual std::vector<std::string> devices() = 0;
    // The elements of a device; none when it cannot be opened.
    virtual std::optional<std::vector<MixerElement>> elements(int32_t device) = 0;
    virtual bool readVolume(int32_t device, const std::string& element, bool capture, int64_t& value) = 0;
    virtual bool writeVolume(int32_t device, const std::string& element, bool capture, int64_t value) = 0;
    virtual bool readSwitch(int32_t device, const std::string& element, bool capture, bool& on) = 0;
    virtual bool writeSwitch(int32_t device, const std::string& element, bool capture, bool on) = 0;
    virtual bool readItem(int32_t device, const std::string& element, int32_t& item) = 0;
    virtual bool writeItem(int32_t device, const std::string& element, int32_t item) = 0;
};

// The ALSA simple mixer: device 0 is "default" (the sound server's mixer
// when one runs), then each card.
class AlsaMixerAccess : public MixerAccess {
public:
    std::vector<std::string> devices() override;
    std::optional<std::vector<MixerElement>> elements(int32_t device) override;
    bool readVolume(int32_t device, const std::string& element, bool capture, int64_t& value) override;
    bool writeVolume(int32_t device, const std::string& element, bool capture, int64_t value) override;
    bool readSwitch(int32_t device, const std::string& element, bool capture, bool& on) override;
    bool writeSwitch(int32_t device, const std::string& element, bool capture, bool on) override;
    bool readItem(int32_t device, const std::string& element, int32_t& item) override;
    bool writeItem(int32_t device, const std::string& element, int32_t item) override;
};
