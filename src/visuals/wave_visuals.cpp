/*
 * Draws two built-in canvas visuals: a waveform trace of one channel's newest frames, and an X-Y
 * graph of left against right. Settings pass between setSettings and paint under settingsLock_,
 * and settingsChanged_ makes the next paint a full redraw. paint takes a copy of the settings,
 * then background decides whether this refresh draws and clears or dims the picture and adds the
 * grid. Then trace draws the frames, or flat draws a resting mark when there are none.
 * afterFrames_ counts the dimmed refreshes left once frames stop, so a slow fade runs down and
 * then drawing stops.
 */
#include "visuals/wave_visuals.h"

#include "visuals/visual_pages.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

// Red is (sin(v·3.14159)+1)·31/2 and green follows a shifted cosine scaled to 0..63; blue is zero.
// For level 0.5, red = 31 and green = (cos(1.3744)+1)·63/2 ≈ 37, giving 31<<11 | 37<<5 = 0xFCA0.
uint16_t waveDotColour(float level)
{
    const float v = std::fabs(level);
    const int red = static_cast<int>((std::sin(v * 3.14159f) + 1) * 31 / 2);
    const int green = static_cast<int>((std::cos(v * 3.534289f - 0.39269876f) + 1) * 63 / 2);
    return static_cast<uint16_t>((std::clamp(red, 0, 31) << 11) | (std::clamp(green, 0, 63) << 5));
}

// floor rounds toward minus infinity, so x = -0.5 starts at column -1. Only column 0 of that dot
// is then written, as each pixel is checked against the picture's bounds.
void WaveVisual::dot(Ovp::RenderContext& context, double x, double y, uint16_t colour)
{
    // 2 x 2 pixels straight into the picture; the painter's fill costs
    // far more per dot.
    const int left = static_cast<int>(std::floor(x)), top = static_cast<int>(std::floor(y));
    for (int dy = 0; dy < 2; ++dy) {
        const int yy = top + dy;
        if (yy < 0 || yy >= state.height)
            continue;
        uint16_t* line = row(context, yy);
        for (int dx = 0; dx < 2; ++dx) {
            const int xx = left + dx;
            if (xx >= 0 && xx < state.width)
                line[xx] = colour;
        }
    }
}

WaveSettings WaveVisual::settings()
{
    // Returns a copy taken under the lock, so callers never read settings_ while setSettings
    // writes it.
    std::lock_guard held(settingsLock_);
    return settings_;
}

void WaveVisual::setSettings(const WaveSettings& settings)
{
    std::lock_guard held(settingsLock_);
    settings_ = settings;
    // paint turns this mark into a full redraw on its next call.
    settingsChanged_ = true;
}

Obase::Page* WaveVisual::CreatePage()
{
    return wavePage(*this);
}

bool WaveVisual::WriteConfig(Obase::ConfigWrite& stream)
{
    writeWaveSettings(stream, settings());
    return true;
}

bool WaveVisual::ReadConfig(Obase::ConfigRead& stream)
{
    // The read starts from the current settings. When readWaveSettings fails, nothing is applied
    // and false is returned.
    WaveSettings read = settings();
    if (!readWaveSettings(stream, read))
        return false;
    setSettings(read);
    return true;
}

bool WaveVisual::background(Ovp::RenderContext& context, QPainter& painter, const WaveSettings& settings)
{
    // changed being nonzero asks for a full redraw; paint sets it when the settings were replaced.
    const bool fresh = changed != 0;
    if (context.frames) {
        // With frames, only a paused transport with nothing changed and the fade run out skips
        // drawing; playing always redraws. Without frames, any change or unfinished fade still
        // draws.
        if (context.transport == Ovp::Paused && !fresh && afterFrames_ <= 0)
            return false;
    } else if (!fresh && afterFrames_ <= 0) {
        return false;
    }
    changed = 0;
    // The slow fade dims the last picture instead of clearing it, one step per refresh. A fresh
    // change always clears.
    if (settings.slowFade && !fresh) {
        dim(context.bits, stride(), { 0, 0, state.width, state.height });
        --afterFrames_;
    } else {
        // Clearing sets afterFrames_ to 0, so with no frames nothing more is drawn until something
        // changes.
        std::fill_n(context.bits, static_cast<size_t>(stride()) * state.height, uint16_t(0));
        afterFrames_ = 0;
    }
    if (settings.grid) {
        const uint16_t gray = rgb565(128, 128, 128);
        for (int i = 1; i <= 9; ++i) {
            // Nine lines split each axis into tenths; at width 800 the vertical lines fall at x =
            // 80, 160, up to 720.
            const int x = state.width * i / 10;
            const int y = state.height * i / 10;
            for (int yy = 0; yy < state.height; ++yy)
                row(context, yy)[x] = gray;
            std::fill_n(row(context, y), state.width, gray);
        }
    }
    return true;
}

bool WaveVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    WaveSettings settings;
    {
        std::lock_guard held(settingsLock_);
        settings = settings_;
        // settingsChanged_ is carried into changed and reset in the same locked step, so a
        // concurrent setSettings is never lost.
        if (settingsChanged_)
            changed = 1;
        settingsChanged_ = false;
    }
    if (!background(context, painter, settings))
        return false;
    if (context.frames) {
        trace(context, painter, settings);
        // Each refresh with frames restarts the countdown, so a slow fade dims 64 more refreshes
        // after frames stop.
        afterFrames_ = 64;
    } else {
        flat(painter, settings);
    }
    return true;
}

void WaveVisual::trace(Ovp::RenderContext& context, QPainter& painter, const WaveSettings& settings)
{
    // With swap the trace runs down the height and swings across the width.
    const int along = settings.swap ? state.height : state.width;
    const int across = settings.swap ? state.width : state.height;
    // At most 2048 points, one per pixel along the trace. Frames are read as interleaved pairs,
    // two floats per frame, indices up to 2·2047+1.
    const int count = std::min(2048, along);
    // A channel view of 2 reads the second value of each pair; every other view reads the first.
    const int channel = state.channelView == 2 ? 1 : 0;
    // NewStill centres the span on frame 1024; otherwise it ends at the newest frame. For count
    // 800, that is 624..1423 or 1248..2047.
    const int first = context.transport == Ovp::NewStill ? 1024 - count / 2 : 2048 - count;
    const int c = across / 2;
    const float* frames = context.frames;
    auto place = [&](int i, float v) {
        // Level 1 lands at 0, -1 at 2c and 0 on the centre line c.
        const double a = c - v * c;
        return settings.swap ? QPointF(a, i) : QPointF(i, a);
    };
    if (settings.style == WaveStyle::Line) {
        std::vector<QPointF> points(count);
        for (int i = 0; i < count; ++i)
            points[i] = place(i, frames[2 * (first + i) + channel]);
        painter.setPen(QColor(0, 255, 0));
        painter.drawPolyline(points.data(), count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const float v = frames[2 * (first + i) + channel];
        // Written as a negated range test so NaN is skipped too, along with levels of magnitude 1
        // or more.
        if (!(v > -1 && v < 1))
            continue;
        const QPointF at = place(i, v);
        dot(context, at.x(), at.y(), waveDotColour(v));
    }
}

void WaveVisual::flat(QPainter& painter, const WaveSettings& settings)
{
    painter.setPen(QColor(0, 255, 0));
    // With no frames, a flat line through the centre stands for silence, turned with swap like the
    // trace.
    if (settings.swap)
        painter.drawLine(state.width / 2, 0, state.width / 2, state.height - 1);
    else
        painter.drawLine(0, state.height / 2, state.width - 1, state.height / 2);
}

void XyVisual::trace(Ovp::RenderContext& context, QPainter& painter, const WaveSettings& settings)
{
    // NewStill starts at 899, so its 250 frames run 899..1148, from 125 before frame 1024;
    // otherwise the newest 1798..2047 are used.
    constexpr int count = 250;
    const int first = context.transport == Ovp::NewStill ? 899 : 2048 - count;
    const double cx = state.width / 2, cy = state.height / 2;
    // swap exchanges the channels: unswapped, x follows the first value of each pair and y the
    // second.
    const int along = settings.swap ? 1 : 0;
    std::vector<QPointF> points(count);
    for (int i = 0; i < count; ++i) {
        const float* s = context.frames + 2 * (first + i);
        // The value is subtracted for y, so positive levels rise above the centre.
        points[i] = QPointF(cx + cx * s[along], cy - cy * s[1 - along]);
    }
    if (settings.style == WaveStyle::Line) {
        painter.setPen(QColor(255, 255, 0));
        painter.drawPolyline(points.data(), count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const float* s = context.frames + 2 * (first + i);
        // Dot colour follows the mean of the two squares; (0.5, 0.5) gives 0.25.
        dot(context, points[i].x(), points[i].y(), waveDotColour((s[0] * s[0] + s[1] * s[1]) / 2));
    }
}

void XyVisual::flat(QPainter& painter, const WaveSettings&)
{
    // With no frames, only a 2 by 2 yellow mark at the centre is drawn.
    painter.fillRect(state.width / 2, state.height / 2, 2, 2, QColor(255, 255, 0));
}
