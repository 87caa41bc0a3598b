#pragma once

#include "effects/pages/shape_page.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DopplerEffect;
class PanEffect;
class QCheckBox;
class QTimer;
class VolumeShapeEffect;

// Reads the existing sound of a shape effect's selection on a thread of its
// own and keeps, per column of a graph, the peak magnitude and the mean
// square of each channel.
class ExistingWaveform {
public:
    struct Column {
        float peak[2] {};
        float meanSquare[2] {};
    };

    explicit ExistingWaveform(EffectShape& effect);
    ~ExistingWaveform();

    // Starts over for `columns` columns over `frames` frames.
    void start(int columns, int64_t frames, int channels);
    void stop();
    bool running() const { return running_; }
    std::vector<Column> columns() const;
    int channels() const { return channels_; }

private:
    void run(int columns, int64_t frames);

    EffectShape& effect_;
    std::thread thread_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> running_ { false };
    mutable std::mutex lock_;
    std::vector<Column> columns_;
    int channels_ = 1;
};

// A shape page that can draw the selection's sound behind its curve.
class WaveformShapePage : public ShapePage {
    Q_OBJECT
public:
    WaveformShapePage(EffectShape& effect, const QString& waveformCaption, QWidget* parent = nullptr);
    ~WaveformShapePage() override;
    void showSettings() override;

    QCheckBox* waveform;
    const ExistingWaveform& existing() const { return existing_; }

protected:
    virtual void drawWaveform(
        QPainter& painter, const QRect& area, const std::vector<ExistingWaveform::Column>& columns, int channels)
        = 0;

private:
    void waveformClick();

    EffectShape& effect_;
    ExistingWaveform existing_;
    QTimer* refresh_;
};

// The page of Pan: the balance over time, and whether the channels are mixed.
class PanPage final : public WaveformShapePage {
    Q_OBJECT
public:
    explicit PanPage(PanEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    QCheckBox* volumeOnly;

protected:
    void drawWaveform(QPainter& painter, const QRect& area, const std::vector<ExistingWaveform::Column>& columns,
        int channels) override;

private:
    PanEffect& pan_;
};

// The page of Volume shape: the gain over time.
class VolumeShapePage final : public WaveformShapePage {
    Q_OBJECT
public:
    explicit VolumeShapePage(VolumeShapeEffect& effect, QWidget* parent = nullptr);

protected:
    void drawWaveform(QPainter& painter, const QRect& area, const std::vector<ExistingWaveform::Column>& columns,
        int channels) override;
};

// The page of Doppler: the speed over time.
class DopplerPage final : public ShapePage {
    Q_OBJECT
public:
    explicit DopplerPage(DopplerEffect& effect, QWidget* parent = nullptr);
};
