/*
 * Draws one box of a sound window, either as a waveform or as a spectrogram, and turns mouse
 * actions into selection, marker, menu and drawing commands. Painting goes through an off-screen
 * picture_. The peak scan boxer_, or spectrum_ in spectral mode, fills columns on its own thread
 * and reports them through queued calls, which redraw just those columns. paintEvent starts a new
 * scan when the view, length, width or generation no longer matches scanned_, and redraws the
 * whole picture when it is marked invalid. dragState_ holds the mouse's state from press through
 * moves to release, and release runs the command.
 */
#include "soundwindow/wave_box.h"

#include "base/sample_scale.h"
#include "controls/axis_ticks.h"
#include "base/time_text.h"
#include "soundwindow/wave_display.h"
#include "visuals/spectrum_visuals.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// The pixel gap between the two channel areas.
constexpr int channelStrip = 2; // pixels between the two channel areas
// The number of pixels either side of a marker that still grab it.
constexpr int markerGrab = 5;
// The number of pixels from the trace within which a press starts drawing.
constexpr int traceGrab = 3;
// The horizontal movement, in pixels, past which a press becomes a drag.
constexpr int dragThreshold = 2;

// The line with its label at box, when the box lies in the channel's area
// clear of the labels taken (a line away from each); else without one.
WaveBox::GridLine placedLabel(WaveBox::GridLine line, const QRect& box, const QRect& area, std::vector<QRect>& taken)
{
    bool clear = area.contains(box);
    for (const QRect& other : taken)
        clear = clear && !box.adjusted(0, -1, 0, 1).intersects(other);
    if (clear) {
        line.label = box;
        taken.push_back(box);
    }
    return line;
}

} // namespace

const QColor& WaveBox::colour(int role) const
{
    return form_.options().colours[role];
}

void BoxPeakScan::columnsFinished(int32_t first, int32_t last)
{
    // Queued to the interface thread; dropped if the box is gone by then.
    QMetaObject::invokeMethod(
        &box_, [box = &box_, first, last] { box->columnsReady(first, last); }, Qt::QueuedConnection);
}

void BoxSpectrogramScan::columnsFinished(int32_t first, int32_t last)
{
    QMetaObject::invokeMethod(
        &box_, [box = &box_, first, last] { box->spectrumReady(first, last); }, Qt::QueuedConnection);
}

WaveBox::WaveBox(WaveDisplay& form, QWidget* parent)
    : QWidget(parent)
    , form_(form)
    , document_(form.document())
    , boxer_(form.document(), *this)
{
    // paintEvent covers the whole area from picture_, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Scroll ticks while a marker is dragged past either edge (see scrollTick).
    scrollTimer_.setInterval(50);
    connect(&scrollTimer_, &QTimer::timeout, this, &WaveBox::scrollTick);
}

WaveBox::~WaveBox()
{
    // Both scans are stopped in the body, while the box they report to is still whole.
    boxer_.cancel();
    spectrum_.reset();
}

void WaveBox::setSpectral(bool on)
{
    // Switching to the mode already set would throw away a running spectrogram.
    if (on == spectral())
        return;
    if (on)
        spectrum_ = std::make_unique<BoxSpectrogramScan>(document_, *this);
    else
        spectrum_.reset();
    // Cleared so the next ensureSpectrum always asks for a scan.
    spectrumWanted_ = {};
    invalidatePicture();
}

void WaveBox::ensureSpectrum()
{
    // One column per pixel. The row count is channel 0's height, and both channel areas share it.
    SpectrogramRequest wanted { viewStart(), viewLength(), width(), channelRect_[0].height(),
        form_.options().spectrogram };
    // The document's generation is part of the test, so an edit rescans even when the view is
    // unchanged.
    if (wanted == spectrumWanted_ && spectrumGeneration_ == document_.generation())
        return;
    spectrumWanted_ = wanted;
    spectrumGeneration_ = document_.generation();
    spectrum_->request(wanted);
}

void WaveBox::spectrumReady(int32_t first, int32_t last)
{
    // Without a valid picture, the full redraw in paintEvent covers these columns anyway.
    if (!spectrum_ || !pictureValid_) {
        update();
        return;
    }
    drawColumns(first, last);
    // Updates one pixel beyond each side: columns first−1 to last+1.
    update(QRect(first - 1, 0, last - first + 3, height()));
}

void WaveBox::drawSpectrum(QPainter& painter, int channel, int x0, int x1)
{
    const SpectrogramRequest& scan = spectrum_->currentRequest();
    const QRect& area = channelRect_[channel];
    // A scan made for another width is stale; its columns stay as background until a matching scan
    // reports.
    if (scan.columns != width() || scan.rows <= 0 || area.height() <= 0)
        return;
    // A mono scan serves both areas.
    const int source = std::min(channel, spectrum_->channels() - 1);
    const SpectrogramSettings& settings = scan.settings;
    ColourScale scale;
    scale.setScheme(settings.scheme);
    // A level table: the rows are coloured by lookup, not per pixel.
    constexpr int shades = 256;
    QRgb palette[shades];
    for (int i = 0; i < shades; ++i)
        palette[i] = scale.colour(static_cast<double>(i) / (shades - 1)).rgb();
    // The second area can be a row taller than the first, whose height gave the scan its rows.
    const int rows = std::min(scan.rows, area.height());
    QImage strip(x1 - x0 + 1, rows, QImage::Format_RGB32);
    strip.fill(colour(ColourBackground));
    for (int x = x0; x <= x1; ++x) {
        // Unfinished columns keep the background fill.
        if (!spectrum_->finished(x))
            continue;
        for (int row = 0; row < rows; ++row) {
            const float level = spectrum_->level(source, x, row);
            // The level maps onto 0..1 over the range below 0 dBFS. With a 90 dB range, −45 dB
            // gives 0.5, which is palette entry 127. 0 dB and above give 255, and −90 dB and below
            // give 0.
            const double shade = std::clamp(1.0 + level / settings.rangeDecibels, 0.0, 1.0);
            reinterpret_cast<QRgb*>(strip.scanLine(row))[x - x0] = palette[static_cast<int>(shade * (shades - 1))];
        }
    }
    painter.drawImage(QPoint(x0, area.top()), strip);
    // The selection shows through as a veil of its colour.
    FrameMapping map = mapping();
    if (isEditedChannel(channel) && form_.selectionEnd() > form_.selectionStart()) {
        QRect inside = QRect(QPoint(x0, area.top()), QPoint(x1, area.bottom()))
                           .intersected(QRect(QPoint(map.frameToColumn(form_.selectionStart()), area.top()),
                               QPoint(map.frameToColumn(form_.selectionEnd()), area.bottom())));
        QColor veil = colour(ColourSelectedBackground);
        // Partly transparent, so the spectrum stays visible under the selection.
        veil.setAlpha(110);
        if (!inside.isEmpty())
            painter.fillRect(inside, veil);
    }
}

int64_t WaveBox::viewStart() const
{
    return form_.viewStart();
}

int64_t WaveBox::viewEnd() const
{
    return form_.viewEnd();
}

float WaveBox::lowAmplitude() const
{
    return form_.amplitudeLow();
}

float WaveBox::highAmplitude() const
{
    return form_.amplitudeHigh();
}

void WaveBox::layoutChannels()
{
    // Only a document with exactly two channels is split into two areas.
    channelAreas_ = document_.channels() == 2 ? 2 : 1;
    if (channelAreas_ == 1) {
        channelRect_[0] = rect();
        channelRect_[1] = QRect();
        return;
    }
    // Example: height 201 gives half = 99. Channel 0 takes rows 0–98, the strip takes 99–100, and
    // channel 1 takes 101–200.
    int half = (height() - channelStrip) / 2;
    channelRect_[0] = QRect(0, 0, width(), half);
    channelRect_[1] = QRect(0, half + channelStrip, width(), height() - half - channelStrip);
}

FrameMapping WaveBox::mapping() const
{
    return FrameMapping { viewStart(), viewLength(), 0, width() - 1 };
}

AmplitudeMapping WaveBox::rows(int channel) const
{
    const QRect& area = channelRect_[channel];
    return AmplitudeMapping { lowAmplitude(), highAmplitude(), area.top(), area.height() };
}

WaveBox::ScanKey WaveBox::wantedScan() const
{
    // Length and generation are part of the key, so an edit or a change in length starts a new
    // scan.
    return ScanKey { viewStart(), viewLength(), document_.length(), width(), document_.generation() };
}

bool WaveBox::scanComplete() const
{
    return scanned_ == wantedScan() && boxer_.complete();
}

void WaveBox::recomputePeaks()
{
    ScanKey wanted = wantedScan();
    // Recorded before the request, so ensureScan and paintEvent do not ask again for the same key.
    // refused_ stays true while the document refuses another reader.
    scanned_ = wanted;
    refused_ = false;
    pictureValid_ = false;
    // With nothing to show, the scan is only cancelled; drawColumns then fills the background.
    if (wanted.length <= 0 || wanted.width <= 0) {
        boxer_.cancel();
        return;
    }
    ++scansRequested_;
    // Restarts the growth of the waveform behind the record cursor.
    recordDrawn_ = 0;
    refused_ = !boxer_.request({ wanted.start, wanted.length, wanted.width, 0, -1 });
    // With the thread option off, the scan still runs but the interface waits for it, under a wait
    // cursor.
    if (!refused_ && form_.options().disableWaveformThread) {
        setCursor(Qt::WaitCursor);
        boxer_.waitIdle();
        unsetCursor();
    }
    update();
}

void WaveBox::ensureScan()
{
    if (!(scanned_ == wantedScan()))
        recomputePeaks();
}

void WaveBox::invalidatePicture()
{
    pictureValid_ = false;
    update();
}

void WaveBox::columnsReady(int32_t first, int32_t last)
{
    // A report from an older scan, or one arriving before the picture exists, just asks for a
    // repaint.
    if (!(scanned_ == wantedScan()) || !pictureValid_) {
        update();
        return;
    }
    drawColumns(first, last);
    update(QRect(first - 1, 0, last - first + 3, height()));
    // Labels met by these columns were drawn whole, past them too.
    for (const GridLine& line : amplitudeGrid())
        if (!line.label.isNull() && line.label.left() <= last && line.label.right() >= first)
            update(line.label);
}

void WaveBox::columnStrip(int x, int widthPixels)
{
    // Widened by a pixel each side, because a line at a column can reach its neighbours.
    update(QRect(x - 1, 0, widthPixels + 2, height()));
}

void WaveBox::markerMoved(int64_t before, int64_t after)
{
    FrameMapping map = mapping();
    columnStrip(map.frameToColumn(before));
    columnStrip(map.frameToColumn(after));
}

bool WaveBox::isEditedChannel(int channel) const
{
    // channelSelection is −1 for both channels, else the channel number counted from 1.
    int selection = document_.channelSelection;
    return channelAreas_ == 1 || selection == -1 || selection == channel + 1;
}

void WaveBox::drawColumns(int x0, int x1)
{
    x0 = std::max(0, x0);
    x1 = std::min(width() - 1, x1);
    if (x0 > x1 || picture_.isNull())
        return;
    QPainter painter(&picture_);
    // An empty document has no wave, grid or labels, only background.
    if (document_.length() == 0) {
        painter.fillRect(QRect(x0, 0, x1 - x0 + 1, height()), colour(ColourBackground));
        return;
    }
    // Labels come last, so the wave never covers them.
    drawBackground(painter, x0, x1);
    drawWave(painter, x0, x1);
    drawGridLabels(painter, x0, x1);
}

void WaveBox::drawBackground(QPainter& painter, int x0, int x1)
{
    FrameMapping map = mapping();
    int selectionLeft = map.frameToColumn(form_.selectionStart());
    int selectionRight = map.frameToColumn(form_.selectionEnd());
    for (int channel = 0; channel < channelAreas_; ++channel) {
        QRect area = channelRect_[channel];
        area.setLeft(x0);
        area.setRight(x1);
        painter.fillRect(area, colour(ColourBackground));
        if (isEditedChannel(channel) && form_.selectionEnd() > form_.selectionStart()) {
            QRect inside
                = area.intersected(QRect(QPoint(selectionLeft, area.top()), QPoint(selectionRight, area.bottom())));
            if (!inside.isEmpty())
                painter.fillRect(inside, colour(ColourSelectedBackground));
        }
    }
    // Fills the strip between the two channel areas.
    if (channelAreas_ == 2)
        painter.fillRect(QRect(x0, channelRect_[0].bottom() + 1, x1 - x0 + 1, channelStrip), colour(ColourGrid));

    // Time grid at the axis ticks of the visible range.
    int rate = std::max(1, document_.rate());
    double first = static_cast<double>(viewStart()) / rate;
    double last = static_cast<double>(viewEnd()) / rate;
    AxisStep step;
    // The mean width of three digits, used by the axis code to space the ticks.
    double charWidth = fontMetrics().horizontalAdvance(QStringLiteral("108")) / 3.0;
    painter.setPen(colour(ColourGrid));
    // Only major ticks get a line.
    if (timeAxisStep(first, last, width(), charWidth, step))
        for (const AxisTick& tick : axisTicks(first, last, step, true)) {
            if (!tick.major)
                continue;
            // Converts seconds to a frame, rounded, then to a column.
            int x = map.frameToColumn(static_cast<int64_t>(std::llround(tick.value * rate)));
            if (x >= x0 && x <= x1)
                for (int channel = 0; channel < channelAreas_; ++channel)
                    painter.drawLine(x, channelRect_[channel].top(), x, channelRect_[channel].bottom());
        }

    for (const GridLine& line : amplitudeGrid()) {
        painter.setPen(colour(ColourGrid));
        painter.drawLine(x0, line.row, x1, line.row);
    }
}

std::vector<WaveBox::GridLine> WaveBox::frequencyGrid() const
{
    std::vector<GridLine> grid;
    const SpectrogramSettings& settings = form_.options().spectrogram;
    const int rate = std::max(1, document_.rate());
    std::vector<double> frequencies;
    // The fixed frequencies are dropped by rowOfFrequency where they lie outside the scale. The
    // linear scale gets a line every 2 kHz below the Nyquist frequency.
    if (settings.logarithmic)
        frequencies = { 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    else
        for (double f = 2000; f < rate / 2.0; f += 2000)
            frequencies.push_back(f);
    const QFontMetrics metrics = fontMetrics();
    for (int channel = 0; channel < channelAreas_; ++channel) {
        const QRect& area = channelRect_[channel];
        // Channel 0's height, the same row count the scan used, so lines fall on the rows that
        // hold their frequency.
        const int32_t rows = channelRect_[0].height();
        std::vector<QRect> taken;
        for (double frequency : frequencies) {
            const int32_t row = rowOfFrequency(frequency, rows, rate, settings.logarithmic);
            if (row < 0)
                continue;
            // Example: 2000 becomes "2k" and 500 stays "500".
            const QString label = frequency >= 1000 ? QString::number(frequency / 1000) + QStringLiteral("k")
                                                    : QString::number(frequency);
            GridLine line { area.top() + row, {}, label };
            // The label box is centred on the line.
            QRect box(labelLeft, line.row - metrics.height() / 2, metrics.horizontalAdvance(label) + 2, metrics.height());
            grid.push_back(placedLabel(line, box, area, taken));
        }
    }
    return grid;
}

std::vector<WaveBox::GridLine> WaveBox::amplitudeGrid() const
{
    // The spectral view's rows are frequencies, labelled at round ones.
    if (spectrum_)
        return frequencyGrid();
    std::vector<GridLine> grid;
    // Boxes that do not draw the grid get none, whatever the option says.
    AmplitudeGrid kind = drawsAmplitudeGrid() ? form_.options().amplitudeGrid : AmplitudeGrid::None;
    if (kind == AmplitudeGrid::None)
        return grid;
    const QFontMetrics metrics = fontMetrics();
    for (int channel = 0; channel < channelAreas_; ++channel) {
        AmplitudeMapping rowMap = rows(channel);
        std::vector<std::pair<float, QString>> lines;
        if (kind == AmplitudeGrid::Decibels) {
            // Each level gives a line above and below zero. Example: −6 dB is a gain of about
            // 0.501, so lines fall at +0.501 and −0.501.
            for (int decibels : { -3, -6, -12, -18, -24, -36, -48 }) {
                float gain = static_cast<float>(std::pow(10.0, decibels / 20.0));
                QString label = QString::number(decibels);
                lines.emplace_back(gain, label);
                lines.emplace_back(-gain, label);
            }
        } else {
            // The grid's unit: −1..1, 16-bit or 8-bit integers, as files store them.
            auto toUnit = [kind](double a) {
                return kind == AmplitudeGrid::Bits16 ? a * SampleScale::signed16
                    : kind == AmplitudeGrid::Bits8   ? (a + 1) * SampleScale::unsigned8
                                                     : a;
            };
            auto fromUnit = [kind](double v) {
                return kind == AmplitudeGrid::Bits16 ? v / SampleScale::signed16
                    : kind == AmplitudeGrid::Bits8   ? v / SampleScale::unsigned8 - 1
                                                     : v;
            };
            // Ticks are chosen in the grid's unit and converted back to amplitudes for placing.
            double low = toUnit(rowMap.low), high = toUnit(rowMap.high);
            AxisStep amplitudeStep;
            // Labels are stacked: a label needs about a line of text, which
            // half the line height per character gives.
            double lineWidth = metrics.height() / 2.0;
            if (numericAxisStep(low, high, std::max(1, rowMap.height), lineWidth, false, amplitudeStep))
                for (const AxisTick& tick : axisTicks(low, high, amplitudeStep, false))
                    if (tick.major)
                        lines.emplace_back(
                            static_cast<float>(fromUnit(tick.value)), QString::fromStdString(tick.label));
        }
        const QRect& area = channelRect_[channel];
        std::vector<QRect> taken;
        for (const auto& [amplitude, label] : lines) {
            // Lines outside the amplitude range shown are skipped.
            if (amplitude < rowMap.low || amplitude > rowMap.high)
                continue;
            GridLine line { rowMap.amplitudeToRow(amplitude), {}, label };
            // Above its line, or below where it would leave the channel's area.
            int top = line.row - metrics.height();
            if (top < area.top())
                top = line.row + 1;
            QRect box(labelLeft, top, metrics.horizontalAdvance(label) + 2, metrics.height());
            grid.push_back(placedLabel(line, box, area, taken));
        }
    }
    return grid;
}

void WaveBox::drawGridLabels(QPainter& painter, int x0, int x1)
{
    for (const GridLine& line : amplitudeGrid()) {
        // Only labels that meet the columns being redrawn are drawn.
        if (line.label.isNull() || line.label.right() < x0 || line.label.left() > x1)
            continue;
        // Over the wave, on the background: the wave never hides a label.
        painter.fillRect(line.label, colour(ColourBackground));
        painter.setPen(colour(ColourGridValues));
        painter.drawText(line.label.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, line.text);
    }
}

void WaveBox::drawWave(QPainter& painter, int x0, int x1)
{
    if (spectrum_) {
        // A view with no frames draws no spectrum.
        if (viewLength() <= 0)
            return;
        ensureSpectrum();
        for (int channel = 0; channel < channelAreas_; ++channel)
            drawSpectrum(painter, channel, x0, x1);
        return;
    }
    // A scan is requested only in waveform mode; the spectral branch above uses its own scanner.
    ensureScan();
    if (viewLength() <= 0)
        return;
    for (int channel = 0; channel < channelAreas_; ++channel)
        drawTrace(painter, channel, x0, x1);
}

void WaveBox::drawTrace(QPainter& painter, int channel, int x0, int x1)
{
    // Peaks from a scan made at another width do not line up with the pixels, so none are drawn.
    if (boxer_.columns() != width())
        return;
    FrameMapping map = mapping();
    int selectionLeft = map.frameToColumn(form_.selectionStart());
    int selectionRight = map.frameToColumn(form_.selectionEnd());
    bool edited = isEditedChannel(channel) && form_.selectionEnd() > form_.selectionStart();
    const QColor& outside = colour(channel == 0 ? ColourLeft : ColourRight);
    const QColor& inside = colour(channel == 0 ? ColourLeftSelected : ColourRightSelected);
    AmplitudeMapping rowMap = rows(channel);
    int source = channelAreas_ == 2 ? channel : 0;
    // With several frames a column, each column becomes a vertical line from max to min.
    bool peaks = boxer_.multiPerColumn();
    for (int x = x0; x <= x1; ++x) {
        if (!boxer_.finished(x))
            continue;
        painter.setPen(edited && x >= selectionLeft && x <= selectionRight ? inside : outside);
        ColumnPeak peak = boxer_.peak(source, x);
        if (peaks) {
            painter.drawLine(x, rowMap.amplitudeToRow(peak.max), x, rowMap.amplitudeToRow(peak.min));
            continue;
        }
        // One value a column: a polyline, broken where two values in a row
        // lie beyond the same edge of the range shown.
        if (x == 0 || !boxer_.finished(x - 1)) {
            painter.drawPoint(x, rowMap.amplitudeToRow(peak.max));
            continue;
        }
        float before = boxer_.peak(source, x - 1).max;
        // Example: range −0.5..0.5 with neighbours at 0.7 and 0.9 draws nothing. 0.7 and −0.9
        // still draw the line crossing the box.
        bool bothAbove = before > rowMap.high && peak.max > rowMap.high;
        bool bothBelow = before < rowMap.low && peak.max < rowMap.low;
        if (!bothAbove && !bothBelow)
            painter.drawLine(x - 1, rowMap.amplitudeToRow(before), x, rowMap.amplitudeToRow(peak.max));
    }
}

void WaveBox::drawExtras(QPainter& painter)
{
    FrameMapping map = mapping();
    // Positions outside the box are skipped.
    auto line = [&](int64_t frame, int role) {
        int x = map.frameToColumn(frame);
        if (x < 0 || x >= width())
            return;
        painter.setPen(colour(role));
        painter.drawLine(x, 0, x, height() - 1);
    };
    line(form_.shownStart(), ColourSelectionBorder);
    line(form_.shownFinish(), ColourSelectionBorder);
    // The dashed-free frame of a selection drag, or of a right drag in the record cursor's colour.
    if (dragState_ == Selecting || dragState_ == RightDragging) {
        painter.setPen(colour(dragState_ == Selecting ? ColourSelectionBorder : ColourRecordCursor));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame_.normalized().adjusted(0, 0, -1, -1));
    }
    if (playCursor_ >= 0)
        line(playCursor_, ColourPlayCursor);
    if (recordCursor_ >= 0)
        line(recordCursor_, ColourRecordCursor);
}

void WaveBox::paintEvent(QPaintEvent* event)
{
    // A new size needs a new image, and everything in it must be redrawn.
    if (picture_.size() != size()) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        pictureValid_ = false;
    }
    if (!(scanned_ == wantedScan()))
        recomputePeaks();
    if (!pictureValid_) {
        // pictureValid_ is set before drawing, so a rescan that drawWave starts (recomputePeaks
        // clears it) leaves the picture marked stale for the next paint.
        layoutChannels();
        pictureValid_ = true;
        drawColumns(0, width() - 1);
    }
    QPainter painter(this);
    // Only the damaged part is copied. The extras are drawn fresh each time, never into picture_.
    painter.drawImage(event->rect(), picture_, event->rect());
    if (document_.length() > 0)
        drawExtras(painter);
}

void WaveBox::resizeEvent(QResizeEvent*)
{
    layoutChannels();
    // Defers the redraw to the next paint, which sizes picture_ to match.
    pictureValid_ = false;
}

void WaveBox::setPlayCursor(int64_t frame)
{
    if (frame == playCursor_)
        return;
    int64_t before = playCursor_;
    playCursor_ = frame;
    FrameMapping map = mapping();
    // Updates the strip the cursor leaves. A negative frame means no cursor.
    if (before >= 0)
        columnStrip(map.frameToColumn(before));
    // Follow the cursor with Scroll Lock on, unless this window records.
    const WaveOptions& options = form_.options();
    int rate = document_.rate();
    // Views of 0.2 s or less (8820 frames at 44100) never follow, so the view is not moved
    // constantly.
    if (options.scrollLock && frame >= 0 && recordCursor_ < 0 && (frame < viewStart() || frame > viewEnd())
        && viewLength() > rate / 5)
        form_.scrollTo(frame);
    if (frame >= 0)
        columnStrip(mapping().frameToColumn(frame));
}

void WaveBox::setRecordCursor(int64_t frame)
{
    if (frame == recordCursor_)
        return;
    int64_t before = recordCursor_;
    recordCursor_ = frame;
    if (before >= 0)
        columnStrip(mapping().frameToColumn(before));
    if (frame < 0)
        return;
    int rate = document_.rate();
    const WaveOptions& options = form_.options();
    if (options.scrollLock && (frame < viewStart() || frame > viewEnd()) && viewLength() > rate / 5)
        form_.scrollTo(frame);
    // The waveform grows behind the cursor, 0.2 s late.
    if (frame - recordDrawn_ > rate / 2 && boxer_.columns() == width()) {
        int64_t until = frame - rate / 5;
        FrameMapping map = mapping();
        int first = std::clamp(map.frameToColumn(recordDrawn_), 0, width() - 1);
        int last = std::clamp(map.frameToColumn(until), 0, width() - 1);
        if (last >= first) {
            boxer_.request({ viewStart(), viewLength(), width(), first, last });
            recordDrawn_ = until;
        }
    }
    columnStrip(mapping().frameToColumn(frame));
}

int WaveBox::nearMarker(int x) const
{
    FrameMapping map = mapping();
    int start = map.frameToColumn(form_.selectionStart());
    int finish = map.frameToColumn(form_.selectionEnd());
    // Returns 1 for the start, 2 for the finish and 0 for neither. A marker must be visible and
    // within 5 pixels, and a tie goes to the start.
    int toStart = std::abs(x - start), toFinish = std::abs(x - finish);
    bool startVisible = start >= 0 && start < width(), finishVisible = finish >= 0 && finish < width();
    if (startVisible && toStart <= markerGrab && (!finishVisible || toStart <= toFinish))
        return 1;
    if (finishVisible && toFinish <= markerGrab)
        return 2;
    return 0;
}

void WaveBox::setMarkerFromPointer(int x, bool release)
{
    FrameMapping map = mapping();
    // Which marker moves was set by beginMarkerDrag; the columns it leaves and enters are
    // repainted.
    int64_t before = form_.view().dragStart ? form_.shownStart() : form_.shownFinish();
    form_.dragMarkerTo(map.columnToFrame(x));
    if (release) {
        int64_t frame = form_.view().dragStart ? form_.shownStart() : form_.shownFinish();
        // Snapping happens only on release, so the marker follows the pointer freely while
        // dragging.
        form_.dragMarkerTo(form_.snapped(frame, form_.view().dragStart));
    }
    int64_t after = form_.view().dragStart ? form_.shownStart() : form_.shownFinish();
    markerMoved(before, after);
}

void WaveBox::mousePressEvent(QMouseEvent* event)
{
    if (document_.length() == 0)
        return;
    QPoint at = event->position().toPoint();
    bool control = event->modifiers() & Qt::ControlModifier;
    // A right press during a selection drag or a drawing stops it without applying it.
    if (event->button() == Qt::RightButton && (dragState_ == Selecting || dragState_ == Editing)) {
        // A right press cancels a selection or a drawing in progress.
        if (dragState_ == Editing)
            discardEdit();
        dragState_ = Idle;
        update();
        return;
    }
    // Any other press during a drag is ignored.
    if (dragState_ != Idle)
        return;
    pressColumn_ = pointerColumn_ = at.x();
    pressRow_ = at.y();
    int editChannel = 0;
    bool onTrace = event->button() == Qt::LeftButton && canEditAt(at, editChannel);
    // In marker click mode, left places the start and right places the finish, unless Control is
    // held or the press is on the trace.
    if (form_.options().markerClickMode && !control && !onTrace
        && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        bool start = event->button() == Qt::LeftButton;
        form_.beginMarkerDrag(start);
        dragState_ = start ? MovingStart : MovingFinish;
        scrollTimer_.start();
        setMarkerFromPointer(at.x(), false);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        int marker = nearMarker(at.x());
        if (marker) {
            form_.beginMarkerDrag(marker == 1);
            dragState_ = marker == 1 ? MovingStart : MovingFinish;
            scrollTimer_.start();
            setMarkerFromPointer(at.x(), false);
            return;
        }
        if (onTrace) {
            dragState_ = Editing;
            editChannel_ = editChannel;
            editFirstColumn_ = editLastColumn_ = std::clamp(at.x(), 0, width() - 1);
            lastEditX_ = at.x();
            lastEditValue_ = rows(editChannel).rowToAmplitude(at.y());
            editTo(at);
            return;
        }
        dragState_ = LeftPressed;
    } else if (event->button() == Qt::RightButton) {
        // Remembered at press time, for the menu a right click opens on release.
        form_.popupFrame = mapping().columnToFrame(at.x());
        dragState_ = RightPressed;
    }
}

void WaveBox::mouseMoveEvent(QMouseEvent* event)
{
    QPoint at = event->position().toPoint();
    pointerColumn_ = at.x();
    FrameMapping map = mapping();
    switch (dragState_) {
    case Idle: {
        int channel = 0;
        // The cursor shows what a left press would do there.
        setCursor(nearMarker(at.x()) || form_.options().markerClickMode ? Qt::SizeHorCursor
                : canEditAt(at, channel)                              ? Qt::CrossCursor
                                                                      : Qt::ArrowCursor);
        // The time and value under the pointer, when columns are frames.
        if (viewLength() <= width() && scanComplete() && document_.rate() > 0) {
            int64_t frame = map.columnToFrame(at.x());
            channel = channelAt(at.y());
            float value = boxer_.peak(channel, std::clamp(at.x(), 0, width() - 1)).max;
            int64_t whole = frame / document_.rate();
            int fraction = static_cast<int>((frame % document_.rate()) * 100000 / document_.rate());
            QString text = QString::number(whole) + QString::asprintf(".%05d, ", fraction);
            AmplitudeGrid grid = form_.options().amplitudeGrid;
            if (grid == AmplitudeGrid::Bits16)
                text += QString::number(SampleScale::toSigned16(value)) + QLatin1Char(')');
            else if (grid == AmplitudeGrid::Bits8)
                text += QString::number(SampleScale::toUnsigned8(value)) + QLatin1Char(')');
            else
                text += QString::asprintf("%+.4f)", value);
            form_.setStatusText(QLatin1Char('(') + text);
        }
        break;
    }
    case LeftPressed:
    case RightPressed:
        // A press becomes a drag only after moving more than 2 pixels horizontally.
        if (std::abs(at.x() - pressColumn_) > dragThreshold) {
            dragState_ = dragState_ == LeftPressed ? Selecting : RightDragging;
            frame_ = QRect(QPoint(pressColumn_, 0), QPoint(at.x(), height() - 1));
            update();
        }
        break;
    case Selecting:
    case RightDragging: {
        QRect before = frame_.normalized();
        frame_.setRight(at.x());
        // Repaints the union of the old and new frame, so the old outline is erased.
        update(before.united(frame_.normalized()).adjusted(-1, 0, 1, 0));
        break;
    }
    case MovingStart:
    case MovingFinish:
        setMarkerFromPointer(at.x(), false);
        break;
    case Editing:
        editTo(at);
        break;
    default:
        break;
    }
}

void WaveBox::mouseReleaseEvent(QMouseEvent* event)
{
    QPoint at = event->position().toPoint();
    FrameMapping map = mapping();
    DragState state = dragState_;
    // Reset before the commands run, so anything they trigger sees the box idle.
    dragState_ = Idle;
    scrollTimer_.stop();
    switch (state) {
    case Selecting: {
        int64_t a = map.columnToFrame(std::min(pressColumn_, at.x()));
        int64_t b = map.columnToFrame(std::max(pressColumn_, at.x()));
        form_.setSelection(a, b);
        update();
        break;
    }
    case LeftPressed: {
        int64_t frame = map.columnToFrame(at.x());
        // A click before the selection's end moves the start; any other click moves the finish,
        // snapped, as one marker drag.
        bool start = frame < form_.selectionEnd();
        form_.beginMarkerDrag(start);
        form_.dragMarkerTo(frame);
        form_.dragMarkerTo(form_.snapped(start ? form_.shownStart() : form_.shownFinish(), start));
        form_.endMarkerDrag();
        break;
    }
    case MovingStart:
    case MovingFinish:
        setMarkerFromPointer(at.x(), true);
        form_.endMarkerDrag();
        break;
    case Editing:
        editTo(at);
        commitEdit();
        break;
    case RightPressed:
        form_.popupFrame = map.columnToFrame(at.x());
        form_.showWaveMenu(mapToGlobal(at));
        break;
    case RightDragging:
        // The right-dragged range is clamped to 0..view length before the range menu opens.
        form_.rangeStart = std::max<int64_t>(0, map.columnToFrame(std::min(pressColumn_, at.x())));
        form_.rangeEnd = std::min(form_.view().length(), map.columnToFrame(std::max(pressColumn_, at.x())));
        update();
        form_.showRangeMenu(mapToGlobal(at));
        break;
    default:
        break;
    }
}

int WaveBox::channelAt(int y) const
{
    return channelAreas_ == 2 && y >= channelRect_[1].top() ? 1 : 0;
}

bool WaveBox::canEditAt(QPoint at, int& channel) const
{
    // Drawing needs each column to be at most one frame and a complete scan, so each peak is a
    // frame's value.
    if (viewLength() <= 0 || viewLength() > width() || !scanComplete() || at.x() < 0 || at.x() >= width())
        return false;
    channel = channelAt(at.y());
    if (!isEditedChannel(channel) && document_.channelSelection != -1)
        return false;
    int source = channelAreas_ == 2 ? channel : 0;
    int row = rows(channel).amplitudeToRow(boxer_.peak(source, at.x()).max);
    // The press must be within 3 pixels of the trace at that column.
    return std::abs(row - at.y()) <= traceGrab;
}

void WaveBox::editTo(QPoint at)
{
    // The scan is complete (idle), so the columns are ours to change.
    int x = std::clamp(at.x(), 0, width() - 1);
    AmplitudeMapping rowMap = rows(editChannel_);
    float value = std::clamp(rowMap.rowToAmplitude(at.y()), -1.0f, 1.0f);
    int from = std::clamp(lastEditX_, 0, width() - 1);
    int source = channelAreas_ == 2 ? editChannel_ : 0;
    // Columns between the last point and this one are filled by linear interpolation. Example:
    // from column 10 at 0.2 to column 14 at 0.6 sets 0.2, 0.3, 0.4, 0.5 and 0.6.
    int step = x >= from ? 1 : -1;
    for (int column = from;; column += step) {
        float t = x == from ? 1.0f : static_cast<float>(column - from) / static_cast<float>(x - from);
        float amplitude = lastEditValue_ + (value - lastEditValue_) * t;
        boxer_.setPeak(source, column, { amplitude, amplitude });
        if (column == x)
            break;
    }
    {
        // The stroke is drawn straight into the picture; the full redraw after the commit replaces
        // it.
        QPainter painter(&picture_);
        painter.setPen(colour(ColourEditing));
        painter.drawLine(from, rowMap.amplitudeToRow(lastEditValue_), x, rowMap.amplitudeToRow(value));
    }
    update(QRect(std::min(from, x) - 1, 0, std::abs(x - from) + 3, height()));
    // Widens the range of columns commitEdit writes back.
    editFirstColumn_ = std::min({ editFirstColumn_, from, x });
    editLastColumn_ = std::max({ editLastColumn_, from, x });
    lastEditX_ = x;
    lastEditValue_ = value;
}

void WaveBox::commitEdit()
{
    const ScanRequest& scan = boxer_.currentRequest();
    // Maps a column to its first frame, using the scan the peaks came from.
    auto frameOf = [&](int column) { return scan.spanStart + columnFirstFrame(scan.span, scan.columns, column); };
    int64_t first = frameOf(editFirstColumn_);
    // The end is the frame after the last edited column's first frame, and never past the sound.
    int64_t end = std::min(document_.length(), frameOf(editLastColumn_) + 1);
    editFirstColumn_ = editLastColumn_ = -1;
    if (end <= first)
        return;
    int channels = document_.channels();
    std::vector<float> frames(static_cast<size_t>((end - first) * channels));
    // Each frame takes the value of the first column that shows it.
    for (int64_t frame = first; frame < end; ++frame) {
        int64_t offset = frame - scan.spanStart;
        // This is ceil(offset × columns / span), in 128-bit arithmetic so the product cannot
        // overflow. Example: span 300 and 400 columns put frame offset 3 in column 4.
        auto column = static_cast<int32_t>((static_cast<__int128>(offset) * scan.columns + scan.span - 1) / scan.span);
        column = std::clamp(column, 0, scan.columns - 1);
        for (int channel = 0; channel < channels; ++channel)
            frames[(frame - first) * channels + channel] = boxer_.peak(std::min(channel, 1), column).max;
    }
    // The new frames replace the edited range as one document change named "Mouse Edit".
    RegionRef store = document_.createStorage(end - first, channels, DefaultKind, false);
    store->write(frames.data(), 0, static_cast<int32_t>(end - first));
    document_.replaceRange(store.get(), first, end, "Mouse Edit");
    form_.documentChanged();
}

void WaveBox::discardEdit()
{
    editFirstColumn_ = editLastColumn_ = -1;
    // setPeak overwrote the scanned peaks, so a fresh scan brings them back.
    recomputePeaks();
}

void WaveBox::scrollTick()
{
    if (dragState_ != MovingStart && dragState_ != MovingFinish) {
        scrollTimer_.stop();
        return;
    }
    int x = mapFromGlobal(QCursor::pos()).x();
    // The scroll only acts while the pointer is outside the box.
    if (x >= 0 && x < width())
        return;
    FrameMapping map = mapping();
    int64_t frame = map.columnToFrame(x);
    form_.dragMarkerTo(frame);
    int64_t marker = form_.view().dragStart ? form_.shownStart() : form_.shownFinish();
    // Past the left edge the view starts at the marker; past the right it ends there.
    form_.scrollTo(x < 0 ? marker : marker - viewLength());
    update();
}

void WaveBox::wheelEvent(QWheelEvent* event)
{
    // A wheel event the form does not take is ignored, so it can pass to the parent.
    if (!form_.wheelOver(this, event))
        event->ignore();
}
