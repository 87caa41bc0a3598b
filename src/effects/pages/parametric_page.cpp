/*
 * Edits a parametric equaliser's bands on a graph and in number fields. The page keeps its own
 * copy of the bands and the index of the current one. showSettings reads that copy from the
 * effect, and showBand writes it to the graph and the fields. Each edit from the fields, the graph
 * or the buttons changes the copy, redraws it, and then pushBands hands the whole list back to the
 * effect. The band, gain, centre and width handlers return while showing_ is set, so showBand's
 * own setValue calls do not feed back into the copy. The time field only picks where the spectrum
 * behind the curve is read.
 */
#include "effects/pages/parametric_page.h"

#include "controls/value_fields.h"
#include "effects/filter_ranges.h"
#include "effects/pages/parametric_box.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

ParametricPage::ParametricPage(ParametricEQEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , equalizer_(effect)
{
    parametricBox = new ParametricBox(this);
    parametricBox->setObjectName(QStringLiteral("ParametricBox"));
    // The graph's top frequency is the lower of centreHighestHz and half the sample rate, but
    // never below 40 Hz. At 44100 Hz that is min(centreHighestHz, 22050).
    parametricBox->setFrequencyRange(FilterRange::centreLowestHz,
        std::min(FilterRange::centreHighestHz, std::max(40.0, static_cast<double>(effect.sampleRate / 2))));
    // The graph asks the effect for its response, so the curve follows the bands last pushed to
    // the effect, not the page's copy.
    parametricBox->setResponse([this](double hz) { return equalizer_.responseDb(hz); });

    // Builds one named number field with its caption, decimals and limits. The band field's limits
    // of 1 to 1 are replaced in showBand once the band count is known.
    auto field = [this](const char* name, const char* caption, int decimals, double low, double high) {
        auto* edit = new NumberEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->label = QString::fromUtf8(caption);
        edit->decimal = decimals;
        edit->minimum = low;
        edit->maximum = high;
        edit->setFixedWidth(72);
        return edit;
    };
    band = field("Band", "Полоса", 0, 1, 1);
    gain = field("Gain", "Усиление", 2, FilterRange::parametricLowestDb, FilterRange::parametricHighestDb);
    center = field("Center", "Центр", 1, FilterRange::centreLowestHz, FilterRange::centreHighestHz);
    width = field("Width", "Ширина", 1, FilterRange::widthLowestHz, FilterRange::widthHighestHz);
    // The time field runs from 0 to the selection's length. A selection whose end is before its
    // start gives a length of 0.
    const double length = std::max(0.0, effect.endTime() - effect.startTime());
    time = field("Time", "Время", 3, 0, length);
    addBand = new QPushButton(QStringLiteral("Добавить"), this);
    addBand->setObjectName(QStringLiteral("AddBand"));
    removeBand = new QPushButton(QStringLiteral("Удалить"), this);
    removeBand->setObjectName(QStringLiteral("RemoveBand"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(parametricBox, 0, 0, 1, 10);
    int column = 0;
    // Labels and fields alternate across row 1, so the four pairs fill columns 0 to 7.
    const std::pair<const char*, NumberEdit*> row[]
        = { { "Полоса:", band }, { "Усиление (Дб):", gain }, { "Центр (Гц):", center }, { "Ширина (Гц):", width } };
    for (auto [caption, edit] : row) {
        layout->addWidget(new QLabel(QString::fromUtf8(caption), this), 1, column++);
        layout->addWidget(edit, 1, column++);
    }
    layout->addWidget(addBand, 2, 0, 1, 2);
    layout->addWidget(removeBand, 2, 2, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Время (с):"), this), 2, 4);
    layout->addWidget(time, 2, 5);
    layout->setRowStretch(0, 1);
    setMinimumSize(520, 300);
    resize(600, 360);

    connect(band, &NumberEdit::valueChanged, this, [this] { bandChange(); });
    for (NumberEdit* edit : { gain, center, width })
        connect(edit, &NumberEdit::valueChanged, this, [this] { valuesChange(); });
    connect(time, &NumberEdit::valueChanged, this, [this] { showSpectrum(); });
    // Choosing a point on the graph makes it the current band and refreshes the fields.
    connect(parametricBox, &ParametricBox::currentChanged, this, [this](int index) {
        current_ = index;
        showBand();
    });
    connect(parametricBox, &ParametricBox::pointMoved, this, [this](int index) { boxPointMoved(index); });
    connect(addBand, &QPushButton::clicked, this, [this] { addBandClick(); });
    connect(removeBand, &QPushButton::clicked, this, [this] { removeBandClick(); });
}

void ParametricPage::showSettings()
{
    bands_ = equalizer_.bands();
    // Keeps the current index inside the new list. With no bands it becomes 0, and showBand then
    // treats the list as empty.
    current_ = std::clamp(current_, 0, std::max(0, static_cast<int>(bands_.size()) - 1));
    showBand();
    showSpectrum();
}

void ParametricPage::showBand()
{
    Showing showing(*this);
    std::vector<ParametricBox::Point> points;
    for (const auto& b : bands_)
        points.push_back({ b.centre, b.gain });
    parametricBox->setPoints(points);
    const bool any = !bands_.empty();
    // With no bands the graph is given -1 as its current point, and the band field shows 0 with
    // limits 0 to 0.
    parametricBox->setCurrent(any ? current_ : -1);
    // With bands, the band field is 1-based: it runs from 1 to the band count and shows current_ +
    // 1.
    band->minimum = any ? 1 : 0;
    band->maximum = static_cast<double>(bands_.size());
    band->setValue(any ? current_ + 1 : 0);
    for (NumberEdit* edit : { band, gain, center, width })
        edit->setEnabled(any);
    if (any) {
        gain->setValue(bands_[current_].gain);
        center->setValue(bands_[current_].centre);
        width->setValue(bands_[current_].width);
    }
    removeBand->setEnabled(any);
    // Add is offered only while fewer than mostBands bands exist; addBandClick checks the same
    // limit.
    addBand->setEnabled(bands_.size() < static_cast<size_t>(FilterRange::mostBands));
}

void ParametricPage::pushBands()
{
    // The effect receives the whole list each time. update then redraws the graph, whose response
    // curve is read from the effect.
    equalizer_.setBands(bands_);
    parametricBox->update();
    showSpectrum();
}

void ParametricPage::showSpectrum()
{
    std::vector<float> left, right;
    // The spectrum is read at the selection's start plus the time field's value. When the effect
    // returns false, no new spectrum is handed to the graph.
    if (equalizer_.spectrum(equalizer_.startTime() + time->limitedValue(), left, right))
        parametricBox->setSpectrum(std::move(left), std::move(right), equalizer_.sampleRate);
}

void ParametricPage::bandChange()
{
    if (showing_ || bands_.empty())
        return;
    // The field is 1-based, so a field value of 3 selects bands_[2].
    current_ = static_cast<int>(band->limitedValue()) - 1;
    showBand();
}

void ParametricPage::valuesChange()
{
    if (showing_ || bands_.empty())
        return;
    // The current band gets all three fields' values at once, each held to its field's limits.
    bands_[current_] = { gain->limitedValue(), center->limitedValue(), width->limitedValue() };
    showBand();
    pushBands();
}

void ParametricPage::boxPointMoved(int index)
{
    // An index outside the page's list changes nothing.
    if (index < 0 || index >= static_cast<int>(bands_.size()))
        return;
    const ParametricBox::Point point = parametricBox->points()[index];
    current_ = index;
    // A dragged point is clamped into the effect's ranges, and its width is kept. For example, a
    // gain dragged above parametricHighestDb is stored as parametricHighestDb, and showBand then
    // sets the graph's points from the clamped values.
    bands_[index].centre = std::clamp(point.centre, FilterRange::centreLowestHz, FilterRange::centreHighestHz);
    bands_[index].gain = std::clamp(point.gain, FilterRange::parametricLowestDb, FilterRange::parametricHighestDb);
    showBand();
    pushBands();
}

void ParametricPage::addBandClick()
{
    if (bands_.size() >= static_cast<size_t>(FilterRange::mostBands))
        return;
    // A new band starts from Band's default values and becomes the current one.
    bands_.push_back({});
    current_ = static_cast<int>(bands_.size()) - 1;
    showBand();
    pushBands();
}

void ParametricPage::removeBandClick()
{
    if (bands_.empty())
        return;
    bands_.erase(bands_.begin() + current_);
    // Removing the last of three bands (current_ 2) leaves current_ at 1. Removing the only band
    // leaves current_ at 0 with an empty list.
    current_ = std::max(0, std::min(current_, static_cast<int>(bands_.size()) - 1));
    showBand();
    pushBands();
}
