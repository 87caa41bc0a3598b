/*
 * VolumeMixer keeps one line per mixer element of a device, with flags, a percent level and a mute
 * state. capture_ runs in parallel to lines_, marking which lines use capture controls. Loading
 * takes two steps: elementsToLoad fetches the elements, the subclass load filters them into lines,
 * and finishLoad appends the master line and settles loaded_. Levels and switches are re-read from
 * access_ on each query. The cached values change only when a read or write succeeds.
 */
#include "devices/volume_mixer.h"

#include <algorithm>
#include <cctype>

// Integer division truncates: range 0 to 31 with value 15 gives 1500 / 31 = 48. An empty or
// inverted range gives 0.
int32_t volumePercent(int64_t value, int64_t minimum, int64_t maximum)
{
    if (maximum <= minimum)
        return 0;
    return static_cast<int32_t>((std::clamp(value, minimum, maximum) - minimum) * 100 / (maximum - minimum));
}

int64_t volumeRaw(int32_t percent, int64_t minimum, int64_t maximum)
{
    if (maximum <= minimum)
        return minimum;
    // Going back, 48 percent of 0 to 31 gives 1488 / 100 = 14, so a round trip can lose a step.
    return static_cast<int64_t>(std::clamp(percent, 0, 100)) * (maximum - minimum) / 100 + minimum;
}

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    // The unsigned char cast keeps tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// Clearing loaded_ lets the next elementsToLoad fetch the elements again.
void VolumeMixer::clear()
{
    lines_.clear();
    capture_.clear();
    hasMaster_ = false;
    loaded_ = false;
    device_ = -1;
}

// Returns the first line whose name matches ignoring case, or -1 if none does.
int32_t VolumeMixer::findName(const std::string& name) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (sameName(lines_[i].name, name))
            return i;
    return -1;
}

void VolumeMixer::addLine(const MixerElement& element, bool capture)
{
    // lines_ and capture_ grow together, so index i names the same line in both.
    VolumeControl line;
    line.name = line.shortName = element.name;
    const bool volume = capture ? element.captureVolume : element.playbackVolume;
    // A capture switch selects an input; only a playback switch mutes.
    const bool mute = !capture && element.playbackSwitch;
    if (volume) {
        line.flags |= VolumeControl::HasVolume;
        line.minimum = capture ? element.captureMin : element.playbackMin;
        line.maximum = capture ? element.captureMax : element.playbackMax;
        int64_t raw = 0;
        // A failed read leaves the line's default level.
        if (access_.readVolume(device_, element.name, capture, raw))
            line.level = volumePercent(raw, line.minimum, line.maximum);
    }
    if (mute) {
        line.flags |= VolumeControl::HasMute;
        bool on = true;
        // A switch that is on means not muted.
        if (access_.readSwitch(device_, element.name, false, on))
            line.muted = !on;
    }
    lines_.push_back(std::move(line));
    capture_.push_back(capture);
}

void VolumeMixer::setLevel(int32_t index, int32_t percent)
{
    if (index < 0 || index >= count() || !(lines_[index].flags & VolumeControl::HasVolume))
        return;
    VolumeControl& line = lines_[index];
    // The cache gets the clamped percent, and only when the write succeeds.
    if (access_.writeVolume(device_, line.name, capture_[index], volumeRaw(percent, line.minimum, line.maximum)))
        line.level = std::clamp(percent, 0, 100);
}

int32_t VolumeMixer::level(int32_t index)
{
    if (index < 0 || index >= count() || !(lines_[index].flags & VolumeControl::HasVolume))
        return 0;
    VolumeControl& line = lines_[index];
    int64_t raw = 0;
    // A failed read returns the last cached level.
    if (access_.readVolume(device_, line.name, capture_[index], raw))
        line.level = volumePercent(raw, line.minimum, line.maximum);
    return line.level;
}

void VolumeMixer::setMuted(int32_t index, bool muted)
{
    if (index < 0 || index >= count() || !(lines_[index].flags & VolumeControl::HasMute))
        return;
    if (access_.writeSwitch(device_, lines_[index].name, false, !muted))
        lines_[index].muted = muted;
}

bool VolumeMixer::muted(int32_t index)
{
    if (index < 0 || index >= count() || !(lines_[index].flags & VolumeControl::HasMute))
        return false;
    bool on = true;
    if (access_.readSwitch(device_, lines_[index].name, false, on))
        lines_[index].muted = !on;
    return lines_[index].muted;
}

// Returns nullopt when already loaded, or when the element list cannot be fetched, which also
// resets device_ to -1.
std::optional<std::vector<MixerElement>> VolumeMixer::elementsToLoad(int32_t device)
{
    if (loaded_)
        return std::nullopt;
    device_ = device;
    auto elements = access_.elements(device);
    if (!elements)
        device_ = -1;
    return elements;
}

bool VolumeMixer::finishLoad(const MixerElement* master, bool capture)
{
    // The master is appended after the other lines, so it is always the last one.
    if (master) {
        addLine(*master, capture);
        hasMaster_ = true;
    }
    // A load with no lines counts as failed.
    loaded_ = !lines_.empty();
    if (!loaded_)
        device_ = -1;
    return loaded_;
}

bool PlaybackMixer::load(int32_t device)
{
    auto elements = elementsToLoad(device);
    if (!elements)
        return false;
    const MixerElement* master = nullptr;
    for (const MixerElement& element : *elements) {
        if (!element.playbackVolume && !element.playbackSwitch)
            continue;
        // If several elements are named Master, the last one wins. The pointer points into
        // elements, which is why finishLoad runs before this function returns.
        if (sameName(element.name, "Master") && element.playbackVolume)
            master = &element;
        else
            addLine(element, false);
    }
    return finishLoad(master, false);
}

bool RecordMixer::load(int32_t device)
{
    auto elements = elementsToLoad(device);
    if (!elements)
        return false;
    const MixerElement* master = nullptr;
    const MixerElement* multiplexer = nullptr;
    for (const MixerElement& element : *elements) {
        // Enumerated elements never become lines; the first one with items serves as the
        // multiplexer.
        if (element.captureEnum) {
            if (!multiplexer && !element.items.empty())
                multiplexer = &element;
            continue;
        }
        if (!element.captureVolume && !element.captureSwitch)
            continue;
        if (sameName(element.name, "Capture") && element.captureVolume)
            master = &element;
        else
            addLine(element, true);
    }
    if (multiplexer) {
        selector_ = multiplexer->name;
        singleSelect_ = true;
        // selectorIndex is the item's position in the multiplexer, matched to a line by name
        // ignoring case.
        for (size_t item = 0; item < multiplexer->items.size(); ++item) {
            int32_t line = findName(multiplexer->items[item]);
            if (line >= 0) {
                lines_[line].flags |= VolumeControl::InSelector;
                lines_[line].selectorIndex = static_cast<int32_t>(item);
            }
        }
    } else {
        // Capture switches select; one of an exclusive group at a time.
        for (size_t i = 0; i < lines_.size(); ++i) {
            const MixerElement* element = nullptr;
            // This matches exact names, and the last match wins.
            for (const MixerElement& candidate : *elements)
                if (candidate.name == lines_[i].name)
                    element = &candidate;
            if (element && element->captureSwitch) {
                lines_[i].flags |= VolumeControl::InSelector;
                lines_[i].selectorIndex = element->captureGroup;
                // A group of -1 leaves the switch independent; any group of 0 or more makes
                // selection exclusive within that group.
                singleSelect_ = singleSelect_ || element->captureGroup >= 0;
            }
        }
    }
    return finishLoad(master, true);
}

bool RecordMixer::isSelected(int32_t index)
{
    if (index < 0 || index >= count())
        return false;
    const VolumeControl& line = lines_[index];
    if (!(line.flags & VolumeControl::InSelector))
        return (line.flags & VolumeControl::HasMute) ? !muted(index) : false;
    if (!selector_.empty()) {
        int32_t item = -1;
        return access_.readItem(device_, selector_, item) && item == line.selectorIndex;
    }
    bool on = false;
    return access_.readSwitch(device_, line.name, true, on) && on;
}

void RecordMixer::setSelected(int32_t index, bool selected)
{
    if (index < 0 || index >= count())
        return;
    const VolumeControl& line = lines_[index];
    if (!(line.flags & VolumeControl::InSelector)) {
        setMuted(index, !selected);
        return;
    }
    if (!selector_.empty()) {
        // A multiplexer has always one input: selecting one deselects the
        // other, and the selected one stays.
        if (selected)
            access_.writeItem(device_, selector_, line.selectorIndex);
        return;
    }
    // Before this line is switched on, the other lines in its group are switched off.
    if (selected && line.selectorIndex >= 0) {
        for (int32_t other = 0; other < count(); ++other)
            if (other != index && lines_[other].selectorIndex == line.selectorIndex
                && (lines_[other].flags & VolumeControl::InSelector))
                access_.writeSwitch(device_, lines_[other].name, true, false);
    } else if (!selected && line.selectorIndex >= 0) {
        return; // one of an exclusive group stays selected
    }
    access_.writeSwitch(device_, line.name, true, selected);
}
