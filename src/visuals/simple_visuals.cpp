/*
 * Paints three built-in visuals: a blank fill, a status panel with the play time and pulsing
 * transport icons, and a rising flame spectrum. Each paint returns whether it drew, and each keeps
 * cached state (last shown tenths and icon states, a pulse counter, a gradient built for one
 * height, a count of silent refreshes) so unchanged refreshes draw little. StatusVisual and
 * InfernoVisual also change context.bits directly as 5-6-5 pixels beside the QPainter drawing.
 */
#include "visuals/simple_visuals.h"

#include "base/time_text.h"
#include "visuals/spectrum_rules.h"
#include "visuals/transport_state.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

QColor buttonFace()
{
    return QGuiApplication::palette().color(QPalette::Button);
}

} // namespace

bool BlankVisual::paint(Ovp::RenderContext&, QPainter& painter)
{
    // Draws only when changed is set and then clears it, so the fill happens once per change.
    if (!changed)
        return false;
    changed = 0;
    painter.fillRect(0, 0, state.width, state.height, buttonFace());
    return true;
}

bool StatusVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    constexpr int column = 20;
    bool drawn = false;
    const bool fresh = changed != 0;
    if (fresh) {
        painter.fillRect(0, 0, state.width, state.height, Qt::black);
        // After the full clear the caches are reset: -2 matches no tenths value, not even -1 for
        // no time, so the clock redraws.
        tenths_ = -2;
        shownPlay_ = shownRecord_ = -1;
        changed = 0;
        drawn = true;
    }
    // Time is compared in whole tenths, e.g. 12.37 s gives 123, so the clock redraws at most ten
    // times a second; a negative time gives -1 and an empty box.
    const long long tenths = context.time < 0 ? -1 : static_cast<long long>(std::floor(context.time * 10));
    if (tenths != tenths_) {
        tenths_ = tenths;
        // The clock leaves the right 20-pixel column to the icons.
        const QRect box(0, 0, std::max(state.width - column, 0), state.height);
        painter.fillRect(box, Qt::black);
        if (tenths >= 0) {
            QFont font(QStringLiteral("Sans Serif"));
            font.setPixelSize(13);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(QColor(0, 255, 0));
            painter.drawText(box.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter,
                QString::fromStdString(timeText(context.time, -1)));
        }
        drawn = true;
    }
    const QRect playBox(state.width - column, 0, column, state.height / 2);
    const QRect recordBox(state.width - column, state.height / 2, column, state.height - state.height / 2);
    const int frameRate = std::max(state.frameRate, 1);
    ++pulse_;
    // Icons are redrawn in full when either state changes or after 1.6 s of refreshes (96 at 60);
    // between those, every frameRate/9 refreshes (6 at 60) the active icons are dimmed one step,
    // so they fade and relight as a pulse.
    if (state.playState != shownPlay_ || state.recordState != shownRecord_
        || pulse_ >= static_cast<int>(frameRate * 1.6)) {
        drawPlayIcon(painter, playBox);
        drawRecordIcon(painter, recordBox);
        shownPlay_ = state.playState;
        shownRecord_ = state.recordState;
        pulse_ = 0;
        drawn = true;
    } else if (pulse_ % std::max(frameRate / 9, 1) == 0) {
        if (state.playState != static_cast<int32_t>(PlayState::Stopped))
            dim(context.bits, stride(), bottomUp(playBox.left(), playBox.top(), playBox.width(), playBox.height()));
        if (state.recordState != static_cast<int32_t>(RecordingState::Idle))
            dim(context.bits, stride(),
                bottomUp(recordBox.left(), recordBox.top(), recordBox.width(), recordBox.height()));
        // Stopped and idle icons stay steady, so dimming counts as drawing only when one of them
        // is active.
        drawn = drawn || state.playState != static_cast<int32_t>(PlayState::Stopped)
            || state.recordState != static_cast<int32_t>(RecordingState::Idle);
    }
    return drawn;
}

void StatusVisual::drawPlayIcon(QPainter& painter, const QRect& box)
{
    painter.fillRect(box, Qt::black);
    const QPoint c = box.center();
    // A third of the box's shorter side, at least 2: a 20 by 15 box gives 5.
    const int s = std::max(std::min(box.width(), box.height()) / 3, 2);
    painter.setPen(Qt::NoPen);
    const QColor lime(0, 255, 0);
    // A filled triangle s wide and 2s high centred on x, pointing right or left.
    auto triangle = [&](int x, bool right) {
        QPainterPath path;
        if (right) {
            path.moveTo(x - s / 2, c.y() - s);
            path.lineTo(x + s / 2, c.y());
            path.lineTo(x - s / 2, c.y() + s);
        } else {
            path.moveTo(x + s / 2, c.y() - s);
            path.lineTo(x - s / 2, c.y());
            path.lineTo(x + s / 2, c.y() + s);
        }
        path.closeSubpath();
        painter.fillPath(path, lime);
    };
    const auto playState = static_cast<PlayState>(state.playState);
    if (playState == PlayState::Stopped) {
        painter.fillRect(QRect(c.x() - s / 2, c.y() - s / 2, s, s), QColor(0, 128, 0));
    } else if (playState == PlayState::Paused) {
        painter.fillRect(QRect(c.x() - s / 2 - 1, c.y() - s, 2, 2 * s), lime);
        painter.fillRect(QRect(c.x() + s / 2 - 1, c.y() - s, 2, 2 * s), lime);
    } else if (playState == PlayState::Playing) {
        triangle(c.x(), true);
    } else if (playState == PlayState::FastForwarding) {
        triangle(c.x() - s / 2, true);
        triangle(c.x() + s / 2, true);
    } else {
        triangle(c.x() - s / 2, false);
        triangle(c.x() + s / 2, false);
    }
}

void StatusVisual::drawRecordIcon(QPainter& painter, const QRect& box)
{
    painter.fillRect(box, Qt::black);
    const QPoint c = box.center();
    const int s = std::max(std::min(box.width(), box.height()) / 3, 2);
    painter.setPen(Qt::NoPen);
    const auto recordState = static_cast<RecordingState>(state.recordState);
    if (recordState == RecordingState::Idle) {
        painter.fillRect(QRect(c.x() - s / 2, c.y() - s / 2, s, s), QColor(128, 0, 0));
    } else if (recordState == RecordingState::Recording) {
        painter.setBrush(Qt::red);
        painter.drawEllipse(c, s, s);
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.fillRect(QRect(c.x() - s / 2 - 1, c.y() - s, 2, 2 * s), Qt::red);
        painter.fillRect(QRect(c.x() + s / 2 - 1, c.y() - s, 2, 2 * s), Qt::red);
    }
}

void InfernoVisual::buildGradient()
{
    const int h = state.height;
    // A one-pixel-wide column, at least one row high, that paint reads as a colour lookup.
    gradient_ = QImage(1, std::max(h, 1), QImage::Format_RGB16);
    QLinearGradient ramp(0, 0, 0, h);
    // At 40 rows or fewer 5 % of the height is 2 pixels or less, so the red and yellow stops move
    // to 0.125 and 0.30 instead of 0.025 and 0.25.
    const bool small = h * 0.05 <= 2;
    ramp.setColorAt(0, QColor(192, 32, 0));
    ramp.setColorAt(small ? 0.125 : 0.025, QColor(255, 32, 0));
    ramp.setColorAt(small ? 0.30 : 0.25, QColor(255, 255, 0));
    ramp.setColorAt(0.5, Qt::white);
    ramp.setColorAt(1, Qt::white);
    QPainter painter(&gradient_);
    painter.fillRect(0, 0, 1, h, ramp);
    gradientHeight_ = h;
}

bool InfernoVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    const int w = state.width, h = state.height;
    if (context.transport == Ovp::Paused)
        return false;
    if (!context.frames) {
        // Without frames the picture keeps scrolling and dimming for 64 refreshes, then stops
        // drawing until frames return.
        if (quietRefreshes_ >= 64)
            return false;
        ++quietRefreshes_;
    } else {
        quietRefreshes_ = 0;
    }
    if (gradientHeight_ != h)
        buildGradient();
    // Scroll 1 right and 2 up: row y takes row y + 2 shifted right.
    const int s = stride();
    for (int y = 0; y + 2 < h; ++y) {
        uint16_t* to = row(context, y);
        const uint16_t* from = row(context, y + 2);
        // to[0] = 0 fills the column the shift leaves empty; the two bottom rows are not copied
        // into and are repainted by the lines below.
        std::memmove(to + 1, from, (w - 1) * sizeof(uint16_t));
        to[0] = 0;
    }
    // Dimming the whole picture every refresh darkens older flames as they rise.
    dim(context.bits, s, { 0, 0, w, h });
    painter.setPen(QColor(192, 32, 0));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(0, h - 2, w - 1, h - 2);
    if (context.frames && context.spectrum) {
        const int half = w / 2;
        std::vector<float> columns(half + 1, floorDecibels);
        for (int k = 0; k < spectrumBins; ++k) {
            // Bin 0 lands at column half and the last bin at column 0; each column keeps its
            // loudest bin, and the loop below mirrors it to the right half.
            const int x = half - k * half / (spectrumBins - 1);
            columns[x] = std::max(columns[x], binValue(context.spectrum, k, state.channelView));
        }
        const uint16_t* ramp = reinterpret_cast<const uint16_t*>(gradient_.constBits());
        const int rampStride = gradient_.bytesPerLine() / 2;
        for (int x = 0; x <= half; ++x) {
            const float db = columns[x];
            if (db <= -99.0f)
                continue;
            // Louder bins reach higher: -25 dB in a 100-row picture gives top 25, filling rows 25
            // to 99 from the gradient's first row downward.
            const int top = std::clamp(static_cast<int>(h * (-db / 100.0f)), 0, h);
            for (const int column : { x, w - 1 - x }) {
                if (column < 0 || column >= w)
                    continue;
                for (int y = top; y < h; ++y)
                    row(context, y)[column] = ramp[(y - top) * rampStride];
            }
        }
    }
    return true;
}
