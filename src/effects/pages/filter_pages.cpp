/*
 * Settings pages for three filter effects: a multi-band equalizer, a low/high-pass filter and a
 * band-pass/band-stop filter. Each page's showSettings reads the effect's Settings into the
 * widgets. Each widget change calls a handler that builds a fresh Settings from every widget and
 * hands it to the effect with setSettings. The handlers return early while showing_ is set, so
 * filling the widgets does not write half-filled settings back. Frequency boxes run from
 * FilterRange::lowestHz up to half the effect's sample rate, and BandPage's applyPage refuses
 * ranges narrower than 20 Hz.
 */
#include "effects/pages/filter_pages.h"

#include "controls/messages.h"
#include "controls/value_frames.h"
#include "effects/band_filter.h"
#include "effects/equalizer.h"
#include "effects/filter_ranges.h"
#include "effects/pass_filter.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Decibels to linear gain, 10^(db/20): 6 dB gives about 1.995, 0 dB gives 1.
double toGain(double db)
{
    return std::pow(10.0, db * 0.05);
}

double toDb(double gain)
{
    // Inverse of toGain: a gain of 2 gives about 6.02 dB; a gain of 0 gives minus infinity from
    // log10.
    return 20 * std::log10(gain);
}

ChoiceBox choiceBox(QWidget* parent, const char* name, const char* title, const char* first, const char* firstName,
    const char* second, const char* secondName)
{
    // Builds a titled box of two radio buttons with group ids 0 and 1 in the order given, and
    // checks the first, so a new box always has a checked id.
    ChoiceBox choice;
    choice.box = new QGroupBox(QString::fromUtf8(title), parent);
    choice.box->setObjectName(QString::fromLatin1(name));
    choice.group = new QButtonGroup(parent);
    auto* row = new QHBoxLayout(choice.box);
    const std::pair<const char*, const char*> buttons[] = { { first, firstName }, { second, secondName } };
    for (int index = 0; index < 2; ++index) {
        auto* button = new QRadioButton(QString::fromUtf8(buttons[index].first), choice.box);
        button->setObjectName(QString::fromLatin1(buttons[index].second));
        choice.group->addButton(button, index);
        row->addWidget(button);
    }
    choice.group->button(0)->setChecked(true);
    return choice;
}

NumberFrame* numberFrame(
    QWidget* parent, const char* name, const char* caption, double low, double high, double value, int decimals)
{
    auto* frame = new NumberFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setCaption(QString::fromUtf8(caption));
    frame->setLimits(low, high);
    frame->setDecimal(decimals);
    frame->setPromptWidth(150);
    frame->setValueWidth(80);
    frame->setValue(value);
    return frame;
}

// Half the rate the effect runs at: the top of the frequency boxes.
double topFrequency(const Ofx::Transform& effect)
{
    // For a 44100 Hz effect this gives 22050; a low or zero rate gives lowestHz + 20 instead, so
    // each frequency box spans at least 20 Hz.
    return std::max(FilterRange::lowestHz + 20, static_cast<double>(effect.sampleRate / 2));
}

} // namespace

EqualizerPage::EqualizerPage(EqualizerEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , equalizer_(effect)
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // captions is indexed by band, so it must hold at least bandCount entries.
    const char* captions[] = { "60", "150", "400", "1000", "2400", "6000", "15 kHz" };
    for (int band = 0; band < EqualizerEffect::bandCount; ++band) {
        auto* fader = new Fader(this, true);
        fader->setObjectName(QStringLiteral("Band%1Fader").arg(band + 1));
        fader->setMinimumHeight(120);
        auto* edit = new NumberEdit(this);
        edit->setObjectName(QStringLiteral("Band%1").arg(band + 1));
        edit->label = QString::fromUtf8(captions[band]);
        edit->decimal = 1;
        edit->minimum = FilterRange::equalizerLowestDb;
        edit->maximum = FilterRange::equalizerHighestDb;
        edit->lineChange = 0.5;
        edit->pageChange = 3;
        edit->setFixedWidth(56);
        edit->buddy = fader;
        fader->setAssociate(edit);
        edit->setValue(0);
        auto* label = new QLabel(QString::fromUtf8(captions[band]), this);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(fader, 0, band, Qt::AlignHCenter);
        grid->addWidget(edit, 1, band, Qt::AlignHCenter);
        grid->addWidget(label, 2, band);
        bandFaders[band] = fader;
        bands[band] = edit;
        // A change in any band rebuilds the settings of all bands through bandChange.
        connect(edit, &NumberEdit::valueChanged, this, [this] { bandChange(); });
    }
    layout->addLayout(grid);
    volumeFrame = new LevelFrame(this);
    volumeFrame->setObjectName(QStringLiteral("VolumeFrame"));
    volumeFrame->setCaption(QStringLiteral("Уровень (Дб):"));
    volumeFrame->setLimits(FilterRange::equalizerLowestDb, FilterRange::equalizerHighestDb);
    volumeFrame->setDecimal(2);
    volumeFrame->setValueWidth(80);
    volumeFrame->setValue(0);
    layout->addWidget(volumeFrame);
    setMinimumWidth(460);
    // The level frame feeds the same bandChange, so band and level edits are sent together.
    connect(volumeFrame, &NumberFrame::changed, this, [this] { bandChange(); });
}

void EqualizerPage::showSettings()
{
    Showing showing(*this);
    const EqualizerEffect::Settings settings = equalizer_.settings();
    for (int band = 0; band < EqualizerEffect::bandCount; ++band)
        bands[band]->setValue(toDb(settings.gains[band]));
    volumeFrame->setVolume(settings.level);
}

void EqualizerPage::bandChange()
{
    if (showing_)
        return;
    EqualizerEffect::Settings settings;
    for (int band = 0; band < EqualizerEffect::bandCount; ++band)
        settings.gains[band] = toGain(bands[band]->limitedValue());
    settings.level = volumeFrame->volume();
    equalizer_.setSettings(settings);
}

PassPage::PassPage(PassEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , pass_(effect)
{
    const double top = topFrequency(effect);
    auto* layout = new QVBoxLayout(this);
    initial = numberFrame(this, "Initial", "Начальная частота (Гц):", FilterRange::lowestHz, top, 1000, 1);
    final = numberFrame(this, "Final", "Конечная частота (Гц):", FilterRange::lowestHz, top, 1000, 1);
    steepness
        = numberFrame(this, "Steepness", "Крутизна:", FilterRange::leastSteepness, FilterRange::mostSteepness, 5, 0);
    type = choiceBox(this, "Type", "Тип", "Низкие частоты", "Lowpass", "Высокие частоты", "Highpass");
    sweep = choiceBox(this, "Sweep", "Режим", "Статический", "Static", "Динамический", "Dynamic");
    for (QWidget* widget : { static_cast<QWidget*>(initial), static_cast<QWidget*>(final),
             static_cast<QWidget*>(steepness), static_cast<QWidget*>(type.box), static_cast<QWidget*>(sweep.box) })
        layout->addWidget(widget);
    layout->addStretch(1);
    setMinimumWidth(460);
    final->setEnabled(false);
    for (NumberFrame* frame : { initial, final, steepness })
        connect(frame, &NumberFrame::changed, this, [this] { change(); });
    for (QButtonGroup* group : { type.group, sweep.group })
        connect(group, &QButtonGroup::idClicked, this, [this] { change(); });
}

void PassPage::showSettings()
{
    Showing showing(*this);
    const PassEffect::Settings settings = pass_.settings();
    initial->setValue(settings.initial);
    final->setValue(settings.final);
    steepness->setValue(settings.steepness);
    type.group->button(settings.highPass ? 1 : 0)->setChecked(true);
    // The sweep mode is not stored: equal initial and final frequencies, e.g. 1000 and 1000, show
    // as Static, and any difference shows as Dynamic with Final enabled.
    const bool dynamic = settings.initial != settings.final;
    sweep.group->button(dynamic ? 1 : 0)->setChecked(true);
    final->setEnabled(dynamic);
}

void PassPage::change()
{
    if (showing_)
        return;
    const bool dynamic = sweep.group->checkedId() == 1;
    final->setEnabled(dynamic);
    PassEffect::Settings settings;
    settings.initial = initial->value();
    // In Static mode the final frequency copies the initial one, so the filter does not sweep and
    // showSettings reads it back as Static.
    settings.final = dynamic ? final->value() : settings.initial;
    // Steepness is rounded to the nearest whole number, halves away from zero: 4.5 becomes 5.
    settings.steepness = static_cast<int32_t>(std::lround(steepness->value()));
    // Button id 1 is the high-pass choice, id 0 the low-pass one.
    settings.highPass = type.group->checkedId() == 1;
    pass_.setSettings(settings);
}

BandPage::BandPage(BandEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , band_(effect)
{
    const double top = topFrequency(effect);
    auto* layout = new QVBoxLayout(this);
    initialFrom = numberFrame(this, "InitialFrom", "Начальная: от (Гц):", FilterRange::lowestHz, top, 250, 1);
    initialTo = numberFrame(this, "InitialTo", "Начальная: до (Гц):", FilterRange::lowestHz, top, 500, 1);
    finalFrom = numberFrame(this, "FinalFrom", "Конечная: от (Гц):", FilterRange::lowestHz, top, 250, 1);
    finalTo = numberFrame(this, "FinalTo", "Конечная: до (Гц):", FilterRange::lowestHz, top, 500, 1);
    steepness
        = numberFrame(this, "Steepness", "Крутизна:", FilterRange::leastSteepness, FilterRange::mostSteepness, 5, 0);
    type = choiceBox(this, "Type", "Тип", "Полосовой", "Bandpass", "Режекторный", "Bandstop");
    sweep = choiceBox(this, "Sweep", "Режим", "Статический", "Static", "Динамический", "Dynamic");
    for (QWidget* widget : { static_cast<QWidget*>(initialFrom), static_cast<QWidget*>(initialTo),
             static_cast<QWidget*>(finalFrom), static_cast<QWidget*>(finalTo), static_cast<QWidget*>(steepness),
             static_cast<QWidget*>(type.box), static_cast<QWidget*>(sweep.box) })
        layout->addWidget(widget);
    layout->addStretch(1);
    setMinimumWidth(460);
    finalFrom->setEnabled(false);
    finalTo->setEnabled(false);
    for (NumberFrame* frame : { initialFrom, initialTo, finalFrom, finalTo, steepness })
        connect(frame, &NumberFrame::changed, this, [this] { change(); });
    for (QButtonGroup* group : { type.group, sweep.group })
        connect(group, &QButtonGroup::idClicked, this, [this] { change(); });
}

void BandPage::showSettings()
{
    Showing showing(*this);
    const BandEffect::Settings settings = band_.settings();
    initialFrom->setValue(settings.initialFrom);
    initialTo->setValue(settings.initialTo);
    finalFrom->setValue(settings.finalFrom);
    finalTo->setValue(settings.finalTo);
    steepness->setValue(settings.steepness);
    // Here id 0 is band-pass and id 1 band-stop, so bandPass true checks the first button.
    type.group->button(settings.bandPass ? 0 : 1)->setChecked(true);
    // The sweep mode is stored in settings.dynamic, not derived from the frequencies.
    sweep.group->button(settings.dynamic ? 1 : 0)->setChecked(true);
    finalFrom->setEnabled(settings.dynamic);
    finalTo->setEnabled(settings.dynamic);
}

void BandPage::change()
{
    if (showing_)
        return;
    const bool dynamic = sweep.group->checkedId() == 1;
    finalFrom->setEnabled(dynamic);
    finalTo->setEnabled(dynamic);
    BandEffect::Settings settings;
    // A band narrower than 20 Hz is widened upwards here; the effect would
    // widen it downwards.
    settings.initialFrom = initialFrom->value();
    // E.g. From 1000 and To 1010 sends To as 1020.
    settings.initialTo = std::max(initialTo->value(), settings.initialFrom + 20);
    settings.finalFrom = dynamic ? finalFrom->value() : settings.initialFrom;
    // In Static mode both final edges copy the initial ones, already widened.
    settings.finalTo = dynamic ? std::max(finalTo->value(), settings.finalFrom + 20) : settings.initialTo;
    settings.steepness = static_cast<int32_t>(std::lround(steepness->value()));
    settings.bandPass = type.group->checkedId() == 0;
    settings.dynamic = dynamic;
    band_.setSettings(settings);
}

// Checks both ranges, the final one as well whatever the sweep mode, and warns about the first one
// that is too narrow: To must be at least From + 20, so 1000 to 1020 passes and 1000 to 1019
// fails.
bool BandPage::applyPage()
{
    if (initialTo->value() < initialFrom->value() + 20) {
        messageBoxesFor(this).warning(
            this, QStringLiteral("Initial frequency range is too narrow.\n'To' must be 20Hz greater than 'From'."));
        return false;
    }
    if (finalTo->value() < finalFrom->value() + 20) {
        messageBoxesFor(this).warning(
            this, QStringLiteral("Final frequency range is too narrow.\n'To' must be 20Hz greater than 'From'."));
        return false;
    }
    return true;
}
