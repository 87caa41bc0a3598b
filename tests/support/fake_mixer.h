/*
 * Implements `MixerAccess` over public fields that a test fills in and inspects. `list` is what
 * device 0 reports, and `states` holds each element's values by name. Every call except `devices`
 * increments `opens`. Reads and writes go through `states[name]`, so an unknown name is created
 * with `State`'s defaults. The free functions build the `MixerElement` values a test puts into
 * `list`.
 */
#pragma once

#include "devices/mixer_access.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// A card whose elements are kept as values; every call counts as one open.
class FakeMixer : public MixerAccess {
public:
    // An unset element therefore reads back as volume 0, playback switch on, capture switch off
    // and item 0.
    struct State {
        int64_t playback = 0, capture = 0;
        bool playbackOn = true, captureOn = false;
        int32_t item = 0;
    };
    std::vector<MixerElement> list;
    std::map<std::string, State> states;
    bool refuse = false;
    int opens = 0;

    std::vector<std::string> devices() override { return { "Fake card" }; }
    // Still counts as an open when refused or when the device is not 0.
    std::optional<std::vector<MixerElement>> elements(int32_t device) override
    {
        ++opens;
        if (refuse || device != 0)
            return std::nullopt;
        return list;
    }
    // The device index is ignored here and in every other read and write.
    bool readVolume(int32_t, const std::string& name, bool capture, int64_t& value) override
    {
        ++opens;
        value = capture ? states[name].capture : states[name].playback;
        return true;
    }
    bool writeVolume(int32_t, const std::string& name, bool capture, int64_t value) override
    {
        ++opens;
        (capture ? states[name].capture : states[name].playback) = value;
        return true;
    }
    bool readSwitch(int32_t, const std::string& name, bool capture, bool& on) override
    {
        ++opens;
        on = capture ? states[name].captureOn : states[name].playbackOn;
        return true;
    }
    bool writeSwitch(int32_t, const std::string& name, bool capture, bool on) override
    {
        ++opens;
        (capture ? states[name].captureOn : states[name].playbackOn) = on;
        return true;
    }
    bool readItem(int32_t, const std::string& name, int32_t& item) override
    {
        ++opens;
        item = states[name].item;
        return true;
    }
    bool writeItem(int32_t, const std::string& name, int32_t item) override
    {
        ++opens;
        states[name].item = item;
        return true;
    }
};

// Fields left unset keep `MixerElement`'s defaults, so the element has no capture side.
inline MixerElement playback(const char* name, int64_t low, int64_t high, bool withSwitch = true)
{
    MixerElement e;
    e.name = name;
    e.playbackVolume = true;
    e.playbackSwitch = withSwitch;
    e.playbackMin = low;
    e.playbackMax = high;
    return e;
}

// A group of -1 is stored unless the caller passes one.
inline MixerElement capture(const char* name, int64_t low, int64_t high, bool withSwitch, int32_t group = -1)
{
    MixerElement e;
    e.name = name;
    e.captureVolume = true;
    e.captureSwitch = withSwitch;
    e.captureGroup = group;
    e.captureMin = low;
    e.captureMax = high;
    return e;
}

// An enumerated capture element choosing one of items.
inline MixerElement multiplexer(std::vector<std::string> items)
{
    // The name is always the same, so a test that holds two multiplexers gets two elements with
    // one name.
    MixerElement e;
    e.name = "Input Source";
    e.captureEnum = true;
    e.items = std::move(items);
    return e;
}
