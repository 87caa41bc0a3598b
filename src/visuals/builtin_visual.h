#pragma once

#include "ostrevan/visual.h"
#include "visuals/pixel_rules.h"

#include <cstdint>

class QPainter;
class QImage;
class GlSurface;

// The editor's own visuals, in the order of the built-in module's table.
enum class BuiltinKind : int {
    Bars3D,
    Analog,
    Bars,
    Blank,
    Inferno,
    Bulge,
    Spectrogram,
    Spectrum,
    Logo,
    Status,
    Level,
    Waveform,
    XyGraph,
};

// Base of the editor's own visuals: name and flags from the module's table.
class BuiltinVisual : public Ovp::Visual {
public:
    explicit BuiltinVisual(BuiltinKind kind)
        : kind_(kind)
    {
    }
    const char* Name() override;
    int Flags() override;
    BuiltinKind kind() const { return kind_; }

protected:
    // Row y (from the top) of the picture in context.
    uint16_t* row(const Ovp::RenderContext& context, int y) const
    {
        return context.bits + static_cast<long>(state.height - 1 - y) * pictureStride(state.width);
    }
    int stride() const { return pictureStride(state.width); }
    // A rectangle given from the top, as the pixel routines take it.
    PixelRect bottomUp(int left, int top, int width, int height) const
    {
        return { left, state.height - top - height, width, height };
    }
    bool empty() const { return state.width <= 0 || state.height <= 0; }

private:
    BuiltinKind kind_;
};

// Draws with a painter over the picture, in coordinates with y down from
// the top; the rows in memory stay bottom-up.
class CanvasVisual : public BuiltinVisual {
public:
    using BuiltinVisual::BuiltinVisual;
    bool render(Ovp::RenderContext& context) override;

protected:
    virtual bool paint(Ovp::RenderContext& context, QPainter& painter) = 0;
};

// Draws through OpenGL into a framebuffer read back into the picture.
class GlVisual : public BuiltinVisual {
public:
    using BuiltinVisual::BuiltinVisual;
    bool render(Ovp::RenderContext& context) override;
    void stateChanged(const Ovp::State& windowState, int flags) override;

protected:
    virtual void setupGl() { }
    virtual bool paintGl(Ovp::RenderContext& context) = 0;

private:
    bool needsSetup_ = true;
    bool messageShown_ = false;
};

// The text a GL visual shows without OpenGL.
extern const char* const openGlDisabledText;

// The built-in module's table and creation.
const Ovp::Interface& builtinVisualInterface();
Ovp::Visual* createBuiltinVisual(const char* name);
