#pragma once

#include "visuals/builtin_visual.h"
#include "visuals/visual_settings.h"

#include <mutex>

// "Waveform": an oscilloscope trace of the newest frames.
class WaveVisual : public CanvasVisual {
public:
    WaveVisual()
        : CanvasVisual(BuiltinKind::Waveform)
    {
    }
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;
    Obase::Page* CreatePage() override;
    WaveSettings settings();
    void setSettings(const WaveSettings& settings);

protected:
    explicit WaveVisual(BuiltinKind kind)
        : CanvasVisual(kind)
    {
    }
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;
    // Background and grid; false when nothing is to be drawn this refresh.
    bool background(Ovp::RenderContext& context, QPainter& painter, const WaveSettings& settings);
    virtual void trace(Ovp::RenderContext& context, QPainter& painter, const WaveSettings& settings);
    virtual void flat(QPainter& painter, const WaveSettings& settings);
    void dot(Ovp::RenderContext& context, double x, double y, uint16_t colour);

    std::mutex settingsLock_;
    WaveSettings settings_;
    bool settingsChanged_ = false;
    int afterFrames_ = 0;
};

// "X-Y Graph": left against right over the newest 250 frames.
class XyVisual final : public WaveVisual {
public:
    XyVisual()
        : WaveVisual(BuiltinKind::XyGraph)
    {
    }

protected:
    void trace(Ovp::RenderContext& context, QPainter& painter, const WaveSettings& settings) override;
    void flat(QPainter& painter, const WaveSettings& settings) override;
};

// The dot colour of a level 0..1: red to green through yellow, as 5-6-5.
uint16_t waveDotColour(float level);
