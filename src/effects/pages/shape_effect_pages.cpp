/*
 * Draws the sound already in a shape effect's selection behind its curve. ExistingWaveform reads
 * the selection on a thread of its own, one column at a time, and stores each column's per-channel
 * peak and mean square under a mutex. The page's paint callback copies those columns on every
 * draw. Ticking the waveform box starts the reader with one column per pixel of the plot's width.
 * A 100 ms timer then repaints until the reader reports it has stopped. PanPage plots the
 * left-minus-right peak difference, and VolumeShapePage draws each channel's peak as vertical
 * bars.
 */
#include "effects/pages/shape_effect_pages.h"

#include "controls/shape_box.h"
#include "effects/doppler.h"
#include "effects/shape_effects.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

ExistingWaveform::ExistingWaveform(EffectShape& effect)
    : effect_(effect)
{
}

ExistingWaveform::~ExistingWaveform()
{
    stop();
}

void ExistingWaveform::stop()
{
    // stop_ is set before the join, so run's loops leave after the read in progress. With no
    // thread running, only running_ is cleared.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    running_ = false;
}

void ExistingWaveform::start(int columns, int64_t frames, int channels)
{
    // The previous thread is joined before the columns are reset, so it cannot write into the
    // vector while assign replaces it.
    stop();
    {
        std::lock_guard hold(lock_);
        // A negative count gives no columns. Channels are held to 1 or 2 because Column keeps two
        // slots.
        columns_.assign(static_cast<size_t>(std::max(columns, 0)), {});
        channels_ = std::clamp(channels, 1, 2);
    }
    // With nothing to read, no thread starts and running_ stays false, so the page's timer stops
    // on its first tick.
    if (columns < 1 || frames < 1)
        return;
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this, columns, frames] { run(columns, frames); });
}

std::vector<ExistingWaveform::Column> ExistingWaveform::columns() const
{
    std::lock_guard hold(lock_);
    return columns_;
}

void ExistingWaveform::run(int columns, int64_t frames)
{
    const int channels = channels_;
    // Holds 8192 frames of up to two interleaved channels.
    std::vector<float> buffer(8192 * 2);
    for (int c = 0; c < columns && !stop_; ++c) {
        // Column c covers frames*c/columns up to frames*(c+1)/columns. For example, 1000 frames in
        // 3 columns gives 0–333, 333–666 and 666–1000. When there are fewer frames than columns,
        // the end is raised to first + 1, so every column reads at least one frame.
        const int64_t first = frames * c / columns;
        const int64_t end = std::max(first + 1, frames * (c + 1) / columns);
        Column column;
        double squares[2] {};
        int64_t counted = 0;
        for (int64_t at = first; at < end && !stop_;) {
            const auto wanted = static_cast<int32_t>(std::min<int64_t>(8192, end - at));
            // Samples arrive interleaved. A return of 0 or less ends this column early, using
            // whatever was read before.
            int32_t got = effect_.readExisting(at, buffer.data(), wanted);
            if (got <= 0)
                break;
            for (int32_t i = 0; i < got; ++i)
                for (int ch = 0; ch < channels; ++ch) {
                    const float sample = buffer[static_cast<size_t>(i * channels + ch)];
                    column.peak[ch] = std::max(column.peak[ch], std::abs(sample));
                    squares[ch] += static_cast<double>(sample) * sample;
                }
            counted += got;
            at += got;
        }
        for (int ch = 0; ch < channels; ++ch)
            column.meanSquare[ch] = counted > 0 ? static_cast<float>(squares[ch] / counted) : 0.0f;
        // Each column is published as soon as it is done, so the graph fills from left to right
        // while reading continues.
        std::lock_guard hold(lock_);
        columns_[static_cast<size_t>(c)] = column;
    }
    running_ = false;
}

WaveformShapePage::WaveformShapePage(EffectShape& effect, const QString& waveformCaption, QWidget* parent)
    : ShapePage(effect, parent)
    , effect_(effect)
    , existing_(effect)
{
    waveform = new QCheckBox(waveformCaption, this);
    waveform->setObjectName(QStringLiteral("Waveform"));
    // The base page's layout is used as a grid, and the box goes in row 2 across 8 columns.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(waveform, 2, 0, 1, 8);
    refresh_ = new QTimer(this);
    // Each tick repaints. The timer stops itself on the first tick after the reader finishes, and
    // that tick still draws the final columns.
    connect(refresh_, &QTimer::timeout, this, [this] {
        shapeBox->update();
        if (!existing_.running())
            refresh_->stop();
    });
    connect(waveform, &QCheckBox::toggled, this, &WaveformShapePage::waveformClick);
    // Called to paint behind the curve. It takes a fresh copy of the columns each time.
    shapeBox->onDrawBack = [this](QPainter& painter, const QRect& area) {
        if (waveform->isChecked())
            drawWaveform(painter, area, existing_.columns(), existing_.channels());
    };
}

WaveformShapePage::~WaveformShapePage()
{
    // Joins the reader thread while the page's members are still alive.
    existing_.stop();
}

void WaveformShapePage::showSettings()
{
    ShapePage::showSettings();
    // The box can be ticked only for effects able to read their selection's sound.
    waveform->setEnabled(effect_.canReadExisting());
}

void WaveformShapePage::waveformClick()
{
    if (!waveform->isChecked()) {
        existing_.stop();
        shapeBox->update();
        return;
    }
    // The frame count is rounded to nearest: 2.5 s at 44100 Hz gives 110250.
    const auto frames = static_cast<int64_t>((effect_.endTime() - effect_.startTime()) * effect_.rate() + 0.5);
    // One column per pixel between the plot's margins, and at least one.
    const int columns = std::max(1, shapeBox->width() - shapeBox->leftMargin() - shapeBox->rightMargin());
    existing_.start(columns, frames, effect_.channels());
    refresh_->start(100);
}

PanPage::PanPage(PanEffect& effect, QWidget* parent)
    : WaveformShapePage(effect, QStringLiteral("Отображение баланса"), parent)
    , pan_(effect)
{
    volumeOnly = new QCheckBox(QStringLiteral("Только уровень (без микширования каналов)"), this);
    volumeOnly->setObjectName(QStringLiteral("VolumeOnly"));
    static_cast<QGridLayout*>(layout())->addWidget(volumeOnly, 3, 0, 1, 8);
    connect(volumeOnly, &QCheckBox::toggled, this, [this](bool checked) {
        // Ticked means volume only, so the effect is told not to mix. The showing_ check keeps
        // showSettings from sending the value back.
        if (!showing_)
            pan_.setMixes(!checked);
    });
}

void PanPage::showSettings()
{
    WaveformShapePage::showSettings();
    Showing showing(*this);
    volumeOnly->setChecked(!pan_.mixes());
}

// Green above the middle (left), maroon below (right), and the difference of
// the channels' peaks in yellow: half the height for a difference of 1.
void PanPage::drawWaveform(
    QPainter& painter, const QRect& area, const std::vector<ExistingWaveform::Column>& columns, int channels)
{
    const int middle = area.top() + area.height() / 2;
    painter.fillRect(QRect(area.left(), area.top(), area.width(), middle - area.top()), QColor(0, 128, 0));
    painter.fillRect(QRect(area.left(), middle, area.width(), area.bottom() - middle + 1), QColor(128, 0, 0));
    if (columns.empty() || channels < 2)
        return;
    painter.setPen(QPen(Qt::yellow, 2));
    const double half = area.height() / 2.0;
    QPointF previous;
    for (size_t c = 0; c < columns.size(); ++c) {
        // x is the centre of each column: 200 columns over 400 px put column 0 at left + 1.
        const double x = area.left() + (c + 0.5) * area.width() / columns.size();
        const double difference = columns[c].peak[0] - columns[c].peak[1];
        // A difference of 1 (left at full peak, right silent) reaches the top, and -1 reaches the
        // bottom.
        const QPointF point(x, middle - difference * half);
        if (c > 0)
            painter.drawLine(previous, point);
        previous = point;
    }
}

VolumeShapePage::VolumeShapePage(VolumeShapeEffect& effect, QWidget* parent)
    : WaveformShapePage(effect, QStringLiteral("Показать существующую"), parent)
{
}

// Each channel's peak from the bottom, up to where the curve's y (0 to 1.5)
// equals it: left lime, right red, the larger of two neighbouring columns.
void VolumeShapePage::drawWaveform(
    QPainter& painter, const QRect& area, const std::vector<ExistingWaveform::Column>& columns, int channels)
{
    if (columns.empty())
        return;
    const QColor colours[2] = { QColor(0, 255, 0), QColor(255, 0, 0) };
    // The right channel is drawn first, so the left channel's lime bars lie over it.
    for (int ch = channels - 1; ch >= 0; --ch) {
        painter.setPen(QPen(colours[ch], 2));
        for (size_t c = 0; c < columns.size(); ++c) {
            float peak = columns[c].peak[ch];
            // Each bar takes the higher of its own peak and the next column's peak.
            if (c + 1 < columns.size())
                peak = std::max(peak, columns[c + 1].peak[ch]);
            const double x = area.left() + (c + 0.5) * area.width() / columns.size();
            // A peak of 0.75 gives half the height, and peaks of 1.5 or more fill the area.
            const double height = std::min(1.0, peak / 1.5) * area.height();
            painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() - height));
        }
    }
}

DopplerPage::DopplerPage(DopplerEffect& effect, QWidget* parent)
    : ShapePage(effect, parent)
{
}
