// The settings blocks of the built-in visuals come from the settings store,
// which anyone with the user's files can write. Each reader takes the block
// (the first byte picks one); what it accepts then drives the rules that
// use it: a frequency range indexes the spectrum, times set the bars' motion.
#include "config/settings_stream.h"
#include "visuals/meter_rules.h"
#include "visuals/spectrum_rules.h"
#include "visuals/visual_settings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    SettingsReader stream(data + 1, static_cast<int>(size - 1));
    switch (data[0] % 5) {
    case 0: {
        LevelSettings settings;
        if (readLevelSettings(stream, settings)) {
            LedMotion led;
            for (int frameRate : { 20, 60, 200 }) {
                led.setTiming(settings.decayTime, settings.peakTime, frameRate);
                led.update(1.0f);
                for (int i = 0; i < 8; ++i)
                    led.update(0.0f);
            }
        }
        break;
    }
    case 1: {
        WaveSettings settings;
        readWaveSettings(stream, settings);
        break;
    }
    case 2: {
        FrequencyRange range;
        if (readRangeSettings(stream, range)) {
            // Exactly the spectrum's size, so that a read outside it is caught.
            std::vector<float> spectrum(2 * spectrumBins, floorDecibels);
            float sum = 0;
            for (int rate : { 1, 8000, 44100, 96000 }) {
                const BinRange bins = binRange(range, rate);
                for (int i = 0; i < bins.count; ++i)
                    sum += binValue(spectrum.data(), bins.first + i, 3);
            }
            volatile float kept = sum;
            (void)kept;
        }
        break;
    }
    case 3: {
        int32_t scheme = 0;
        readColourScheme(stream, scheme);
        break;
    }
    default: {
        BulgeSettings settings;
        readBulgeSettings(stream, settings);
        break;
    }
    }
    return 0;
}
