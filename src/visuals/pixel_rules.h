#pragma once

#include <cstdint>

// The shared 5-6-5 pixel routines of the visuals, on a rectangle of a
// picture whose rows are stride pixels apart.

// Each colour component halved.
constexpr uint16_t fadePixel(uint16_t p)
{
    return static_cast<uint16_t>((p >> 1) & 0x7BEF);
}

// One step off each of red, green and blue; a component at 0 stays at 0:
// its lowest bit is set first so that the subtraction leaves it alone.
constexpr uint16_t dimPixel(uint16_t p)
{
    if (p == 0)
        return 0;
    uint16_t q = p;
    if ((q & 0xF800) == 0)
        q |= 0x0800;
    if ((q & 0x07E0) == 0)
        q |= 0x0020;
    if ((q & 0x001F) == 0)
        q |= 0x0001;
    return static_cast<uint16_t>(q - 0x0821);
}

struct PixelRect {
    int left = 0;
    int top = 0; // the first row in memory
    int width = 0;
    int height = 0;
};

void fade(uint16_t* bits, int stride, PixelRect rect);
void dim(uint16_t* bits, int stride, PixelRect rect);

// Pixels per row of a picture width pixels wide, rows padded to 4 bytes.
constexpr int pictureStride(int width)
{
    return (width + 1) & ~1;
}

constexpr uint16_t rgb565(int red, int green, int blue)
{
    return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}
