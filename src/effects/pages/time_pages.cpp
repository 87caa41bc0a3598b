/*
 * Builds the pitch and time-warp pages from shared helpers: titled radio rows, captioned number
 * frames, labelled rows, and combo boxes for FFT size and overlap. Each page's showSettings copies
 * the effect's settings into the controls under a Showing guard, then calls enableFields. A change
 * in any control calls settingsChange. settingsChange first updates which fields are enabled,
 * then, unless the page is loading, builds a complete Settings. The Settings goes to the effect
 * only if the effect's held accepts it. On the pitch page, switching units carries the factor over
 * to the other form. On the time-warp page, a target length is measured against the selection
 * length read when the page is built.
 */
#include "effects/pages/time_pages.h"

#include "controls/messages.h"
#include "controls/value_fields.h"
#include "controls/value_frames.h"
#include "effects/pitch.h"
#include "effects/time_warp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The prompt width of 170 matches the minimum label width used by labelled, so frame prompts and
// labelled rows line up.
NumberFrame* numberFrame(QWidget* parent, const char* name, const char* caption, double low, double high, int decimals)
{
    auto* frame = new NumberFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setCaption(QString::fromUtf8(caption));
    frame->setLimits(low, high);
    frame->setDecimal(decimals);
    frame->setPromptWidth(170);
    frame->setValueWidth(80);
    return frame;
}

// Radio buttons in a row inside a titled box; button i has id i.
QButtonGroup* radioRow(QWidget* parent, QBoxLayout* into, const char* title,
    std::initializer_list<std::pair<const char*, const char*>> buttons)
{
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    // Ids follow the order of the buttons, which is what the header comments rely on (0 percent, 1
    // semitones, and so on).
    auto* group = new QButtonGroup(parent);
    auto* row = new QHBoxLayout(box);
    int id = 0;
    for (auto [caption, name] : buttons) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), box);
        button->setObjectName(QString::fromLatin1(name));
        group->addButton(button, id++);
        row->addWidget(button);
    }
    row->addStretch(1);
    // The first button starts checked, so checkedId is a valid id even before showSettings runs.
    group->button(0)->setChecked(true);
    into->addWidget(box);
    return group;
}

QHBoxLayout* labelled(QWidget* parent, QBoxLayout* into, const char* caption, QWidget* field)
{
    // The row is created without a parent; addLayout gives it to the enclosing layout.
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setMinimumWidth(170);
    row->addWidget(label);
    row->addWidget(field);
    row->addStretch(1);
    into->addLayout(row);
    return row;
}

} // namespace

QComboBox* frameSizeBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Bits 8 to 14 give the texts 256 to 16384, and each item's data is the bit count: the item
    // "1024" carries 10.
    for (int bits = 8; bits <= 14; ++bits)
        box->addItem(QString::number(1 << bits), bits);
    return box;
}

QComboBox* overlapBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (int percent : { 75, 88, 90, 95 })
        box->addItem(QStringLiteral("%1 %").arg(percent), percent);
    return box;
}

void selectData(QComboBox* box, int value)
{
    // Scans every item and keeps the last one whose data does not exceed value. Because the items
    // ascend, this is the largest one not above value: an overlap of 92 selects 90. A value below
    // every item (70) leaves index 0 selected (75 %).
    int chosen = 0;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() <= value)
            chosen = i;
    box->setCurrentIndex(chosen);
}

PitchPage::PitchPage(PitchEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , pitch_(effect)
{
    auto* layout = new QVBoxLayout(this);
    unit = radioRow(this, layout, "Изменение тона", { { "В процентах", "Percent" }, { "В полутонах", "Semitones" } });
    // The percent limits are the effect's factor limits times 100.
    scale = numberFrame(
        this, "Scale", "Масштаб (%):", PitchEffect::lowestFactor * 100, PitchEffect::highestFactor * 100, 2);
    layout->addWidget(scale);
    semitones = new NumberEdit(this);
    semitones->setObjectName(QStringLiteral("Semitones"));
    semitones->label = QStringLiteral("Полутона");
    semitones->minimum = -12;
    semitones->maximum = 12;
    semitones->setFixedWidth(60);
    cents = new NumberEdit(this);
    cents->setObjectName(QStringLiteral("Cents"));
    cents->label = QStringLiteral("Центы");
    cents->minimum = -99;
    cents->maximum = 99;
    cents->setFixedWidth(60);
    QHBoxLayout* row = labelled(this, layout, "Полутона и центы:", semitones);
    // Index 2 puts the cents field after the label and the semitone field, before the row's
    // stretch.
    row->insertWidget(2, cents);
    preserveLength = new QCheckBox(QStringLiteral("Сохранить оригинальную продолжительность"), this);
    preserveLength->setObjectName(QStringLiteral("PreserveLength"));
    layout->addWidget(preserveLength);
    fftSize = frameSizeBox(this, "FFTSize");
    labelled(this, layout, "Размер БПФ:", fftSize);
    overlap = overlapBox(this, "Overlap");
    labelled(this, layout, "Перекрытие:", overlap);
    layout->addStretch(1);
    setMinimumSize(520, sizeHint().height());

    // idClicked comes only from clicks, so checking a button in showSettings does not switch
    // units.
    connect(unit, &QButtonGroup::idClicked, this, [this] { unitChange(); });
    connect(scale, &NumberFrame::changed, this, [this] { settingsChange(); });
    for (NumberEdit* edit : { semitones, cents })
        connect(edit, &NumberEdit::valueChanged, this, [this] { settingsChange(); });
    connect(preserveLength, &QCheckBox::toggled, this, [this] { settingsChange(); });
    for (QComboBox* box : { fftSize, overlap })
        connect(box, &QComboBox::activated, this, [this] { settingsChange(); });
}

void PitchPage::showSettings()
{
    Showing showing(*this);
    const PitchEffect::Settings s = pitch_.settings();
    unit->button(s.bySemitone ? 1 : 0)->setChecked(true);
    // Both forms of the factor are filled from the same stored factor, so switching units later
    // shows the same pitch change.
    scale->setValue(s.factor * 100);
    int whole = 0, fraction = 0;
    PitchEffect::semitonesOf(s.factor, whole, fraction);
    semitones->setValue(whole);
    cents->setValue(fraction);
    preserveLength->setChecked(s.preserveLength != 0);
    selectData(fftSize, s.fftBits);
    selectData(overlap, s.overlapPercent);
    // Runs after every control is loaded, so the enabled fields match the loaded unit and the
    // preserve-length box.
    enableFields();
}

void PitchPage::enableFields()
{
    const bool bySemitone = unit->checkedId() == 1;
    scale->setEnabled(!bySemitone);
    semitones->setEnabled(bySemitone);
    cents->setEnabled(bySemitone);
    // FFT size and overlap are only used when the length is kept, so they are enabled only then.
    fftSize->setEnabled(preserveLength->isChecked());
    overlap->setEnabled(preserveLength->isChecked());
}

double PitchPage::factor() const
{
    if (unit->checkedId() == 1)
        return PitchEffect::factorOf(
            static_cast<int>(semitones->limitedValue()), static_cast<int>(cents->limitedValue()));
    // In percent mode the scale is divided by 100: 150 % gives a factor of 1.5.
    return scale->value() * 0.01;
}

// The other unit shows the same factor.
void PitchPage::unitChange()
{
    // By the time of the click, checkedId already holds the new unit. The factor is therefore read
    // from the unit just left: switching to semitones reads the percent scale, and switching to
    // percent converts the semitones and cents.
    const double shown = unit->checkedId() == 1
        ? scale->value() * 0.01
        : PitchEffect::factorOf(static_cast<int>(semitones->limitedValue()), static_cast<int>(cents->limitedValue()));
    {
        // The guard lives only in this inner block. It must end before settingsChange, which
        // returns early while showing_ is set.
        Showing showing(*this);
        int whole = 0, fraction = 0;
        PitchEffect::semitonesOf(shown, whole, fraction);
        semitones->setValue(whole);
        cents->setValue(fraction);
        scale->setValue(shown * 100);
    }
    settingsChange();
}

void PitchPage::settingsChange()
{
    enableFields();
    if (showing_)
        return;
    PitchEffect::Settings s;
    s.factor = factor();
    s.fftBits = fftSize->currentData().toInt();
    s.overlapPercent = overlap->currentData().toInt();
    s.preserveLength = preserveLength->isChecked() ? 1 : 0;
    s.bySemitone = unit->checkedId() == 1 ? 1 : 0;
    // A Settings that held rejects is not passed on, so the effect keeps its previous settings
    // while the fields still show the rejected values.
    if (PitchEffect::held(s))
        pitch_.setSettings(s);
}

TimeWarpPage::TimeWarpPage(TimeWarpEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , warp_(effect)
    , selection_(effect.selectionLength())
{
    auto* layout = new QVBoxLayout(this);
    algorithm = radioRow(this, layout, "Алгоритм",
        { { "Частота дискретизации", "Rate" }, { "Подобие", "Similarity" }, { "БПФ", "FFT" } });
    by = radioRow(this, layout, "Изменение", { { "По скорости", "BySpeed" }, { "По длине", "ByLength" } });
    speed
        = numberFrame(this, "Speed", "Скорость (%):", TimeWarpEffect::slowest * 100, TimeWarpEffect::fastest * 100, 2);
    layout->addWidget(speed);
    // With no selection, 1 second is used instead, so the length frame still gets a non-empty
    // range. A 4 s selection gives 4 × slowest to 4 × fastest.
    const double length = selection_ > 0 ? selection_ : 1.0;
    time = numberFrame(
        this, "Time", "Длина (с):", length * TimeWarpEffect::slowest, length * TimeWarpEffect::fastest, 3);
    time->setValue(length);
    layout->addWidget(time);
    window = numberFrame(this, "WindowSize", "Окно (мс):", TimeWarpEffect::smallestWindow * 1000,
        TimeWarpEffect::largestWindow * 1000, 2);
    layout->addWidget(window);
    search = numberFrame(this, "SearchRange", "Поиск (мс):", TimeWarpEffect::smallestSearch * 1000,
        TimeWarpEffect::largestSearch * 1000, 2);
    layout->addWidget(search);
    fftSize = frameSizeBox(this, "FFTSize");
    labelled(this, layout, "Размер БПФ:", fftSize);
    overlap = overlapBox(this, "Overlap");
    labelled(this, layout, "Перекрытие:", overlap);
    synthesis = new QCheckBox(QStringLiteral("Генератор синтеза"), this);
    synthesis->setObjectName(QStringLiteral("Synthesis"));
    layout->addWidget(synthesis);
    layout->addStretch(1);
    setMinimumSize(560, sizeHint().height());

    for (QButtonGroup* group : { algorithm, by })
        connect(group, &QButtonGroup::idClicked, this, [this] { settingsChange(); });
    for (NumberFrame* frame : { speed, time, window, search })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
    for (QComboBox* box : { fftSize, overlap })
        connect(box, &QComboBox::activated, this, [this] { settingsChange(); });
    connect(synthesis, &QCheckBox::toggled, this, [this] { settingsChange(); });
}

void TimeWarpPage::showSettings()
{
    Showing showing(*this);
    const TimeWarpEffect::Settings s = warp_.settings();
    // The stored algorithm is clamped to 0..2, so an out-of-range value still checks an existing
    // button.
    algorithm->button(std::clamp<int>(s.algorithm, 0, 2))->setChecked(true);
    // Length mode is shown only when there is a selection; otherwise a stored length is shown as
    // the speed it implies.
    const bool byLength = !s.bySpeed && selection_ > 0;
    by->button(byLength ? 1 : 0)->setChecked(true);
    // The speed field is always filled, either with the stored speed or with the speed speedOf
    // derives from the stored length, and then converted to percent.
    speed->setValue((s.bySpeed ? s.value : TimeWarpEffect::speedOf(s, selection_)) * 100);
    // Outside length mode the time field keeps the value set when the page was built.
    if (byLength)
        time->setValue(s.value);
    window->setValue(s.windowSize * 1000);
    search->setValue(s.searchRange * 1000);
    selectData(fftSize, s.fftBits);
    selectData(overlap, s.overlapPercent);
    synthesis->setChecked(s.synthesis != 0);
    enableFields();
}

void TimeWarpPage::enableFields()
{
    // A length needs a selection to be measured against.
    by->button(1)->setEnabled(selection_ > 0);
    const bool byLength = by->checkedId() == 1;
    speed->setEnabled(!byLength);
    time->setEnabled(byLength);
    const int chosen = algorithm->checkedId();
    // Window and search apply only to the similarity algorithm, and FFT size, overlap and
    // synthesis only to the vocoder. The rate algorithm enables none of them.
    window->setEnabled(chosen == TimeWarpEffect::Similarity);
    search->setEnabled(chosen == TimeWarpEffect::Similarity);
    fftSize->setEnabled(chosen == TimeWarpEffect::Vocoder);
    overlap->setEnabled(chosen == TimeWarpEffect::Vocoder);
    synthesis->setEnabled(chosen == TimeWarpEffect::Vocoder);
}

void TimeWarpPage::settingsChange()
{
    enableFields();
    if (showing_)
        return;
    TimeWarpEffect::Settings s;
    s.algorithm = algorithm->checkedId();
    // Button 0 (speed) sets bySpeed to 1, and button 1 (length) sets it to 0.
    s.bySpeed = by->checkedId() == 1 ? 0 : 1;
    // value is either a speed factor (percent / 100) or a target length in seconds.
    s.value = s.bySpeed ? speed->value() * 0.01 : time->value();
    // The frames show milliseconds and the settings hold seconds, so 20 ms becomes 0.02.
    s.windowSize = window->value() * 0.001;
    s.searchRange = search->value() * 0.001;
    s.fftBits = fftSize->currentData().toInt();
    s.overlapPercent = overlap->currentData().toInt();
    s.synthesis = synthesis->isChecked() ? 1 : 0;
    if (TimeWarpEffect::held(s))
        warp_.setSettings(s);
}

bool TimeWarpPage::applyPage()
{
    // Only a search range greater than the window is refused; an equal one passes. Returning false
    // stops the apply.
    if (algorithm->checkedId() == TimeWarpEffect::Similarity && search->value() > window->value()) {
        messageBoxesFor(this).warning(
            this, QStringLiteral("Search range value must be less than window size for Similarity algorithm."));
        return false;
    }
    return true;
}
