/*
 * Paints four frequency visuals onto a 16-bit canvas: a line spectrum, a scrolling spectrogram,
 * flat bars and 3D bars. RangeVisual keeps the frequency range behind a mutex so the settings page
 * can change it while the visual thread paints. Each range visual's paint begins with takeRange,
 * which copies the range, maps it to bins and, after a range or window change, clears the canvas
 * and lays out plot_ and the grid positions. For the bar visuals, BarVisual::moveBands turns each
 * frame's spectrum into falling octave bands with held peak marks. A paint returns false when it
 * drew nothing new.
 */
#include "visuals/spectrum_visuals.h"

#include "visuals/visual_pages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QFont smallFont()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(8);
    return font;
}

uint16_t pixelOf(const QColor& colour)
{
    // The spectrogram writes pixels straight into 16-bit canvas rows, so its palette is packed
    // with rgb565 once rather than per pixel.
    return rgb565(colour.red(), colour.green(), colour.blue());
}

} // namespace

FrequencyRange RangeVisual::range()
{
    // The page thread may be writing range_, so a copy is taken under the lock.
    std::lock_guard held(rangeLock_);
    return range_;
}

bool RangeVisual::setRange(const FrequencyRange& range)
{
    // Checked before locking; an automatic range is taken whatever its from and to are.
    if (range.fixed && !rangeError(range.fromHz, range.toHz).empty())
        return false;
    std::lock_guard held(rangeLock_);
    range_ = range;
    // Makes the next takeRange clear the window and lay the axes out again.
    rangeChanged_ = true;
    return true;
}

bool RangeVisual::WriteConfig(Obase::ConfigWrite& stream)
{
    writeRangeSettings(stream, range());
    return true;
}

bool RangeVisual::ReadConfig(Obase::ConfigRead& stream)
{
    FrequencyRange read;
    // On a failed read the current range stays; setRange can still refuse a fixed range it read.
    if (!readRangeSettings(stream, read))
        return false;
    return setRange(read);
}

QRect RangeVisual::layoutAxes(QPainter& painter, const FrequencyRange& range, const BinRange& bins)
{
    QRect plot(0, 0, state.width, state.height);
    // Cleared on every layout so that a layout without axes leaves no grid lines to draw.
    gridX_.clear();
    gridY_.clear();
    // Axes need a height above 29 px: 16 px go to the frequency labels at the bottom, and the
    // decibel column (24 px) is added only when the width is at least 49.
    if (!range.showAxis || state.height <= 29)
        return plot;
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    plot.setBottom(state.height - 16);
    if (state.width >= 49)
        plot.setLeft(24);
    painter.setFont(smallFont());
    painter.fillRect(0, plot.bottom() + 1, state.width, 15, face);
    if (plot.left() > 0)
        painter.fillRect(0, 0, plot.left(), plot.bottom() + 1, face);
    painter.setPen(Qt::black);
    // Frequencies: five labels across.
    const double half = state.rate / 2.0;
    // An automatic range labels 0 to half the rate.
    const double fromHz = range.fixed ? range.fromHz : 0;
    const double toHz = range.fixed ? range.toHz : half;
    for (int i = 0; i <= 4 && bins.count > 0; ++i) {
        // With the plot at left 24 and 200 wide, the five lines fall at x 24, 73, 123, 173 and
        // 223; 1500 Hz is labelled 1.5k.
        const int x = plot.left() + i * (plot.width() - 1) / 4;
        const int hz = static_cast<int>(fromHz + (toHz - fromHz) * i / 4);
        gridX_.push_back(x);
        const QString label
            = hz >= 1000 ? QString::number(hz / 1000.0, 'f', 1) + QLatin1Char('k') : QString::number(hz);
        painter.drawText(QRect(x - 20, plot.bottom() + 2, 40, 13), Qt::AlignCenter, label);
    }
    if (plot.left() > 0)
        for (int db = 0; db >= -100; db -= 20) {
            // 0 dB is at the top and -100 at the bottom, a line every 20 dB.
            const int y = plot.top() + (-db) * (plot.height() - 1) / 100;
            gridY_.push_back(y);
            painter.drawText(QRect(0, y - 6, 22, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
        }
    return plot;
}

bool RangeVisual::takeRange(QPainter& painter, BinRange& bins)
{
    FrequencyRange range;
    bool layout;
    {
        std::lock_guard held(rangeLock_);
        range = range_;
        // The canvas's own changed flag also forces a layout, and it is cleared once the layout is
        // done.
        layout = rangeChanged_ || changed;
        rangeChanged_ = false;
    }
    // Bins are worked out on every paint from the current rate, not only when the range changes.
    bins = binRange(range, state.rate);
    if (layout) {
        painter.fillRect(0, 0, state.width, state.height, Qt::black);
        plot_ = layoutAxes(painter, range, bins);
        changed = 0;
    }
    return layout;
}

bool SpectrumVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    BinRange bins;
    // A layout always repaints; otherwise the paint is skipped while paused, or when no frames
    // came in and the flat line is already on screen.
    if (takeRange(painter, bins)) {
        flatShown_ = false;
    } else if (!context.frames && flatShown_) {
        return false;
    } else if (context.transport == Ovp::Paused) {
        return false;
    }
    painter.fillRect(plot_, Qt::black);
    painter.setPen(QColor(128, 128, 128));
    for (int x : gridX_)
        painter.drawLine(x, plot_.top(), x, plot_.bottom());
    for (int y : gridY_)
        painter.drawLine(plot_.left(), y, plot_.right(), y);
    painter.setPen(Qt::white);
    // With no spectrum or no bins a flat line at -100 dB is drawn; flatShown_ then lets frameless
    // paints skip.
    if (!context.spectrum || bins.count == 0) {
        painter.drawLine(plot_.left(), plot_.bottom(), plot_.right(), plot_.bottom());
        flatShown_ = true;
        return true;
    }
    flatShown_ = false;
    const int width = plot_.width();
    // Points spread evenly; bins sharing an x keep the loudest.
    std::vector<QPointF> points;
    points.reserve(std::min(bins.count + 1, width + 1));
    int lastX = -1;
    float loudest = floorDecibels;
    auto flush = [&] {
        if (lastX >= 0)
            points.emplace_back(plot_.left() + lastX, plot_.top() + (-loudest) * (plot_.height() - 1) / 100.0);
    };
    // Bins are spread over the width: with 186 bins over 100 pixels, bins 0 and 1 both land on x 0
    // and the louder is kept.
    for (int i = 0; i <= bins.count; ++i) {
        const int x = static_cast<int>(static_cast<long long>(i) * width / bins.count);
        // Clamping keeps every point inside the plot.
        const float v = std::clamp(binValue(context.spectrum, bins.first + i, state.channelView), floorDecibels, 0.0f);
        if (x != lastX) {
            flush();
            lastX = x;
            loudest = v;
        } else {
            loudest = std::max(loudest, v);
        }
    }
    flush();
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    return true;
}

SpectrogramVisual::SpectrogramVisual()
    : RangeVisual(BuiltinKind::Spectrogram)
{
    // The palette comes from painting the gradient into a 100 x 1 image and reading each pixel, so
    // entry i is the colour for paletteStep i.
    QImage ramp(100, 1, QImage::Format_RGB32);
    QLinearGradient gradient(0, 0, 100, 0);
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(0.05, QColor(144, 0, 144));
    gradient.setColorAt(0.15, Qt::blue);
    gradient.setColorAt(0.20, QColor(0, 208, 224));
    gradient.setColorAt(0.275, Qt::green);
    gradient.setColorAt(0.33, Qt::yellow);
    gradient.setColorAt(0.45, Qt::red);
    gradient.setColorAt(0.5, Qt::white);
    gradient.setColorAt(1, Qt::white);
    QPainter painter(&ramp);
    painter.fillRect(ramp.rect(), gradient);
    painter.end();
    for (int i = 0; i < 100; ++i)
        palette_[i] = pixelOf(ramp.pixelColor(i, 0));
}

bool SpectrogramVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    BinRange bins;
    const bool layout = takeRange(painter, bins);
    // After a layout this still reports true, as the window was redrawn.
    if (!context.spectrum || context.transport == Ovp::Paused || plot_.width() <= 0 || plot_.height() <= 0)
        return layout;
    // Scroll the plot one pixel left and draw the new column at the right.
    const int left = plot_.left(), w = plot_.width(), h = plot_.height();
    // Each row reached through row() is 16-bit pixels; moving them one place left scrolls the
    // plot, and the freed right pixel is set to 0.
    for (int y = plot_.top(); y <= plot_.bottom(); ++y) {
        uint16_t* line = row(context, y) + left;
        std::memmove(line, line + 1, (w - 1) * sizeof(uint16_t));
        line[w - 1] = 0;
    }
    if (bins.count == 0)
        return true;
    // Rows start below the floor so that a row no bin reaches stays black.
    rows_.assign(h, floorDecibels - 1);
    const int bottom = h; // in plot rows, from the top
    int lastRow = -1;
    float lastValue = floorDecibels;
    for (int j = 0; j < bins.count; ++j) {
        // Low bins go to the bottom: with h 100 and 200 bins, bins 0 and 1 both land on row 99 and
        // bin 2 on row 98.
        const int r = std::clamp(bottom - static_cast<int>(static_cast<long long>(j) * h / bins.count) - 1, 0, h - 1);
        const float v = binValue(context.spectrum, bins.first + j, state.channelView);
        rows_[r] = std::max(rows_[r], v);
        // Rows skipped between two bins take the value reached.
        if (lastRow >= 0)
            for (int between = r + 1; between < lastRow; ++between)
                rows_[between] = std::max(rows_[between], lastValue);
        lastRow = r;
        // The row's value after the max, so gap rows take the louder of the bins sharing that row;
        // with 50 bins over 100 rows, row 98 takes row 99's value.
        lastValue = rows_[r];
    }
    const int x = left + w - 1;
    for (int r = 0; r < h; ++r)
        row(context, plot_.top() + r)[x] = rows_[r] < floorDecibels ? 0 : palette_[paletteStep(rows_[r])];
    return true;
}

// Index order is the scheme number used by colour() and by the page's radio button ids.
const char* const ColourScale::names[colourSchemeCount] = {
    "Радуга",
    "Холодный",
    "Теплый",
    "Серый",
    "Только белый",
    "Только синий",
    "Дискретная радуга",
};

QColor ColourScale::colour(double level) const
{
    level = std::clamp(level, 0.0, 1.0);
    switch (scheme_) {
    case 0:
        // Hue runs from 0.7 at level 0 to 0 (red) at level 1.
        return QColor::fromHsvF((1.0 - level) * 0.7, 1.0, 1.0);
    case 1:
        return QColor::fromRgbF(level * 0.5, level, 0.5 + level * 0.5);
    case 2:
        return QColor::fromRgbF(0.5 + level * 0.5, level * 0.8, level * 0.2);
    case 3:
        return QColor::fromRgbF(0.2 + 0.8 * level, 0.2 + 0.8 * level, 0.2 + 0.8 * level);
    case 4:
        return Qt::white;
    case 5:
        return QColor(32, 64, 255);
    default:
        // Scheme 6, and any other value, rounds the level down to sixths: level 0.5 gives hue
        // 0.35.
        return QColor::fromHsvF((1.0 - std::floor(level * 6) / 6) * 0.7, 1.0, 1.0);
    }
}

bool BarVisual::moveBands(const Ovp::RenderContext& context)
{
    Bands now;
    now.fill(floorDecibels);
    // While paused the bands freeze; with no spectrum and no pause, now stays at the floor so the
    // bands fall.
    if (context.spectrum && context.transport != Ovp::Paused)
        now = bandLevels(context.spectrum, state.channelView);
    else if (context.transport == Ovp::Paused)
        return false;
    // When bands and peaks already rest at the floor and no spectrum comes, there is nothing to
    // move.
    const bool resting = std::all_of(bands_.begin(), bands_.end(), [](float b) { return b <= floorDecibels; })
        && std::all_of(peaks_.begin(), peaks_.end(), [](float b) { return b <= floorDecibels; });
    if (!context.spectrum && resting)
        return false;
    fallBands(bands_, now, fallRate_, std::max(state.frameRate, 1));
    // The peak marks hold for half a second, then fall at the bands' pace.
    for (int i = 0; i < bandCount; ++i) {
        if (bands_[i] >= peaks_[i]) {
            peaks_[i] = bands_[i];
            // A new peak holds for half the frame rate's count of refreshes: 15 at 30 per second.
            peakHold_[i] = std::max(state.frameRate, 1) / 2;
        } else if (peakHold_[i] > 0) {
            --peakHold_[i];
        } else {
            // Peaks fall one step by running fallBands on a copy towards the floor; only band i of
            // the copy is kept, and a peak never drops under its band.
            Bands one;
            one.fill(floorDecibels);
            Bands single = peaks_;
            fallBands(single, one, fallRate_, std::max(state.frameRate, 1));
            peaks_[i] = std::max(single[i], bands_[i]);
        }
    }
    return true;
}

bool BarFlatVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    // changed is read and cleared here, and forces a full repaint even when the bands did not
    // move.
    const bool fresh = changed != 0;
    changed = 0;
    // Windows 30 px wide or less repaint only after a change, and their bands do not move
    // meanwhile.
    if (state.width <= 30 && !fresh)
        return false;
    if (!moveBands(context) && !fresh)
        return false;
    const int w = state.width, h = state.height;
    painter.fillRect(0, 0, w, h, Qt::black);
    QRect plot(0, 0, w, h);
    // Band labels need a height above 42 and a width of at least 60, and take the bottom 13 px.
    const bool labels = h > 42 && w >= 60;
    if (labels)
        plot.setBottom(h - 13);
    painter.setFont(smallFont());
    if (w >= 60) {
        plot.setLeft(21);
        for (int db = 0; db >= -100; db -= 20) {
            const int y = plot.top() + (-db) * (plot.height() - 1) / 100;
            painter.setPen(QColor(128, 128, 128));
            painter.drawLine(plot.left(), y, plot.right(), y);
            painter.drawText(
                QRect(0, std::clamp(y - 5, 0, h - 10), 19, 10), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
        }
        painter.setPen(Qt::white);
        painter.drawLine(20, 0, 20, plot.bottom());
    }
    // At width 300 the plot is 279 wide, so each band gets 27 px and a bar 25 px wide.
    const int slot = std::max(plot.width() / bandCount, 1);
    for (int i = 0; i < bandCount; ++i) {
        const int x = plot.left() + i * plot.width() / bandCount;
        // With a plot 108 high, -40 dB puts the bar's top 42 px below the plot top.
        const int top = plot.top() + static_cast<int>((-bands_[i]) * (plot.height() - 1) / 100.0);
        painter.fillRect(QRect(x + 1, top, std::max(slot - 2, 1), plot.bottom() - top + 1), QColor(192, 192, 208));
        const int peak = plot.top() + static_cast<int>((-peaks_[i]) * (plot.height() - 1) / 100.0);
        painter.setPen(Qt::red);
        painter.drawLine(x + 1, peak, x + std::max(slot - 2, 1), peak);
        // A peak's number is written only when it has 10 px above the mark and the slot is at
        // least 16 wide.
        if (peak > plot.top() + 10 && slot >= 16) {
            painter.setPen(Qt::white);
            painter.drawText(QRect(x, peak - 10, slot, 9), Qt::AlignCenter,
                QString::number(static_cast<int>(std::lround(peaks_[i]))));
        }
        if (labels) {
            painter.setPen(Qt::white);
            painter.drawText(QRect(x, plot.bottom() + 2, slot, 11), Qt::AlignCenter,
                QString::fromStdString(bandLabel(i, state.rate)));
        }
    }
    return true;
}

Obase::Page* SpectrumVisual::CreatePage()
{
    return rangePage(*this, "visual_spectrum");
}

Obase::Page* SpectrogramVisual::CreatePage()
{
    return rangePage(*this, "visual_spectrogram");
}

Obase::Page* Bar3DVisual::CreatePage()
{
    return colourScalePage(*this);
}

void Bar3DVisual::setScheme(int scheme)
{
    // Only the flag is set here; the visual thread picks the scheme up at its next paint.
    scheme_ = std::clamp(scheme, 0, colourSchemeCount - 1);
    schemeChanged_ = true;
}

bool Bar3DVisual::WriteConfig(Obase::ConfigWrite& stream)
{
    writeColourScheme(stream, scheme());
    return true;
}

bool Bar3DVisual::ReadConfig(Obase::ConfigRead& stream)
{
    int32_t scheme = this->scheme();
    // readColourScheme starts from the current scheme; on failure false is returned and the scheme
    // stays.
    if (!readColourScheme(stream, scheme))
        return false;
    setScheme(scheme);
    return true;
}

bool Bar3DVisual::paint(Ovp::RenderContext& context, QPainter& painter)
{
    // exchange clears the flag as it reads it, so one change forces exactly one full redraw;
    // scale_ is touched only here on the visual thread.
    if (schemeChanged_.exchange(false))
        changed = 1;
    scale_.setScheme(scheme_.load());
    const bool fresh = changed != 0;
    changed = 0;
    if (!moveBands(context) && !fresh)
        return false;
    const int w = state.width, h = state.height;
    painter.fillRect(0, 0, w, h, Qt::black);
    // At 300 x 120: depth 10, slot 29, usable height 108 and blocks 23 px wide.
    const int depth = std::max(std::min(w / (bandCount * 3), h / 6), 2);
    const int slot = std::max((w - depth) / bandCount, 1);
    const int floorY = h - 1;
    const int usable = std::max(h - depth - 2, 1);
    for (int i = 0; i < bandCount; ++i) {
        // Level runs 0 to 1 above the floor: -40 dB gives 0.6, so a 64 px stack at usable 108.
        const double level = (bands_[i] - floorDecibels) / -floorDecibels;
        const int height = static_cast<int>(level * usable);
        const int x = i * slot;
        const int blockWidth = std::max(slot - depth / 2 - 1, 1);
        // Stacked blocks: each step up takes the scheme's colour of its level.
        const int steps = std::max(height / 4, height > 0 ? 1 : 0);
        for (int s = 0; s < steps; ++s) {
            const int y0 = floorY - (s + 1) * height / steps;
            const int y1 = floorY - s * height / steps;
            // Colours follow the block's place against the full height, not the band's level, so
            // with usable 108 block 16 gets 16 / 27 = 0.59 in every band.
            const QColor colour = scale_.colour(static_cast<double>(s + 1) / std::max(usable / 4, 1));
            painter.fillRect(QRect(x, y0, blockWidth, y1 - y0), colour);
            // The side, darker.
            QPolygon side;
            // The side is a parallelogram shifted up and right by half the depth.
            side << QPoint(x + blockWidth, y0) << QPoint(x + blockWidth + depth / 2, y0 - depth / 2)
                 << QPoint(x + blockWidth + depth / 2, y1 - depth / 2) << QPoint(x + blockWidth, y1);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour.darker(170));
            painter.drawPolygon(side);
        }
        if (height > 0) {
            const int top = floorY - height;
            // The lid takes the colour of the band's own level, lighter.
            const QColor colour = scale_.colour(level).lighter(130);
            QPolygon lid;
            lid << QPoint(x, top) << QPoint(x + depth / 2, top - depth / 2)
                << QPoint(x + blockWidth + depth / 2, top - depth / 2) << QPoint(x + blockWidth, top);
            painter.setBrush(colour);
            painter.drawPolygon(lid);
        }
    }
    // The brush is reset so that later drawing on this painter is not filled.
    painter.setBrush(Qt::NoBrush);
    return true;
}
