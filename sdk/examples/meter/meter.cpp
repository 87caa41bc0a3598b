// A visual module with one visual, "Peak Meter": two horizontal bars, left
// channel above right, as long as each channel's peak over the newest
// frames on a scale of -60 to 0 dB, green up to -12 dB, yellow to -3 dB and
// red above. Peaks fall back slowly so short ones stay visible. It draws
// straight into the window's 16-bit picture and needs nothing but the
// SDK's headers:
//   g++ -std=c++20 -shared -fPIC -fvisibility=hidden -Wl,--no-undefined
//       -I<sdk>/include meter.cpp -o Example.pig
// and goes into the "Visual" folder; the visual is then "Peak Meter <Example>".
// It calls no template or inline function of the standard library: with
// the hand-written line above, their instances would be exported beside
// the entry point (the std namespace keeps default visibility).
#include "ostrevan/module.h"
#include "ostrevan/visual.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

namespace {

constexpr int frameCount = 2048; // what every frame brings
constexpr int peakWindow = 1024; // the newest frames measured
constexpr double floorDb = -60.0;
constexpr double fallPerSecondDb = 20.0;

double larger(double a, double b)
{
    return a > b ? a : b;
}

// 5-6-5 pixels, red in the top 5 bits.
constexpr uint16_t rgb(int red, int green, int blue)
{
    return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}
constexpr uint16_t black = 0;
constexpr uint16_t unlit = rgb(24, 40, 24);
constexpr uint16_t green = rgb(0, 224, 0);
constexpr uint16_t yellow = rgb(240, 224, 0);
constexpr uint16_t red = rgb(255, 0, 0);

class PeakMeter final : public Ovp::Visual {
public:
    const char* Name() override { return "Peak Meter"; }
    int Flags() override { return Ovp::InLevelWindow | Ovp::InLeftWindow | Ovp::InRightWindow; }

    bool render(Ovp::RenderContext& context) override
    {
        const int width = state.width;
        const int height = state.height;
        if (width <= 0 || height <= 0 || !context.bits)
            return false;
        if (context.transport != Ovp::Paused)
            measure(context);
        // Rows are stored bottom-up and padded to 4 bytes (2 pixels).
        const int stride = (width + 1) & ~1;
        const int gap = height >= 8 ? 2 : 0;
        const int barHeight = height - 3 * gap >= 2 ? (height - 3 * gap) / 2 : 1;
        for (int y = 0; y < height; ++y) {
            uint16_t* row = context.bits + static_cast<long>(height - 1 - y) * stride;
            const int bar = y >= gap && y < gap + barHeight               ? 0
                : y >= 2 * gap + barHeight && y < 2 * gap + 2 * barHeight ? 1
                                                                          : -1;
            const int lit = bar < 0 ? 0 : static_cast<int>(lround(width * (levelDb_[bar] - floorDb) / -floorDb));
            for (int x = 0; x < width; ++x)
                row[x] = bar < 0 ? black : x < lit ? colourAt(x, width) : unlit;
        }
        return true;
    }

private:
    void measure(const Ovp::RenderContext& context)
    {
        const double frameRate = state.frameRate > 0 ? state.frameRate : 60;
        for (int channel = 0; channel < 2; ++channel) {
            // A channel the window does not show stays at the floor; with a
            // single channel shown, both bars follow it.
            const int source = state.channelView == 1 ? 0 : state.channelView == 2 ? 1 : channel;
            double peak = 0;
            if (context.frames)
                for (int i = frameCount - peakWindow; i < frameCount; ++i)
                    peak = larger(peak, fabs(static_cast<double>(context.frames[2 * i + source])));
            const double db = peak > 0 ? larger(floorDb, 20.0 * log10(peak)) : floorDb;
            levelDb_[channel] = larger(db, levelDb_[channel] - fallPerSecondDb / frameRate);
        }
    }

    static uint16_t colourAt(int x, int width)
    {
        const double db = floorDb + -floorDb * (x + 0.5) / width;
        return db < -12.0 ? green : db < -3.0 ? yellow : red;
    }

    double levelDb_[2] = { floorDb, floorDb };
};

const Ovp::VisualEntry entries[] = {
    { "Peak Meter", Ovp::InLevelWindow | Ovp::InLeftWindow | Ovp::InRightWindow },
};

Ovp::Visual* create(const char* name)
{
    if (name && strcmp(name, "Peak Meter") == 0)
        return new PeakMeter;
    return nullptr;
}

const Ovp::Interface table { 1.0f, 1, entries, create, nullptr };

} // namespace

OSTREVAN_MODULE_ENTRY const Ovp::Interface* GetVisualInterface()
{
    return &table;
}
