/*
 * Extends the shape page with the noise print's source, the analysis frame size and overlap, the
 * scale on the print and the time it is taken at, and draws the sound's spectrum at that time on
 * the shape box. Any control change runs settingsChange, which pushes a whole Settings through
 * held and apply and then rereads the spectrum; shape edits also push unless showing_ is set.
 * showSettings fills the shape first, then the controls inside a Showing scope, and refreshes the
 * spectrum. applyPage pushes once more and warns when the print cannot be taken.
 */
#include "effects/pages/noise_page.h"

#include "controls/messages.h"
#include "controls/shape_box.h"
#include "controls/value_frames.h"
#include "effects/noise_reduction.h"
#include "effects/pages/time_pages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

NoiseReductionPage::NoiseReductionPage(NoiseReductionEffect& effect, QWidget* parent)
    : ShapePage(effect, parent)
    , noise_(effect)
{
    shapeBox->setXAxis(Axis::Log);
    shapeBox->setMinimumSize(480, 200);
    // The shape box's onDrawBack hook paints the stored spectrum.
    shapeBox->onDrawBack = [this](QPainter& painter, const QRect& area) { drawSpectrum(painter, area); };
    auto* grid = static_cast<QGridLayout*>(layout());

    auto* sources = new QGroupBox(QStringLiteral("Шум"), this);
    printSource = new QButtonGroup(this);
    auto* row = new QHBoxLayout(sources);
    const std::pair<const char*, const char*> buttons[] = { { "Форма", "Shape" }, { "Текущий спектр", "Current" },
        { "Среднее", "Average" }, { "Буфер обмена", "Clipboard" } };
    int id = 0;
    // Ids are 0 to 3 in this order, matching the effect's print source numbers.
    for (auto [caption, name] : buttons) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), sources);
        button->setObjectName(QString::fromLatin1(name));
        printSource->addButton(button, id++);
        row->addWidget(button);
    }
    row->addStretch(1);
    grid->addWidget(sources, 2, 0, 1, 8);

    auto* analysis = new QHBoxLayout;
    fftSize = frameSizeBox(this, "FFTSize");
    overlap = overlapBox(this, "Overlap");
    analysis->addWidget(new QLabel(QStringLiteral("Размер БПФ:"), this));
    analysis->addWidget(fftSize);
    analysis->addWidget(new QLabel(QStringLiteral("Перекрытие:"), this));
    analysis->addWidget(overlap);
    analysis->addStretch(1);
    grid->addLayout(analysis, 3, 0, 1, 8);

    scale = new NumberFrame(this);
    scale->setObjectName(QStringLiteral("Scale"));
    scale->setCaption(QStringLiteral("Подавление (%):"));
    // The scale is held as a fraction, so its limits are shown in percent.
    scale->setLimits(NoiseReductionEffect::smallestScale * 100, NoiseReductionEffect::largestScale * 100);
    scale->setDecimal(0);
    scale->setLine(10);
    scale->setPage(10);
    scale->setPromptWidth(130);
    scale->setValueWidth(70);
    grid->addWidget(scale, 4, 0, 1, 8);

    time = new NumberFrame(this);
    time->setObjectName(QStringLiteral("Time"));
    time->setCaption(QStringLiteral("Время (с):"));
    const double start = effect.startTime();
    // The upper limit is kept at least the start when the end lies before it.
    time->setLimits(start, std::max(start, effect.endTime()));
    time->setDecimal(3);
    time->setPromptWidth(130);
    time->setValueWidth(70);
    time->setValue(start);
    grid->addWidget(time, 5, 0, 1, 8);
    setMinimumSize(560, 420);
    resize(600, 460);

    connect(printSource, &QButtonGroup::idClicked, this, [this] { settingsChange(); });
    for (QComboBox* box : { fftSize, overlap })
        connect(box, &QComboBox::activated, this, [this] { settingsChange(); });
    connect(scale, &NumberFrame::changed, this, [this] { settingsChange(); });
    connect(time, &NumberFrame::changed, this, [this] { settingsChange(); });
}

void NoiseReductionPage::showSettings()
{
    ShapePage::showSettings();
    Showing showing(*this);
    const NoiseReductionEffect::Settings s = noise_.settings();
    // The clipboard serves only at the sound's own rate.
    const bool clipboard = noise_.hasClipboard() && noise_.clipboardRate() == noise_.sampleRate;
    printSource->button(NoiseReductionEffect::Clipboard)->setEnabled(clipboard);
    // A Clipboard source that cannot serve now falls back to Current (1).
    const int source = s.printSource == NoiseReductionEffect::Clipboard && !clipboard ? 1 : s.printSource;
    printSource->button(source)->setChecked(true);
    selectData(fftSize, s.fftBits);
    // Frames per frame length as the overlap in percent: 4 is 75 %.
    selectData(overlap, 100 - 100 / std::max(s.overlap, 1));
    scale->setValue(s.scale * 100);
    // Page step is one analysis frame in seconds: 2^11 at 44100 Hz is about 0.046 s, with a tenth
    // of it as the line step.
    const double page = std::ldexp(1.0, s.fftBits) / std::max(noise_.sampleRate, 1);
    time->setPage(page);
    time->setLine(page / 10);
    showSpectrum();
}

void NoiseReductionPage::showSpectrum()
{
    std::vector<float> left, right;
    // When the read fails the previous spectrum stays and is drawn again.
    if (noise_.spectrum(time->value(), left, right)) {
        left_ = std::move(left);
        right_ = std::move(right);
    }
    shapeBox->update();
}

void NoiseReductionPage::drawSpectrum(QPainter& painter, const QRect&)
{
    const int bins = static_cast<int>(left_.size());
    if (bins == 0)
        return;
    // The bins span zero to half the rate: 1024 bins at 44100 Hz are about 21.5 Hz apart; bin 0 is
    // skipped below.
    const double binHz = noise_.sampleRate / (2.0 * bins);
    auto draw = [&](const std::vector<float>& db, const QColor& colour, int width) {
        QPainterPath path;
        bool started = false;
        for (int i = 1; i < static_cast<int>(db.size()); ++i) {
            const double hz = i * binHz;
            if (hz < NoiseReductionEffect::lowestHz || hz > NoiseReductionEffect::highestHz)
                continue;
            // Decibels are clamped to the quietest level and 0 so the curve stays within the box.
            const QPoint at = shapeBox->toPoint(hz, std::clamp<double>(db[i], NoiseReductionEffect::quietestDb, 0));
            if (started)
                path.lineTo(at);
            else
                path.moveTo(at);
            started = true;
        }
        painter.setPen(QPen(colour, width));
        painter.drawPath(path);
    };
    // An empty right channel means mono; in stereo the left curve is drawn wider under the red
    // right one.
    const bool stereo = !right_.empty();
    draw(left_, QColor(Qt::green), stereo ? 2 : 1);
    if (stereo)
        draw(right_, QColor(Qt::red), 1);
}

void NoiseReductionPage::pushShape()
{
    // The base class runs first; the print is pushed only outside showing.
    ShapePage::pushShape();
    if (!showing_)
        push();
}

bool NoiseReductionPage::push()
{
    NoiseReductionEffect::Settings s;
    s.printSource = std::max(0, printSource->checkedId());
    s.fftBits = fftSize->currentData().toInt();
    // Inverse of showSettings: 75 % gives 100 / 25 = 4, 50 % gives 2.
    s.overlap = 100 / (100 - overlap->currentData().toInt());
    // The fraction of a percent is dropped: 37.8 becomes 0.37.
    s.scale = std::trunc(scale->value()) * 0.01;
    // Settings the effect does not hold are refused without applying them.
    if (!NoiseReductionEffect::held(s))
        return false;
    return noise_.apply(s, time->value());
}

void NoiseReductionPage::settingsChange()
{
    if (showing_)
        return;
    push();
    showSpectrum();
}

bool NoiseReductionPage::applyPage()
{
    // The same push as every change, so its result decides whether the page is accepted.
    if (push())
        return true;
    messageBoxesFor(this).warning(this, QStringLiteral("The noise print could not be taken."));
    return false;
}
