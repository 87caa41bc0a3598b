/*
 * Builds the pages of the smaller effects, each a set of rows bound by reference to one effect
 * object. Every page follows the same cycle. The constructor lays out the rows and sets starting
 * values, and showSettings copies the effect's state into the rows inside a Showing scope. A
 * change in any row then calls settingsChange or a lambda, which writes the rows back to the
 * effect unless showing_ is set. Unit conversions happen at that boundary, such as percent to
 * fraction and milliseconds to seconds for the flanger. The Offset page also polls its effect on a
 * timer, and the vocal removal page can refuse to be applied.
 */
#include "effects/pages/other_pages.h"

#include "controls/messages.h"
#include "controls/value_frames.h"
#include "effects/channel_mix.h"
#include "effects/flanger.h"
#include "effects/level_match.h"
#include "effects/mechanize.h"
#include "effects/offset.h"
#include "effects/remove_vocals.h"
#include "effects/smoother.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Shared setup for every number row. Passing frame lets the caller build a subclass such as
// LevelFrame and still give it the same name, caption, limits and widths. A null frame makes a
// fresh NumberFrame with page as its parent.
NumberFrame* numberFrame(QWidget* page, const char* name, const QString& caption, double minimum, double maximum,
    int decimals, NumberFrame* frame = nullptr)
{
    if (!frame)
        frame = new NumberFrame(page);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setCaption(caption);
    frame->setLimits(minimum, maximum);
    frame->setDecimal(decimals);
    frame->setPromptWidth(200);
    frame->setValueWidth(100);
    frame->fader_->setMinimumWidth(120);
    return frame;
}

LevelFrame* levelFrame(QWidget* page, const char* name, const QString& caption, double minimum, double maximum)
{
    auto* frame = new LevelFrame(page);
    numberFrame(page, name, caption, minimum, maximum, 2, frame);
    return frame;
}

void fitToRows(QWidget* page)
{
    // The width is at least 560 pixels and the height is whatever the rows ask for: a hint of
    // 420x180 becomes 560x180. Setting the minimum size as well stops the page from being shrunk
    // below that.
    const QSize wanted = page->sizeHint().expandedTo(QSize(560, 0));
    page->setMinimumSize(wanted);
    page->resize(wanted);
}

} // namespace

OffsetPage::OffsetPage(OffsetEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , offset_(effect)
{
    auto* layout = new QVBoxLayout(this);
    left = numberFrame(this, "Left", QStringLiteral("Левый канал:"), -1, 1, 7);
    right = numberFrame(this, "Right", QStringLiteral("Правый канал:"), -1, 1, 7);
    scan = new QPushButton(QStringLiteral("Сканировать"), this);
    scan->setObjectName(QStringLiteral("Scan"));
    layout->addWidget(left);
    layout->addWidget(right);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(scan);
    layout->addLayout(row);
    layout->addStretch(1);
    fitToRows(this);
    // Either row changing sends both values, so the effect always receives the pair as shown.
    for (NumberFrame* frame : { left, right })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
    connect(scan, &QPushButton::clicked, this, &OffsetPage::scanClick);
    // The scan is offered only until a preview has started reading.
    idle_ = new QTimer(this);
    connect(idle_, &QTimer::timeout, this, &OffsetPage::updateScan);
    // The button's state is polled every 200 ms for the page's lifetime rather than updated on an
    // event.
    idle_->start(200);
}

void OffsetPage::updateScan()
{
    scan->setEnabled(offset_.canScanNow());
}

void OffsetPage::showSettings()
{
    // The Showing scope covers the four updates below, so the changed signals they raise reach
    // settingsChange while showing_ is set and are not written back.
    Showing showing(*this);
    left->setValue(offset_.leftOffset());
    right->setValue(offset_.rightOffset());
    // A channel the effect does not process stays on the page but greyed out.
    left->setEnabled(offset_.processesLeft());
    right->setEnabled(offset_.processesRight());
    updateScan();
}

void OffsetPage::settingsChange()
{
    if (!showing_)
        offset_.setOffsets(left->value(), right->value());
}

void OffsetPage::scanClick()
{
    // Only a scan that returns true reloads the rows; the button state is refreshed in both cases.
    if (offset_.scanOffsets())
        showSettings();
    updateScan();
}

ChannelMixPage::ChannelMixPage(ChannelMixEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , mix_(effect)
{
    auto* layout = new QFormLayout(this);
    // The combo index is the mode number passed to setModes and returned by leftMode and
    // rightMode, so this list's order is that numbering.
    const char* modes[] = { "Левый", "Правый", "Среднее", "Левый + Правый", "Левый - Правый", "Правый - Левый",
        "Инверсия Левого", "Инверсия Правого", "Корень из (Левый x Правый)" };
    auto box = [&](const char* name) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        for (const char* mode : modes)
            combo->addItem(QString::fromUtf8(mode));
        // currentIndexChanged also fires from setCurrentIndex in showSettings; the showing_ check
        // in settingsChange drops those calls.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { settingsChange(); });
        return combo;
    };
    leftChannel = box("LeftChannel");
    rightChannel = box("RightChannel");
    layout->addRow(QStringLiteral("Левый канал:"), leftChannel);
    layout->addRow(QStringLiteral("Правый канал:"), rightChannel);
    fitToRows(this);
}

void ChannelMixPage::showSettings()
{
    Showing showing(*this);
    leftChannel->setCurrentIndex(mix_.leftMode());
    rightChannel->setCurrentIndex(mix_.rightMode());
}

void ChannelMixPage::settingsChange()
{
    if (!showing_)
        mix_.setModes(leftChannel->currentIndex(), rightChannel->currentIndex());
}

SmootherPage::SmootherPage(SmootherEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , smoother_(effect)
{
    auto* layout = new QVBoxLayout(this);
    length = numberFrame(
        this, "Length", QStringLiteral("Длина (отсчётов):"), SmootherEffect::shortest, SmootherEffect::longest, 0);
    length->setValue(10);
    volume = levelFrame(this, "Volume", QStringLiteral("Уровень (Дб):"), 0, 20);
    volume->setValue(0);
    layout->addWidget(length);
    layout->addWidget(volume);
    layout->addStretch(1);
    fitToRows(this);
    for (NumberFrame* frame : { length, static_cast<NumberFrame*>(volume) })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
}

void SmootherPage::showSettings()
{
    Showing showing(*this);
    const SmootherEffect::Settings settings = smoother_.settings();
    length->setValue(settings.length);
    volume->setVolume(settings.volume);
}

void SmootherPage::settingsChange()
{
    if (showing_)
        return;
    // The length is truncated, then held to 2..100 samples: 7.6 becomes 7, 1 becomes 2 and 150
    // becomes 100. The level read back is held to 1..10 before it is sent.
    const auto samples = static_cast<int32_t>(std::clamp(std::trunc(length->value()), 2.0, 100.0));
    smoother_.setSettings({ samples, std::clamp(volume->volume(), 1.0, 10.0) });
}

RemoveVocalsPage::RemoveVocalsPage(RemoveVocalsEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , vocals_(effect)
{
    auto* layout = new QVBoxLayout(this);
    cancellationVolume = levelFrame(this, "CancellationVolume", QStringLiteral("Подавление центра (Дб):"), -60, 10);
    cancellationVolume->minIsOff = true;
    cancellationVolume->setValue(0);
    bandstopVolume = levelFrame(this, "BandstopVolume", QStringLiteral("Уровень вне полосы (Дб):"), -60, 10);
    bandstopVolume->minIsOff = true;
    bandstopVolume->setValue(-60);
    from = numberFrame(
        this, "From", QStringLiteral("От (Гц):"), RemoveVocalsEffect::lowestHz, RemoveVocalsEffect::highestHz, 0);
    from->setValue(300);
    to = numberFrame(
        this, "To", QStringLiteral("До (Гц):"), RemoveVocalsEffect::lowestHz, RemoveVocalsEffect::highestHz, 0);
    to->setValue(2500);
    for (NumberFrame* frame :
        { static_cast<NumberFrame*>(cancellationVolume), static_cast<NumberFrame*>(bandstopVolume), from, to }) {
        layout->addWidget(frame);
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
    }
    layout->addStretch(1);
    fitToRows(this);
}

void RemoveVocalsPage::showSettings()
{
    const RemoveVocalsEffect::Settings settings = vocals_.settings();
    bool emptyBand = false;
    {
        Showing showing(*this);
        cancellationVolume->setVolume(settings.cancellation);
        bandstopVolume->setVolume(settings.bandstopLevel);
        // A new effect's band is empty: the page offers its own band
        // instead, and the effect takes it.
        emptyBand = settings.fromFrequency + 20 > settings.toFrequency;
        // A band of 0..0 counts as empty because 0 + 20 > 0, so the rows show 300..2500 Hz. A
        // stored band of 300..310 is treated the same way.
        from->setValue(emptyBand ? 300 : settings.fromFrequency);
        to->setValue(emptyBand ? 2500 : settings.toFrequency);
    }
    // settingsChange returns while showing_ is set, so it is called only after the scope has
    // closed; that call is what lets the effect take the offered band.
    if (emptyBand)
        settingsChange();
}

void RemoveVocalsPage::settingsChange()
{
    if (showing_)
        return;
    // The upper edge is raised to at least from + 20 Hz before it reaches the effect: rows of 300
    // and 310 send 300..320, while 300..2500 goes through unchanged. The rows themselves keep the
    // narrow values until applyPage checks them.
    vocals_.setSettings({ cancellationVolume->volume(), bandstopVolume->volume(), from->value(),
        std::max(from->value() + 20, to->value()) });
}

bool RemoveVocalsPage::applyPage()
{
    // Apply is refused for a band less than 20 Hz wide, the same margin settingsChange enforces on
    // the effect: From 1000 with To 1010 gives the warning and false.
    if (to->value() < from->value() + 20) {
        messageBoxesFor(this).warning(
            this, QStringLiteral("Initial frequency range is too narrow.\n'To' must be 20Hz greater than 'From'."));
        return false;
    }
    return true;
}

FlangerPage::FlangerPage(FlangerEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , flanger_(effect)
{
    auto* layout = new QVBoxLayout(this);
    source = numberFrame(this, "Source", QStringLiteral("Исходный сигнал (%):"), -200, 200, 0);
    flanger = numberFrame(this, "Flanger", QStringLiteral("Задержанный сигнал (%):"), -200, 200, 0);
    feedback = numberFrame(this, "Feedback", QStringLiteral("Обратная связь (%):"), -200, 200, 0);
    delay = numberFrame(this, "Delay", QStringLiteral("Переменная задержка (мс):"), 0, 200, 1);
    fixed = numberFrame(this, "Fixed", QStringLiteral("Постоянная задержка (мс):"), 0, 500, 1);
    frequency = numberFrame(this, "Frequency", QStringLiteral("Частота (Гц):"), 0.01, 10, 2);
    source->setValue(100);
    frequency->setValue(0.01);
    for (NumberFrame* frame : { source, flanger, feedback, delay, fixed, frequency }) {
        layout->addWidget(frame);
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
    }
    auto* row = new QHBoxLayout;
    sine = new QRadioButton(QStringLiteral("Синус"), this);
    sine->setObjectName(QStringLiteral("Sine"));
    triangle = new QRadioButton(QStringLiteral("Треугольник"), this);
    triangle->setObjectName(QStringLiteral("Triangle"));
    sine->setChecked(true);
    stereo = new QCheckBox(QStringLiteral("Стерео"), this);
    stereo->setObjectName(QStringLiteral("Stereo"));
    row->addWidget(sine);
    row->addWidget(triangle);
    row->addStretch(1);
    row->addWidget(stereo);
    layout->addLayout(row);
    layout->addStretch(1);
    fitToRows(this);
    // Only sine is connected. Sine and triangle share a parent and are auto-exclusive radio
    // buttons, so choosing triangle unchecks sine and sine's toggled signal still fires.
    connect(sine, &QRadioButton::toggled, this, [this] { settingsChange(); });
    connect(stereo, &QCheckBox::toggled, this, [this] { settingsChange(); });
}

void FlangerPage::showSettings()
{
    Showing showing(*this);
    const FlangerEffect::Settings s = flanger_.settings();
    // The effect keeps fractions and seconds while the rows show percent and milliseconds: a
    // volume of 0.5 shows as 50, and a delay of 0.0025 s shows as 2.5.
    source->setValue(s.sourceVolume * 100);
    flanger->setValue(s.flangerVolume * 100);
    feedback->setValue(s.feedback * 100);
    delay->setValue(s.variableDelay * 1000);
    fixed->setValue(s.fixedDelay * 1000);
    frequency->setValue(s.frequency);
    (s.sine ? sine : triangle)->setChecked(true);
    // Stereo is still checked from the settings when the effect cannot cross-feed; in that case it
    // is only disabled.
    stereo->setEnabled(flanger_.canCrossFeed());
    stereo->setChecked(s.stereo != 0);
}

void FlangerPage::settingsChange()
{
    if (showing_)
        return;
    FlangerEffect::Settings s;
    // Every field is rebuilt from the rows, so a change in any row sends the whole set back scaled
    // the other way.
    s.sourceVolume = source->value() * 0.01;
    s.flangerVolume = flanger->value() * 0.01;
    s.feedback = feedback->value() * 0.01;
    s.variableDelay = delay->value() * 0.001;
    s.fixedDelay = fixed->value() * 0.001;
    s.frequency = frequency->value();
    s.sine = sine->isChecked() ? 1 : 0;
    s.stereo = stereo->isChecked() ? 1 : 0;
    flanger_.setSettings(s);
}

MechanizePage::MechanizePage(MechanizeEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , mechanize_(effect)
{
    auto* layout = new QVBoxLayout(this);
    frequency = numberFrame(this, "Frequency", QStringLiteral("Частота (Гц):"), MechanizeEffect::lowestFrequency,
        MechanizeEffect::highestFrequency, 1);
    frequency->setValue(100);
    layout->addWidget(frequency);
    auto* box = new QGroupBox(QStringLiteral("Форма волны"), this);
    auto* row = new QHBoxLayout(box);
    waveform = new QButtonGroup(this);
    // Button ids are the array index, and those ids are the waveform numbers the effect takes and
    // returns, so the names and captions must stay in that order.
    const char* names[] = { "Sine", "Triangle", "Square", "Clipboard" };
    const char* captions[] = { "Синус", "Треугольник", "Меандр", "Буфер обмена" };
    for (int id = 0; id < 4; ++id) {
        auto* button = new QRadioButton(QString::fromUtf8(captions[id]), box);
        button->setObjectName(QString::fromLatin1(names[id]));
        waveform->addButton(button, id);
        row->addWidget(button);
    }
    // Sine, id 0, stays checked until showSettings applies the effect's waveform.
    waveform->button(0)->setChecked(true);
    layout->addWidget(box);
    layout->addStretch(1);
    fitToRows(this);
    connect(frequency, &NumberFrame::changed, this, [this] {
        if (!showing_)
            mechanize_.setFrequency(frequency->value());
    });
    // idClicked comes only from the user clicking a button, not from setChecked, so the checks
    // made in showSettings do not reach waveformClick.
    connect(waveform, &QButtonGroup::idClicked, this, &MechanizePage::waveformClick);
}

void MechanizePage::enableFrequency()
{
    // The frequency row is disabled whenever the clipboard button is the checked one.
    frequency->setEnabled(waveform->checkedId() != MechanizeEffect::Clipboard);
}

void MechanizePage::waveformClick(int id)
{
    if (!showing_)
        mechanize_.setWaveform(id);
    enableFrequency();
}

void MechanizePage::showSettings()
{
    Showing showing(*this);
    QAbstractButton* clipboard = waveform->button(MechanizeEffect::Clipboard);
    // Whether the clipboard can be chosen is checked again each time the page is shown, using the
    // effect's own test of the clipboard's audio.
    clipboard->setEnabled(mechanize_.clipboardMatches());
    frequency->setValue(mechanize_.frequency());
    const int32_t shape = mechanize_.waveform();
    // If the effect still asks for the clipboard but it no longer matches, the user is warned, and
    // the checked button and the frequency row's enabled state are left as they were.
    if (shape == MechanizeEffect::Clipboard && !clipboard->isEnabled()) {
        messageBoxesFor(this).warning(this,
            QStringLiteral("Буфер обмена пуст или не содержит правильных совместимых аудио данных.\n"
                           "Используйте команду Копировать в меню Правка.  "));
        return;
    }
    // A waveform number with no button leaves the current choice checked.
    if (QAbstractButton* button = waveform->button(shape))
        button->setChecked(true);
    enableFrequency();
}

QString VolumeMatchPage::levelText(double rms)
{
    char text[64];
    // A level of zero or less has no finite logarithm, so it is shown as -200 dB. For example, 0.5
    // gives "0.5000 (-6.02dB)" and 0 gives "0.0000 (-200.00dB)".
    const double decibels = rms > 0 ? 20 * std::log10(rms) : -200.0;
    std::snprintf(text, sizeof text, "%.4f (%+.2fdB)", rms, decibels);
    return QString::fromLatin1(text);
}

VolumeMatchPage::VolumeMatchPage(MatchEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , match_(effect)
{
    auto* layout = new QVBoxLayout(this);
    volumeFrame = levelFrame(this, "VolumeFrame", QStringLiteral("Уровень (Дб):"), -40, 0);
    volumeFrame->presetDecibels = { -12, -16, -18, -20, -22, -24 };
    volumeFrame->setValue(-18);
    layout->addWidget(volumeFrame);
    auto* form = new QFormLayout;
    auto average = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        // The averages are read-only; only showSettings fills them, from the effect's measured RMS
        // levels.
        edit->setReadOnly(true);
        return edit;
    };
    leftAvg = average("LeftAvg");
    rightAvg = average("RightAvg");
    form->addRow(QStringLiteral("Средний уровень, левый:"), leftAvg);
    form->addRow(QStringLiteral("Средний уровень, правый:"), rightAvg);
    layout->addLayout(form);
    layout->addStretch(1);
    fitToRows(this);
    connect(volumeFrame, &NumberFrame::changed, this, [this] {
        if (!showing_)
            match_.setTarget(volumeFrame->volume());
    });
}

void VolumeMatchPage::showSettings()
{
    Showing showing(*this);
    volumeFrame->setVolume(match_.target());
    leftAvg->setText(levelText(match_.leftRms()));
    rightAvg->setText(levelText(match_.rightRms()));
}
