// An effect module with one effect, "Gain": every sample times a fixed
// factor, set in decibels (-6 dB unless a preset says otherwise). It needs
// nothing but the SDK's headers:
//   g++ -std=c++20 -shared -fPIC -fvisibility=hidden -Wl,--no-undefined
//       -I<sdk>/include gain.cpp -o Example.pig
// and goes into the "Effect" folder; its effects are then "Gain <Example>".
#include "ostrevan/effect.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The settings record as stored in presets: packed, little-endian.
struct GainSettings {
    double decibels;
};
static_assert(sizeof(GainSettings) == 8);

constexpr double defaultDecibels = -6.0;

class Gain final : public Ofx::Effect {
public:
    const char* Name() override { return "Gain"; }

    bool WriteConfig(Obase::ConfigWrite& stream) override { return stream.writeData(&settings_, sizeof settings_); }
    bool ReadConfig(Obase::ConfigRead& stream) override
    {
        GainSettings read {};
        // Also refuses a NaN: no comparison holds for it.
        if (!stream.readData(&read, sizeof read) || !(read.decibels > -200.0 && read.decibels < 200.0))
            return false;
        settings_ = read;
        return true;
    }

    int32_t read(float* buffer, int32_t count) override
    {
        int32_t frames = source ? source->read(buffer, count) : 0;
        if (frames <= 0)
            return frames;
        const float factor = static_cast<float>(std::pow(10.0, settings_.decibels / 20.0));
        const int32_t channels = channelCount;
        // Only the selected channel of a stereo sound when one is selected.
        const int32_t first = channels == 2 && mask == 2 ? 1 : 0;
        const int32_t step = channels == 2 && (mask == 1 || mask == 2) ? 2 : 1;
        const int64_t samples = static_cast<int64_t>(frames) * channels;
        for (int64_t i = first; i < samples; i += step)
            buffer[i] *= factor;
        return frames;
    }

private:
    GainSettings settings_ { defaultDecibels };
};

const Ofx::EffectEntry entries[] = {
    { "Gain", 0, 0 },
};

Ofx::Effect* create(const char* displayName)
{
    if (displayName && std::strcmp(displayName, "Gain") == 0)
        return new Gain;
    return nullptr;
}

const Ofx::Interface table { 1.0f, 1, entries, create, nullptr };

} // namespace

OSTREVAN_MODULE_ENTRY const Ofx::Interface* GetEffectInterface()
{
    return &table;
}
