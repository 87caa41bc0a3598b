/*
 * Applies the 5-6-5 pixel steps in place over a rectangle: fade and dim each pass their one-pixel
 * step to eachPixel.
 */
#include "visuals/pixel_rules.h"

namespace {

template <uint16_t (*Step)(uint16_t)> void eachPixel(uint16_t* bits, int stride, PixelRect rect)
{
    // A null picture or an empty rectangle returns untouched.
    if (!bits || rect.width <= 0 || rect.height <= 0)
        return;
    for (int y = 0; y < rect.height; ++y) {
        uint16_t* row = bits + static_cast<long>(rect.top + y) * stride + rect.left;
        for (int x = 0; x < rect.width; ++x)
            row[x] = Step(row[x]);
    }
}

} // namespace

void fade(uint16_t* bits, int stride, PixelRect rect)
{
    eachPixel<fadePixel>(bits, stride, rect);
}

void dim(uint16_t* bits, int stride, PixelRect rect)
{
    eachPixel<dimPixel>(bits, stride, rect);
}
