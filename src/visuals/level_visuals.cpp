/*
 * Draws the two meters that follow the peak level: the LED bars of "VU Meter" and the needles of
 * "Analog Meter". PeakVisual measures each frame's peaks and latches a clip flag per channel until
 * a reset, which comes when playing or recording starts or, for the bar meter, from a click on its
 * lamp. LedBar prepares a lit and a dark picture of the same bar and cuts between them at the
 * current level, so a frame only copies image slices. LevelVisual lays out and drives one or two
 * bars from its settings; AnalogVisual caches its dial face and paints only the needles over it.
 */
#include "visuals/level_visuals.h"

#include "visuals/decibel_scale.h"
#include "visuals/transport_state.h"
#include "visuals/visual_pages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

void PeakVisual::stateChanged(const Ovp::State& windowState, int flags)
{
    constexpr auto stopped = static_cast<int32_t>(PlayState::Stopped);
    constexpr auto idle = static_cast<int32_t>(RecordingState::Idle);
    // The start tests read state before the base call, so they compare the earlier values with
    // windowState: only a move out of Stopped or Idle counts.
    const bool playStarts
        = (flags & Ovp::PlayStateChanged) && state.playState == stopped && windowState.playState != stopped;
    const bool recordStarts
        = (flags & Ovp::RecordStateChanged) && state.recordState == idle && windowState.recordState != idle;
    if (playStarts || recordStarts)
        resetClip_ = true;
    CanvasVisual::stateChanged(windowState, flags);
}

ChannelPeaks PeakVisual::measure(const Ovp::RenderContext& context)
{
    // resetClip_ is set from other calls and taken here atomically; a clip flag once set stays
    // until such a reset.
    if (resetClip_.exchange(false))
        clipped_[0] = clipped_[1] = false;
    const int n = meterWindow(state.rate);
    for (int channel = 0; channel < 2; ++channel)
        if (!clipped_[channel])
            clipped_[channel] = detectClip(context.frames, n, channel);
    return measurePeaks(context.frames, n);
}

void LedBar::setSize(int width, int height, int scalePlacement, bool showScale)
{
    // Negative sizes become 0, and build then keeps the old pictures, which draw ignores at a
    // width of 21 or less.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    scalePlacement_ = scalePlacement;
    showScale_ = showScale;
    build();
}

void LedBar::build()
{
    if (width_ <= 0 || height_ <= 0)
        return;
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    // Two passes build the dark picture, then the lit one, with the same layout and only the
    // colours differing, so any slice of one lines up with the other.
    for (int lit = 0; lit < 2; ++lit) {
        QImage& picture = lit ? lit_ : dark_;
        picture = QImage(width_, height_, QImage::Format_RGB16);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), face);
        // The colour ramp spans x = 10 to width - 10, between the channel letter and the lamp, and
        // is red from halfway on.
        QLinearGradient ramp(10, 0, std::max(width_ - 10, 11), 0);
        ramp.setColorAt(0, lit ? QColor(0, 192, 0) : QColor(0, 96, 0));
        ramp.setColorAt(21626 / 65536.0, lit ? QColor(255, 255, 0) : QColor(128, 128, 0));
        ramp.setColorAt(0.5, lit ? QColor(255, 0, 0) : QColor(128, 0, 0));
        ramp.setColorAt(1, lit ? QColor(255, 0, 0) : QColor(128, 0, 0));
        painter.fillRect(QRect(10, 0, std::max(width_ - 20, 0), height_), ramp);
        QFont font(QStringLiteral("Sans Serif"));
        font.setPixelSize(8);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(
            QRect(0, 0, 10, height_), Qt::AlignCenter, channel_ ? QStringLiteral("R") : QStringLiteral("L"));
        const QRect lamp(width_ - 9, height_ / 2 - 3, 7, 7);
        painter.fillRect(lamp, lit ? Qt::red : Qt::black);
        painter.setPen(Qt::gray);
        painter.drawRect(lamp.adjusted(0, 0, -1, -1));
        if (showScale_) {
            QFont small(QStringLiteral("Sans Serif"));
            small.setPixelSize(9);
            painter.setFont(small);
            for (const DecibelTick& tick : decibelTicks(0, width_, height_, scalePlacement_)) {
                painter.setPen(Qt::black);
                // Labels go at the top for a placement above 0, at the bottom below 0 and in the
                // middle at 0; ticks sit on the bottom edge when labels are at the top, else on
                // the top edge.
                const int labelTop = scalePlacement_ > 0 ? 0 : scalePlacement_ < 0 ? height_ - 10 : height_ / 2 - 5;
                const int tickTop = scalePlacement_ > 0 ? height_ - 3 : 0;
                painter.drawLine(tick.x, tickTop, tick.x, tickTop + 2);
                const QString label = QString::number(tick.decibels);
                // Each label is drawn in black one pixel down and right, then in white, for a
                // shadow.
                painter.drawText(QRect(tick.x - 11, labelTop + 1, 24, 10), Qt::AlignCenter, label);
                painter.setPen(Qt::white);
                painter.drawText(QRect(tick.x - 12, labelTop, 24, 10), Qt::AlignCenter, label);
            }
        }
    }
}

void LedBar::draw(QPainter& painter, int x, int y, bool clipped)
{
    if (width_ <= 21 || height_ <= 0 || lit_.isNull())
        return;
    // usable leaves 10 pixels for the letter and 11 at the lamp end. Example: width 221 gives 200;
    // level 0.5 lights 100, so the lit picture shows x 0 to 109, the dark one x 110 to 210 and the
    // lamp x 211 to 220.
    const int usable = width_ - 21;
    const int lit = static_cast<int>(usable * motion.level());
    const int peak = static_cast<int>(usable * motion.peak());
    painter.drawImage(QPoint(x, y), lit_, QRect(0, 0, 10 + lit, height_));
    painter.drawImage(QPoint(x + 10 + lit, y), dark_, QRect(10 + lit, 0, width_ - 10 - (10 + lit), height_));
    // The held peak is a 2-pixel slice of the lit picture, shown while the hold lasts.
    if (motion.holdFrames() > 0)
        painter.drawImage(QPoint(x + 10 + peak, y), lit_, QRect(10 + peak, 0, 2, height_));
    // The last 10 pixels show the lamp, lit when clipped.
    painter.drawImage(QPoint(x + width_ - 10, y), clipped ? lit_ : dark_, QRect(width_ - 10, 0, 10, height_));
}

LevelVisual::LevelVisual()
    : PeakVisual(BuiltinKind::Level)
{
}

Obase::Page* LevelVisual::CreatePage()
{
    return levelPage(*this);
}

LevelSettings LevelVisual::settings()
{
    std::lock_guard held(settingsLock_);
    return settings_;
}

void LevelVisual::setSettings(const LevelSettings& settings)
{
    std::lock_guard held(settingsLock_);
    settings_ = settings;
    // Applied on the render thread: paint turns this flag into a new layout.
    settingsDue_ = true;
}

void LevelVisual::applyTiming()
{
    const LevelSettings now = settings();
    // Both bars take the timing in frames; a frame rate of 0 counts as 1.
    for (LedBar* bar : { &left_, &right_ })
        bar->motion.setTiming(now.decayTime, now.peakTime, std::max(state.frameRate, 1));
}

void LevelVisual::stateChanged(const Ovp::State& windowState, int flags)
{
    PeakVisual::stateChanged(windowState, flags);
    if (flags & Ovp::FrameRateChanged)
        applyTiming();
    // Any state change lays the bars out again on the next paint, sizes included.
    layoutDue_ = true;
}

void LevelVisual::layout()
{
    const bool showScale = settings().showScale;
    // View 3 stacks both channels with the lower bar taking the odd row: height 25 gives 12 above
    // and 13 below; the scale labels sit on the outer edges.
    if (state.channelView == 3) {
        const int lower = (state.height + 1) / 2;
        left_.setSize(state.width, state.height - lower, 1, showScale);
        right_.setSize(state.width, lower, -1, showScale);
    } else {
        // A single channel fills the window; both bars are sized so either one can be drawn.
        left_.setSize(state.width, state.height, 1, showScale);
        right_.setSize(state.width, state.height, 1, showScale);
    }
    layoutDue_ = false;
}

bool LevelVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    {
        std::lock_guard held(settingsLock_);
        // The flag is moved under the lock so a setSettings during this paint is not lost.
        if (settingsDue_) {
            settingsDue_ = false;
            layoutDue_ = true;
        }
    }
    const bool fresh = changed != 0 || layoutDue_;
    // The frame is skipped only when nothing could change the picture: no samples, no change, both
    // bars at rest and no pending clip reset.
    if (!context.frames && !fresh && left_.motion.settled() && right_.motion.settled() && !resetClip_)
        return false;
    changed = 0;
    if (layoutDue_) {
        applyTiming();
        layout();
    }
    ChannelPeaks peaks;
    if (context.frames) {
        peaks = measure(context);
    } else if (resetClip_.exchange(false)) {
        clipped_[0] = clipped_[1] = false;
    }
    // channelView bit 1 drives the left bar and bit 2 the right; a bar not shown keeps its motion.
    if (state.channelView & 1)
        left_.motion.update(peaks.left);
    if (state.channelView & 2)
        right_.motion.update(peaks.right);
    if (state.channelView == 3) {
        left_.draw(painter, 0, 0, clipped_[0]);
        right_.draw(painter, 0, left_.height(), clipped_[1]);
    } else if (state.channelView == 2) {
        right_.draw(painter, 0, 0, clipped_[1]);
    } else {
        left_.draw(painter, 0, 0, clipped_[0]);
    }
    return true;
}

int LevelVisual::mouse(const Ovp::MouseEvent& event)
{
    // The lamp is the last 10 pixels of the window; a reset needs press and release both on it,
    // with the pointer not having left in between.
    const bool onLamp = event.x >= state.width - 10;
    switch (event.code) {
    case Ovp::MouseEntered:
    case Ovp::MouseMoved:
        hover_ = true;
        mouseX_ = event.x;
        break;
    case Ovp::MouseLeft:
        hover_ = false;
        pressed_ = false;
        break;
    case Ovp::MousePressed:
        pressed_ = onLamp;
        break;
    case Ovp::MouseReleased:
        if (pressed_ && hover_ && onLamp)
            resetClip_ = true;
        pressed_ = false;
        break;
    default:
        break;
    }
    return 0;
}

bool LevelVisual::WriteConfig(Obase::ConfigWrite& stream)
{
    writeLevelSettings(stream, settings());
    return true;
}

bool LevelVisual::ReadConfig(Obase::ConfigRead& stream)
{
    LevelSettings read = settings();
    // Starts from the current settings and applies them only when the read succeeds.
    if (!readLevelSettings(stream, read))
        return false;
    setSettings(read);
    return true;
}

bool AnalogVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    const bool fresh = changed != 0;
    if (!context.frames && needle_.settled() && !fresh)
        return false;
    changed = 0;
    float peak = 0;
    if (context.frames) {
        const ChannelPeaks peaks = measure(context);
        // View 2 follows the right channel, any other view the left.
        peak = state.channelView == 2 ? peaks.right : peaks.left;
    }
    needle_.update(peak, std::max(state.frameRate, 1));
    const int w = state.width, h = state.height;
    // s is the dial size, limited by both height and width. Example: 200 × 100 gives s = min(166,
    // 168) = 166 and cy = int(166 × 0.8568) = 142, below the window, so only the top of the dial
    // shows; 200 × 300 gives s = 168 and cy = 143, raised by (300 − 143) / 2 to 221.5.
    const int s = static_cast<int>(std::min(h * 1.66, w * 0.84));
    double cy = static_cast<int>(s * 0.84 * 1.02);
    if (h > cy)
        cy += (h - cy) / 2;
    const double cx = w / 2.0;
    const bool clip = clipped_[state.channelView == 2 ? 1 : 0];
    // The face is rebuilt only on a change, a new clip state or a new size.
    if (fresh || clip != faceClipped_ || face_.width() != w || face_.height() != h) {
        buildFace(s, cx, cy, clip);
        faceClipped_ = clip;
    }
    // The face is copied row by row; only the needles are painted.
    for (int y = 0; y < h; ++y)
        std::memcpy(row(context, y), face_.constScanLine(y), w * sizeof(uint16_t));
    // Below 20 pixels the face has no dial and no needles are drawn.
    if (s < 20)
        return true;
    painter.setRenderHint(QPainter::Antialiasing, true);
    auto needle = [&](float value, const QColor& colour) {
        // Value 0 points at -135 degrees and 1 at -45 (y down), from up-left to up-right across
        // the dial.
        const double angle = (value * 90.0 - 135.0) * std::numbers::pi / 180.0;
        const QPointF along(std::cos(angle), std::sin(angle));
        const QPointF back(cx - along.x() * 0.1 * s, cy - along.y() * 0.1 * s);
        const double reach = 0.97 * 0.84 * 0.88 * s;
        const QPointF tip(cx + along.x() * reach, cy + along.y() * reach);
        // A black copy two pixels down and right gives the needle a shadow.
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(back + QPointF(2, 2), tip + QPointF(2, 2));
        painter.setPen(QPen(colour, 2));
        painter.drawLine(back, tip);
    };
    // The peak needle is drawn first so the level needle lies over it.
    needle(needle_.peakLevel(), QColor(0, 255, 0));
    needle(needle_.level(), Qt::red);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(cx, cy), 0.05 * s, 0.05 * s);
    return true;
}

void AnalogVisual::buildFace(int s, double cx, double cy, bool clip)
{
    const int w = state.width, h = state.height;
    // The image is at least 1 × 1, so it is never null.
    face_ = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB16);
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    QPainter painter(&face_);
    painter.fillRect(face_.rect(), face);
    if (s < 20)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double radius = 0.84 * s;
    const QRectF dial(cx - radius, cy - radius, 2 * radius, 2 * radius);
    // Eleven sectors across the quarter from -135 to -45 degrees (y down).
    for (int i = 0; i < 11; ++i) {
        const double from = 135.0 - i * 90.0 / 11.0; // Qt angles: counter-clockwise, y up
        QColor colour = i % 2 ? QColor(128, 128, 128) : QColor(192, 192, 192);
        // The last sector is the clip lamp, bright red when clipped.
        if (i == 10)
            colour = clip ? Qt::red : QColor(128, 0, 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Qt angles are in sixteenths of a degree; the negative span runs clockwise for one
        // eleventh of 90 degrees.
        painter.drawPie(dial, static_cast<int>(from * 16), static_cast<int>(-90.0 / 11.0 * 16));
        if (s > 69) {
            QFont font(QStringLiteral("Sans Serif"));
            font.setPixelSize(std::max(static_cast<int>(0.075 * s), 6));
            painter.setFont(font);
            painter.setPen(Qt::black);
            // Labels 0 to 10 sit at three quarters of the radius, in the middle of their sector.
            const double middle = (from - 45.0 / 11.0) * std::numbers::pi / 180.0;
            const QPointF at(cx + 0.75 * radius * std::cos(middle), cy - 0.75 * radius * std::sin(middle));
            painter.drawText(QRectF(at.x() - 12, at.y() - 8, 24, 16), Qt::AlignCenter, QString::number(i));
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    // A face-coloured pie of half the radius over the same quarter clears the inner part, leaving
    // the scale as a band.
    painter.drawPie(QRectF(cx - radius * 0.5, cy - radius * 0.5, radius, radius), 45 * 16, 90 * 16);
}
