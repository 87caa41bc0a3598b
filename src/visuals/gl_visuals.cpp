/*
 * Draws the two OpenGL visuals with the fixed-function pipeline, each frame starting from
 * clearWithPerspective. LogoVisual builds a ring of triangles once and turns it at speeds driven
 * by a smoothed peak level. BulgeVisual keeps a grid of recent spectrum rows, shifts a new row in
 * each frame and draws the grid as triangle strips; its settings are shared with other threads
 * under a lock, and a change marks the next frame for drawing even while paused.
 */
#include "visuals/gl_visuals.h"

#include "visuals/meter_rules.h"
#include "visuals/visual_pages.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A black frame seen through the same lens by both models: the window's
// aspect, near at 0.2 and far at 10; the model view is reset.
void clearWithPerspective(int width, int height)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // max guards a zero height; e.g. 320 × 200 gives aspect 1.6, so the near plane spans ±0.16 by
    // ±0.1.
    const double aspect = static_cast<double>(width) / std::max(height, 1);
    glFrustum(-0.1 * aspect, 0.1 * aspect, -0.1, 0.1, 0.2, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

LogoVisual::LogoVisual()
    : GlVisual(BuiltinKind::Logo)
{
    // Fifty wedges round a ring, each a front and a back triangle.
    constexpr int wedges = 50;
    for (int i = 0; i < wedges; ++i) {
        const float a0 = 2 * std::numbers::pi_v<float> * i / wedges;
        const float a1 = 2 * std::numbers::pi_v<float> * (i + 1) / wedges;
        // Every fifth wedge reaches radius 1 instead of 0.8, giving ten longer points; with 50
        // wedges the model holds 100 triangles.
        const float outer = (i % 5 == 0) ? 1.0f : 0.8f;
        const float x0 = std::cos(a0) * 0.35f, y0 = std::sin(a0) * 0.35f;
        const float x1 = std::cos(a1) * outer, y1 = std::sin(a1) * outer;
        const float x2 = std::cos(a0) * outer, y2 = std::sin(a0) * outer;
        // Alternate wedges lean their outer edge forward or back; the back triangle mirrors z and
        // swaps two corners so it faces the other way.
        const float z = (i % 2) ? 0.08f : -0.08f;
        model_.push_back({ { x0, y0, 0, x1, y1, z, x2, y2, z }, { 0, 0, 1 } });
        model_.push_back({ { x0, y0, 0, x2, y2, -z, x1, y1, -z }, { 0, 0, -1 } });
    }
}

void LogoVisual::setupGl()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    const GLfloat position[] = { 1.0f, 1.5f, 2.0f, 0.0f };
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glShadeModel(GL_SMOOTH);
}

bool LogoVisual::paintGl(Ovp::RenderContext& context)
{
    // A paused visual draws only when changed is set; otherwise the previous picture stays.
    if (context.transport == Ovp::Paused && !changed)
        return false;
    changed = 0;
    float peak = 0;
    if (context.frames) {
        const ChannelPeaks peaks = measurePeaks(context.frames, meterWindow(state.rate));
        peak = std::max(peaks.left, peaks.right);
    }
    // The level is smoothed: from 0, a full-scale peak gives 0.2, then 0.36, then 0.488.
    level_ = 0.8f * level_ + 0.2f * std::min(peak, 1.0f);
    // Scaling by 60 / frame rate keeps degrees per second fixed: at level 0 the first axis turns
    // 0.5 × 60 = 30 degrees a second at any rate.
    const float speed = 60.0f / std::max(state.frameRate, 1);
    angles_[0] += speed * (0.5f + 3.0f * level_);
    angles_[1] += speed * (0.8f + 2.0f * level_);
    angles_[2] += speed * (1.2f + 4.0f * level_);

    clearWithPerspective(state.width, state.height);
    glTranslatef(0, 0, -2.6f);
    glRotatef(angles_[0] + 40 * level_, 1, 0, 0);
    glRotatef(angles_[1], 0, 1, 0);
    glRotatef(angles_[2], 0, 0, 1);
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < model_.size(); ++i) {
        const Triangle& t = model_[i];
        // The colour runs with the triangle index from reddish to bluish, and the level raises the
        // green.
        const float hue = static_cast<float>(i) / model_.size();
        glColor3f(0.4f + 0.6f * hue, 0.3f + 0.5f * level_, 1.0f - 0.6f * hue);
        glNormal3f(t.normal[0], t.normal[1], t.normal[2]);
        for (int c = 0; c < 3; ++c)
            glVertex3f(t.corners[3 * c], t.corners[3 * c + 1], t.corners[3 * c + 2]);
    }
    glEnd();
    return true;
}

BulgeSettings BulgeVisual::settings()
{
    std::lock_guard held(settingsLock_);
    return settings_;
}

void BulgeVisual::setSettings(const BulgeSettings& settings)
{
    std::lock_guard held(settingsLock_);
    settings_ = settings;
    settingsChanged_ = true;
}

Obase::Page* BulgeVisual::CreatePage()
{
    return bulgePage(*this);
}

bool BulgeVisual::WriteConfig(Obase::ConfigWrite& stream)
{
    writeBulgeSettings(stream, settings());
    return true;
}

bool BulgeVisual::ReadConfig(Obase::ConfigRead& stream)
{
    // Starts from the current settings and replaces them only if the read succeeds.
    BulgeSettings read = settings();
    if (!readBulgeSettings(stream, read))
        return false;
    setSettings(read);
    return true;
}

void BulgeVisual::setupGl()
{
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
}

bool BulgeVisual::paintGl(Ovp::RenderContext& context)
{
    BulgeSettings settings;
    {
        std::lock_guard held(settingsLock_);
        settings = settings_;
        // A settings change is turned into changed here so that a paused visual still draws once.
        if (settingsChanged_)
            changed = 1;
        settingsChanged_ = false;
    }
    if (context.transport == Ovp::Paused && !changed)
        return false;
    changed = 0;
    ColourScale scale;
    scale.setScheme(settings.scheme);
    // Shift the history back one row and take the new spectrum in front.
    std::copy_backward(history_.begin(), history_.end() - columns, history_.end());
    // Row 0 holds the newest spectrum and the oldest row falls off the end; each column takes the
    // loudest bin of its range.
    for (int c = 0; c < columns; ++c) {
        float loudest = floorDecibels;
        if (context.spectrum) {
            int from, to;
            if (settings.logarithmic) {
                // Logarithmic ranges: column 0 starts at 1024^0 = 1 and column 47 runs from
                // 1024^(47/48) ≈ 886 to 1024; the loop's max widens a narrow low range to at least
                // one bin.
                from = static_cast<int>(std::pow(1024.0, static_cast<double>(c) / columns));
                to = static_cast<int>(std::pow(1024.0, static_cast<double>(c + 1) / columns));
            } else {
                // Linear ranges: column 0 covers bins 1 to 21, since to = 1 + 1023 / 48 = 22.
                from = 1 + c * 1023 / columns;
                to = 1 + (c + 1) * 1023 / columns;
            }
            for (int bin = from; bin <= std::max(from, to - 1) && bin < spectrumBins; ++bin)
                loudest = std::max(loudest, binValue(context.spectrum, bin, state.channelView));
        }
        // Maps floorDecibels to 0 and 0 dB to 1.
        history_[c] = (loudest - floorDecibels) / -floorDecibels;
    }
    clearWithPerspective(state.width, state.height);
    glTranslatef(0, -0.35f, -2.2f);
    glRotatef(30, 1, 0, 0);
    // Each strip joins row d with the row in front of it, d - 1; row 0 lands at z = 1 and the
    // oldest row at z = -1, so after the shift back by 2.2 the newest spectrum is closest.
    for (int d = depth - 1; d > 0; --d) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int c = 0; c < columns; ++c) {
            for (int k = 0; k < 2; ++k) {
                const int row = d - k;
                const float v = history_[row * columns + c];
                const QColor colour = scale.colour(v);
                glColor3f(colour.redF(), colour.greenF(), colour.blueF());
                glVertex3f(-1.0f + 2.0f * c / (columns - 1), v * 0.8f, -1.0f + 2.0f * (depth - 1 - row) / (depth - 1));
            }
        }
        glEnd();
    }
    return true;
}
