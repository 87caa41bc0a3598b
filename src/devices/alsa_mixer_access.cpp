/*
 * Reads and sets ALSA simple-mixer controls for AlsaMixerAccess. Devices are numbered as devices()
 * lists them: 0 is the default mixer, and n is the n-th card snd_card_next finds, opened as "hw:"
 * plus its card number. Every call opens its own mixer, looks the control up by name at index 0,
 * acts, and closes the mixer through the Mixer handle, so no state is kept between calls.
 */
#include "devices/mixer_access.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <memory>

namespace {

std::vector<std::string> cardNames()
{
    std::vector<std::string> names;
    // Cards come in the order snd_card_next gives them; the loop ends when it reports -1 or fails.
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;)
        names.push_back("hw:" + std::to_string(card));
    return names;
}

std::string deviceName(int32_t device)
{
    if (device == 0)
        return "default";
    std::vector<std::string> cards = cardNames();
    // Example: with cards 0 and 3, device 2 gives "hw:3"; negative or too large numbers give an
    // empty name, which openMixer refuses.
    return device > 0 && device <= static_cast<int32_t>(cards.size()) ? cards[device - 1] : std::string();
}

struct CloseMixer {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using Mixer = std::unique_ptr<snd_mixer_t, CloseMixer>;

Mixer openMixer(int32_t device)
{
    std::string name = deviceName(device);
    snd_mixer_t* raw = nullptr;
    if (name.empty() || snd_mixer_open(&raw, 0) < 0)
        return nullptr;
    // Wrapped at once so that every failing step below closes the mixer.
    Mixer mixer(raw);
    // Attaching, registering the simple-element layer and loading must all succeed before any
    // element can be found.
    if (snd_mixer_attach(raw, name.c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0
        || snd_mixer_load(raw) < 0)
        return nullptr;
    return mixer;
}

snd_mixer_elem_t* find(snd_mixer_t* mixer, const std::string& name)
{
    snd_mixer_selem_id_t* id;
    snd_mixer_selem_id_alloca(&id);
    // Only the first control of a given name is reached.
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name.c_str());
    return snd_mixer_find_selem(mixer, id);
}

} // namespace

std::vector<std::string> AlsaMixerAccess::devices()
{
    // Index 0 here matches device 0 in deviceName, and each card follows in the same enumeration
    // order. Names are cut to 31 characters, and a card whose name cannot be read gets an empty
    // entry so later indices stay aligned.
    std::vector<std::string> names { "Default" };
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) {
        char* name = nullptr;
        names.push_back(snd_card_get_name(card, &name) == 0 && name ? std::string(name).substr(0, 31) : std::string());
        free(name);
    }
    return names;
}

std::optional<std::vector<MixerElement>> AlsaMixerAccess::elements(int32_t device)
{
    Mixer mixer = openMixer(device);
    // nullopt means the mixer could not be opened, as opposed to a mixer with no active controls.
    if (!mixer)
        return std::nullopt;
    std::vector<MixerElement> found;
    for (snd_mixer_elem_t* element = snd_mixer_first_elem(mixer.get()); element;
         element = snd_mixer_elem_next(element)) {
        if (!snd_mixer_selem_is_active(element))
            continue;
        MixerElement e;
        e.name = snd_mixer_selem_get_name(element);
        e.playbackVolume = snd_mixer_selem_has_playback_volume(element);
        e.playbackSwitch = snd_mixer_selem_has_playback_switch(element);
        e.captureVolume = snd_mixer_selem_has_capture_volume(element);
        e.captureSwitch = snd_mixer_selem_has_capture_switch(element);
        if (e.captureSwitch && snd_mixer_selem_has_capture_switch_exclusive(element))
            e.captureGroup = snd_mixer_selem_get_capture_group(element);
        e.captureEnum = snd_mixer_selem_is_enum_capture(element);
        if (e.captureEnum) {
            int count = snd_mixer_selem_get_enum_items(element);
            for (int i = 0; i < count; ++i) {
                // Item names longer than 63 characters are cut, and the zeroed buffer keeps them
                // terminated.
                char text[64] = {};
                snd_mixer_selem_get_enum_item_name(element, i, sizeof text, text);
                e.items.push_back(text);
            }
        }
        long low = 0, high = 0;
        // Ranges stay at their defaults when the query fails.
        if (e.playbackVolume && snd_mixer_selem_get_playback_volume_range(element, &low, &high) == 0) {
            e.playbackMin = low;
            e.playbackMax = high;
        }
        if (e.captureVolume && snd_mixer_selem_get_capture_volume_range(element, &low, &high) == 0) {
            e.captureMin = low;
            e.captureMax = high;
        }
        found.push_back(std::move(e));
    }
    return found;
}

bool AlsaMixerAccess::readVolume(int32_t device, const std::string& name, bool capture, int64_t& value)
{
    Mixer mixer = openMixer(device);
    snd_mixer_elem_t* element = mixer ? find(mixer.get(), name) : nullptr;
    if (!element)
        return false;
    bool any = false;
    for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
        auto id = static_cast<snd_mixer_selem_channel_id_t>(channel);
        long v = 0;
        bool has = capture ? snd_mixer_selem_has_capture_channel(element, id)
                           : snd_mixer_selem_has_playback_channel(element, id);
        if (!has)
            continue;
        if ((capture ? snd_mixer_selem_get_capture_volume(element, id, &v)
                     : snd_mixer_selem_get_playback_volume(element, id, &v))
            < 0)
            continue;
        // Reports the loudest channel: left 20 and right 35 give 35.
        value = any ? std::max<int64_t>(value, v) : v;
        any = true;
    }
    // Returns false when no channel could be read, and value is then left as it was.
    return any;
}

bool AlsaMixerAccess::writeVolume(int32_t device, const std::string& name, bool capture, int64_t value)
{
    Mixer mixer = openMixer(device);
    snd_mixer_elem_t* element = mixer ? find(mixer.get(), name) : nullptr;
    if (!element)
        return false;
    long v = static_cast<long>(value);
    // The same value goes to every channel.
    return (capture ? snd_mixer_selem_set_capture_volume_all(element, v)
                    : snd_mixer_selem_set_playback_volume_all(element, v))
        == 0;
}

bool AlsaMixerAccess::readSwitch(int32_t device, const std::string& name, bool capture, bool& on)
{
    Mixer mixer = openMixer(device);
    snd_mixer_elem_t* element = mixer ? find(mixer.get(), name) : nullptr;
    int value = 0;
    if (!element
        || (capture ? snd_mixer_selem_get_capture_switch(element, SND_MIXER_SCHN_FRONT_LEFT, &value)
                    : snd_mixer_selem_get_playback_switch(element, SND_MIXER_SCHN_FRONT_LEFT, &value))
            < 0)
        return false;
    on = value != 0;
    return true;
}

bool AlsaMixerAccess::writeSwitch(int32_t device, const std::string& name, bool capture, bool on)
{
    Mixer mixer = openMixer(device);
    snd_mixer_elem_t* element = mixer ? find(mixer.get(), name) : nullptr;
    return element
        && (capture ? snd_mixer_selem_set_capture_switch_all(element, on)
                    : snd_mixer_selem_set_playback_switch_all(element, on))
        == 0;
}

bool AlsaMixerAccess::readItem(int32_t device, const std::string& name, int32_t& item)
{
    Mixer mixer = openMixer(device);
    snd_mixer_elem_t* element = mixer ? find(mixer.get(), name) : nullptr;
    unsigned int value = 0;
    if (!element || snd_mixer_selem_get_enum_item(element, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
        return false;
    item = static_cast<int32_t>(value);
    return true;
}

bool AlsaMixerAccess::writeItem(int32_t device, const std::string& name, int32_t item)
{
    Mixer mixer = openMixer(device);
    snd_mixer_elem_t* element = mixer ? find(mixer.get(), name) : nullptr;
    if (!element)
        return false;
    // The result reflects only the front-left channel; the other capture channels are set
    // afterwards and their failures are ignored.
    bool ok = snd_mixer_selem_set_enum_item(element, SND_MIXER_SCHN_FRONT_LEFT, static_cast<unsigned>(item)) == 0;
    // Starts at 1 because channel 0, front-left, was already set above.
    for (int channel = 1; channel <= SND_MIXER_SCHN_LAST; ++channel)
        if (snd_mixer_selem_has_capture_channel(element, static_cast<snd_mixer_selem_channel_id_t>(channel)))
            snd_mixer_selem_set_enum_item(
                element, static_cast<snd_mixer_selem_channel_id_t>(channel), static_cast<unsigned>(item));
    return ok;
}
