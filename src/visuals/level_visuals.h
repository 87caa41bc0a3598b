#pragma once

#include "visuals/builtin_visual.h"
#include "visuals/meter_rules.h"
#include "visuals/visual_settings.h"

#include <QImage>

#include <atomic>
#include <mutex>

// Base of the two meters: clip lamps, dark again whenever playback or
// recording starts.
class PeakVisual : public CanvasVisual {
public:
    using CanvasVisual::CanvasVisual;
    void stateChanged(const Ovp::State& windowState, int flags) override;
    // Clears both clip lamps at the next refresh (from the page).
    void resetClip() { resetClip_ = true; }

protected:
    // Measures the newest frames: peaks, and the lamps of the channels.
    ChannelPeaks measure(const Ovp::RenderContext& context);
    bool clipped_[2] = { false, false };
    std::atomic<bool> resetClip_ { false };
};

// One bar of the level meter with its two pictures, dark and lit.
class LedBar {
public:
    LedBar(int channel)
        : channel_(channel)
    {
    }
    LedMotion motion;
    void setSize(int width, int height, int scalePlacement, bool showScale);
    void draw(QPainter& painter, int x, int y, bool clipped);
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void build();
    int channel_;
    int width_ = 0;
    int height_ = 0;
    int scalePlacement_ = 1;
    bool showScale_ = true;
    QImage dark_;
    QImage lit_;
};

// "VU Meter": a bar per channel with decay, peak hold and clip lamp.
class LevelVisual final : public PeakVisual {
public:
    LevelVisual();
    void stateChanged(const Ovp::State& windowState, int flags) override;
    int mouse(const Ovp::MouseEvent& event) override;
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Obase::Page* CreatePage() override;
    LevelSettings settings();
    // From the page: applies at the next refresh.
    void setSettings(const LevelSettings& settings);

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;

private:
    void layout();
    void applyTiming();
    std::mutex settingsLock_;
    LevelSettings settings_;
    bool settingsDue_ = true;
    LedBar left_ { 0 };
    LedBar right_ { 1 };
    bool layoutDue_ = true;
    bool hover_ = false;
    bool pressed_ = false;
    int mouseX_ = 0;
};

// "Analog Meter": a needle and a held peak needle over a dial.
class AnalogVisual final : public PeakVisual {
public:
    AnalogVisual()
        : PeakVisual(BuiltinKind::Analog)
    {
    }

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;

private:
    void buildFace(int s, double cx, double cy, bool clip);
    NeedleMotion needle_;
    bool faceClipped_ = false;
    QImage face_;
};
