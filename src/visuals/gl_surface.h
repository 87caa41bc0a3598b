#pragma once

#include <cstdint>
#include <memory>

// An OpenGL context without a window (EGL, surfaceless) drawing into a
// framebuffer of 5-6-5 pixels, read back into a visual window's picture.
// Made current on the thread that renders, for one frame at a time.
class GlSurface {
public:
    // Null when no context can be made (no EGL display, no OpenGL).
    static std::unique_ptr<GlSurface> create();
    ~GlSurface();
    GlSurface(const GlSurface&) = delete;
    GlSurface& operator=(const GlSurface&) = delete;

    // Binds the context and a framebuffer of the size to this thread.
    bool begin(int width, int height);
    // Reads the framebuffer into bits (rows bottom-up, padded to 4 bytes)
    // and unbinds the context.
    void end(uint16_t* bits);

private:
    struct Handles;
    explicit GlSurface(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
};
