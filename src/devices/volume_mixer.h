#pragma once

#include "devices/mixer_access.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The names of the mixer devices, in device order.
struct MixerList {
    explicit MixerList(MixerAccess& access)
        : names(access.devices())
    {
    }
    std::vector<std::string> names;
};

// Percent of a raw volume in [minimum, maximum], in 64 bits: ranges reach
// the whole 32-bit span, and a range with maximum ≤ minimum reads 0.
int32_t volumePercent(int64_t value, int64_t minimum, int64_t maximum);
// The raw volume of a percentage; the minimum for an empty range.
int64_t volumeRaw(int32_t percent, int64_t minimum, int64_t maximum);

// One line of a mixer: a speaker line, or an input that feeds recording.
struct VolumeControl {
    enum Flags : uint8_t { HasVolume = 0x1, HasMute = 0x2, InSelector = 0x4 };
    std::string name;
    std::string shortName;
    uint8_t flags = 0;
    bool muted = false;
    int64_t minimum = 0;
    int64_t maximum = 0;
    int32_t level = 0; // percent
    int32_t selectorIndex = -1;
};

// The lines of one mixer device, read when loaded and written at once. The
// device is opened for each read or write only.
class VolumeMixer {
public:
    explicit VolumeMixer(MixerAccess& access)
        : access_(access)
    {
    }
    virtual ~VolumeMixer() = default;

    // Reads the device's lines; false when it cannot be opened, has no
    // such lines, or was loaded already.
    virtual bool load(int32_t device) = 0;
    void clear();

    int32_t count() const { return static_cast<int32_t>(lines_.size()); }
    const VolumeControl& line(int32_t index) const { return lines_[index]; }
    // The master line is the last one.
    bool hasMaster() const { return hasMaster_; }
    int32_t findName(const std::string& name) const;

    // Only for lines with the matching control; others ignore it.
    void setLevel(int32_t line, int32_t percent);
    int32_t level(int32_t line);
    void setMuted(int32_t line, bool muted);
    bool muted(int32_t line);

protected:
    // Adds a line for the element's volume and switch in one direction.
    void addLine(const MixerElement& element, bool capture);
    // The device's elements for a first load; none when loaded already or
    // the device cannot be opened.
    std::optional<std::vector<MixerElement>> elementsToLoad(int32_t device);
    // Adds the master line last; the device stays chosen when any line was
    // found.
    bool finishLoad(const MixerElement* master, bool capture);

    MixerAccess& access_;
    int32_t device_ = -1;
    std::vector<VolumeControl> lines_;
    std::vector<bool> capture_; // per line: its controls are the capture ones
    bool hasMaster_ = false;
    bool loaded_ = false;
};

// The speaker lines of a device, with "Master" last as the master line.
class PlaybackMixer : public VolumeMixer {
public:
    using VolumeMixer::VolumeMixer;
    bool load(int32_t device) override;
};

// The inputs that feed recording, with the capture master last, and which
// of them are selected: an enumerated capture element is a multiplexer (one
// input at a time), a capture-exclusive group selects one of its members,
// and plain capture switches select any number.
class RecordMixer : public VolumeMixer {
public:
    using VolumeMixer::VolumeMixer;
    bool load(int32_t device) override;

    bool isSelected(int32_t line);
    void setSelected(int32_t line, bool selected);
    bool singleSelect() const { return singleSelect_; }

private:
    std::string selector_; // the multiplexer element, when there is one
    bool singleSelect_ = false;
};
