#pragma once

#include "visuals/builtin_visual.h"
#include "visuals/spectrum_rules.h"
#include "visuals/visual_settings.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

// Base of "Spectrum" and "Spectrogram": the frequency range, which the
// page changes from the interface thread, and the axes.
class RangeVisual : public CanvasVisual {
public:
    using CanvasVisual::CanvasVisual;
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;
    FrequencyRange range();
    // A fixed range the page would refuse is not taken: false.
    bool setRange(const FrequencyRange& range);

protected:
    // The plot area left by the axes, laid out after a change; draws the axes.
    QRect layoutAxes(QPainter& painter, const FrequencyRange& range, const BinRange& bins);
    // On the visual thread, before painting: the bins of the range now set,
    // with the window cleared and the axes laid out again (true) when the
    // range or the window changed since the last paint.
    bool takeRange(QPainter& painter, BinRange& bins);

    QRect plot_;
    std::mutex rangeLock_;
    FrequencyRange range_;
    bool rangeChanged_ = true;
    std::vector<int> gridX_;
    std::vector<int> gridY_;
};

class SpectrumVisual final : public RangeVisual {
public:
    SpectrumVisual()
        : RangeVisual(BuiltinKind::Spectrum)
    {
    }
    Obase::Page* CreatePage() override;

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;

private:
    bool flatShown_ = false;
    std::vector<float> columns_;
};

class SpectrogramVisual final : public RangeVisual {
public:
    SpectrogramVisual();
    Obase::Page* CreatePage() override;

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;

private:
    std::array<uint16_t, 100> palette_ {};
    std::vector<float> rows_;
};

// The seven colour schemes of the bar and surface visuals.
class ColourScale {
public:
    static const char* const names[colourSchemeCount];
    void setScheme(int scheme) { scheme_ = std::clamp(scheme, 0, colourSchemeCount - 1); }
    int scheme() const { return scheme_; }
    // The colour of a level 0 (quiet) .. 1 (loud).
    QColor colour(double level) const;

private:
    int scheme_ = 0;
};

// Base of the band visuals: ten octave bands falling at fallRate.
class BarVisual : public CanvasVisual {
public:
    using CanvasVisual::CanvasVisual;
    const Bands& bands() const { return bands_; }

protected:
    // Moves the bands on; false when they rest at the floor and nothing plays.
    bool moveBands(const Ovp::RenderContext& context);

    Bands bands_ = [] {
        Bands b;
        b.fill(floorDecibels);
        return b;
    }();
    Bands peaks_ = bands_;
    std::array<int, bandCount> peakHold_ {};
    float fallRate_ = 1.5f;
};

// "Bars": flat bars with peak lines, a decibel axis and band labels.
class BarFlatVisual final : public BarVisual {
public:
    BarFlatVisual()
        : BarVisual(BuiltinKind::Bars)
    {
    }

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;
};

// "3D Bars": the bands as shaded blocks in a colour scheme.
class Bar3DVisual final : public BarVisual {
public:
    Bar3DVisual()
        : BarVisual(BuiltinKind::Bars3D)
    {
    }
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;
    Obase::Page* CreatePage() override;
    int scheme() const { return scheme_.load(); }
    void setScheme(int scheme);

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;

private:
    std::atomic<int> scheme_ { 0 };
    std::atomic<bool> schemeChanged_ { false };
    ColourScale scale_;
};
