/*
 * Holds the built-in module's table of names and flags and the shared render paths of its visuals.
 * Name and Flags index the table by the visual's kind, so the table's order must match
 * BuiltinKind. CanvasVisual hands a painter over the host's image with y running down; GlVisual
 * draws through a GlSurface, runs setupGl once before its first frame, and falls back to a
 * one-time text when no surface is given.
 */
#include "visuals/builtin_visual.h"

#include "visuals/gl_surface.h"
#include "visuals/visual_picture.h"

#include <QImage>
#include <QPainter>

#include <cstring>
#include <iterator>

namespace {

// The order must match BuiltinKind: createBuiltinVisual and Name both turn a table index straight
// into a kind.
constexpr Ovp::VisualEntry entries[] = {
    { "3D Bars", 0x301 },
    { "Analog Meter", 0x300 },
    { "Bars", 0x300 },
    { "Blank", 0x3C0 },
    { "Blowing Inferno", 0x300 },
    { "Bulge", 0x301 },
    { "Spectrogram", 0x301 },
    { "Spectrum", 0x301 },
    { "Spinning Logo", 0xB00 },
    { "Time and Status", 0x40 },
    { "VU Meter", 0x7C1 },
    { "Waveform", 0x301 },
    { "X-Y Graph", 0x301 },
};

Ovp::Visual* create(const char* name)
{
    return createBuiltinVisual(name);
}

const Ovp::Interface module { 1.0f, static_cast<int32_t>(std::size(entries)), entries, create, nullptr };

} // namespace

const char* const openGlDisabledText = "OpenGL disabled.\nEnable with \"Start, Programs, ...Ostrevan Setup\".";

const char* BuiltinVisual::Name()
{
    return entries[static_cast<int>(kind_)].name;
}

int BuiltinVisual::Flags()
{
    return entries[static_cast<int>(kind_)].flags;
}

bool CanvasVisual::render(Ovp::RenderContext& context)
{
    auto* image = static_cast<QImage*>(context.dc);
    if (!image || empty())
        return false;
    QPainter painter(image);
    painter.setTransform(VisualPicture::flipped(state.height));
    return paint(context, painter);
}

void GlVisual::stateChanged(const Ovp::State& windowState, int flags)
{
    BuiltinVisual::stateChanged(windowState, flags);
    // Any state change lets the no-OpenGL text be drawn again, for instance at a new size.
    messageShown_ = false;
}

bool GlVisual::render(Ovp::RenderContext& context)
{
    if (empty())
        return false;
    auto* surface = static_cast<GlSurface*>(context.glContext);
    if (!surface) {
        // Without a surface the text is drawn once; later frames report nothing drawn until
        // stateChanged clears the flag.
        if (messageShown_)
            return false;
        messageShown_ = true;
        auto* image = static_cast<QImage*>(context.dc);
        if (!image)
            return false;
        QPainter painter(image);
        painter.setTransform(VisualPicture::flipped(state.height));
        painter.fillRect(0, 0, state.width, state.height, Qt::black);
        painter.setPen(Qt::white);
        painter.drawText(QRect(2, 2, state.width - 4, state.height - 4),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(openGlDisabledText));
        return true;
    }
    if (!surface->begin(state.width, state.height))
        return false;
    if (needsSetup_) {
        setupGl();
        needsSetup_ = false;
    }
    bool drawn = false;
    // end runs on every path past a successful begin, even when paintGl throws, so the context is
    // released and the frame read back.
    try {
        drawn = paintGl(context);
    } catch (...) {
        surface->end(context.bits);
        throw;
    }
    surface->end(context.bits);
    return drawn;
}

const Ovp::Interface& builtinVisualInterface()
{
    return module;
}
