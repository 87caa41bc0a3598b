/*
 * Builds the settings pages of Echo and Reverb. Each constructor lays out frames and switches and
 * connects every change to settingsChange. That step gathers all the controls into a fresh
 * Settings value and writes it to the effect only if held() accepts it. showSettings fills the
 * controls from the effect under a Showing guard, so the changes it causes are not written back.
 */
#include "effects/pages/echo_reverb_pages.h"

#include "controls/value_frames.h"
#include "effects/echo.h"
#include "effects/reverb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

// Delays in seconds, offered beside the delay field. Each item keeps the exact value as data, so
// showSettings finds an item only when the effect's delay equals it. Otherwise findData's -1
// leaves the list with no choice.
constexpr std::array<double, 13> listedDelays { 0.050, 0.075, 0.100, 0.150, 0.200, 0.250, 0.300, 0.400, 0.500, 0.750,
    1.000, 1.500, 2.000 };

// Prompts lined up, the field wide enough for the longest value.
void arrange(NumberFrame* frame, const QString& caption, double minimum, double maximum, int decimals)
{
    frame->setCaption(caption);
    frame->setLimits(minimum, maximum);
    frame->setDecimal(decimals);
    frame->setPromptWidth(180);
    frame->setValueWidth(90);
    frame->fader_->setMinimumWidth(120);
}

// Tall enough for every row at its natural height: the dialog sizes itself
// from the page.
void fitToRows(QWidget* page)
{
    // A hint of 420×300 gives 560×300: the width is at least 560, and the height is whatever the
    // rows need.
    const QSize wanted = page->sizeHint().expandedTo(QSize(560, 0));
    page->setMinimumSize(wanted);
    page->resize(wanted);
}

} // namespace

EchoPage::EchoPage(EchoEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , echo_(effect)
{
    auto* layout = new QVBoxLayout(this);
    auto* delayRow = new QHBoxLayout;
    delayFrame = new NumberFrame(this);
    delayFrame->setObjectName(QStringLiteral("DelayFrame"));
    // The field keeps four decimals while the list shows three, so a delay set more finely than
    // the list shows matches no item.
    arrange(delayFrame, QStringLiteral("Задержка (сек):"), EchoEffect::shortestDelay, EchoEffect::longestDelay, 4);
    delayList = new QComboBox(this);
    delayList->setObjectName(QStringLiteral("DelayList"));
    for (double delay : listedDelays)
        delayList->addItem(QString::number(delay, 'f', 3), delay);
    delayRow->addWidget(delayFrame, 1);
    delayRow->addWidget(delayList);
    layout->addLayout(delayRow);

    volumeFrame = new LevelFrame(this);
    volumeFrame->setObjectName(QStringLiteral("VolumeFrame"));
    arrange(volumeFrame, QStringLiteral("Уровень эха (Дб):"), -60, 0, 2);
    layout->addWidget(volumeFrame);

    feedbackFrame = new LevelFrame(this);
    feedbackFrame->setObjectName(QStringLiteral("FeedbackFrame"));
    arrange(feedbackFrame, QStringLiteral("Обратная связь (Дб):"), -60, 0, 2);
    feedbackFrame->minIsOff = true;
    layout->addWidget(feedbackFrame);

    echoesFrame = new NumberFrame(this);
    echoesFrame->setObjectName(QStringLiteral("EchoesFrame"));
    // The repeat count runs from 1 to the effect's maximum and is shown without decimals;
    // settingsChange truncates the value it reads.
    arrange(echoesFrame, QStringLiteral("Число повторов:"), 1, EchoEffect::mostEchoes, 0);
    layout->addWidget(echoesFrame);

    auto* switches = new QHBoxLayout;
    stereoCheck = new QCheckBox(QStringLiteral("Стерео (поочерёдно в каналы)"), this);
    stereoCheck->setObjectName(QStringLiteral("StereoCheck"));
    tailCheck = new QCheckBox(QStringLiteral("Продлить на длину эха"), this);
    tailCheck->setObjectName(QStringLiteral("TailCheck"));
    switches->addWidget(stereoCheck);
    switches->addWidget(tailCheck);
    switches->addStretch(1);
    layout->addLayout(switches);
    layout->addStretch(1);
    fitToRows(this);

    // The casts give the braced list a single element type, which the range-for needs when frame
    // kinds are mixed.
    for (NumberFrame* frame :
        { delayFrame, static_cast<NumberFrame*>(volumeFrame), static_cast<NumberFrame*>(feedbackFrame), echoesFrame })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
    connect(stereoCheck, &QCheckBox::toggled, this, [this] { settingsChange(); });
    connect(tailCheck, &QCheckBox::toggled, this, [this] { settingsChange(); });
    // activated fires only on a user's pick. The picked delay goes into the field first, so
    // settingsChange reads it with the rest.
    connect(delayList, &QComboBox::activated, this, [this](int index) {
        delayFrame->setValue(delayList->itemData(index).toDouble());
        settingsChange();
    });
}

void EchoPage::showSettings()
{
    // The guard holds showing_ until return, which also covers the toggled signals that setChecked
    // raises.
    Showing showing(*this);
    const EchoEffect::Settings settings = echo_.settings();
    delayFrame->setValue(settings.delay);
    delayList->setCurrentIndex(delayList->findData(settings.delay));
    volumeFrame->setVolume(settings.volume);
    feedbackFrame->setVolume(settings.feedback);
    echoesFrame->setValue(settings.echoes);
    // Ping-pong needs two channels, both selected.
    stereoCheck->setEnabled(echo_.channels() == 2 && echo_.channelMask() == -1);
    // The stereo flag is shown even when the box is disabled, so it passes unchanged into the next
    // settingsChange.
    stereoCheck->setChecked(settings.stereo != 0);
    tailCheck->setChecked(settings.makeTail != 0);
}

void EchoPage::settingsChange()
{
    if (showing_)
        return;
    EchoEffect::Settings settings;
    settings.delay = delayFrame->value();
    settings.volume = volumeFrame->volume();
    settings.feedback = feedbackFrame->volume();
    // trunc drops any fraction toward zero before the int32_t cast, so 3.7 becomes 3.
    settings.echoes = static_cast<int32_t>(std::trunc(echoesFrame->value()));
    settings.stereo = stereoCheck->isChecked() ? 1 : 0;
    settings.makeTail = tailCheck->isChecked() ? 1 : 0;
    // Settings that held() rejects are dropped, and the effect keeps its previous ones.
    if (EchoEffect::held(settings))
        echo_.setSettings(settings);
}

ReverbPage::ReverbPage(ReverbEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , reverb_(effect)
{
    auto* layout = new QVBoxLayout(this);
    volumeFrame = new LevelFrame(this);
    volumeFrame->setObjectName(QStringLiteral("VolumeFrame"));
    arrange(volumeFrame, QStringLiteral("Уровень (Дб):"), -60, 0, 2);
    layout->addWidget(volumeFrame);
    timeFrame = new NumberFrame(this);
    timeFrame->setObjectName(QStringLiteral("TimeFrame"));
    arrange(
        timeFrame, QStringLiteral("Время затухания (сек):"), ReverbEffect::shortestTime, ReverbEffect::longestTime, 2);
    layout->addWidget(timeFrame);
    scaleFrame = new NumberFrame(this);
    scaleFrame->setObjectName(QStringLiteral("ScaleFrame"));
    arrange(
        scaleFrame, QStringLiteral("Масштаб задержек:"), ReverbEffect::smallestScale, ReverbEffect::largestScale, 2);
    layout->addWidget(scaleFrame);
    layout->addStretch(1);
    fitToRows(this);
    for (NumberFrame* frame : { static_cast<NumberFrame*>(volumeFrame), timeFrame, scaleFrame })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
}

void ReverbPage::showSettings()
{
    Showing showing(*this);
    const ReverbEffect::Settings settings = reverb_.settings();
    volumeFrame->setVolume(settings.volume);
    timeFrame->setValue(settings.time);
    scaleFrame->setValue(settings.delayScale);
}

void ReverbPage::settingsChange()
{
    if (showing_)
        return;
    // The braces fill the fields in the declaration order of ReverbEffect::Settings. showSettings
    // reads them as volume, time and delayScale, the order given here.
    ReverbEffect::Settings settings { volumeFrame->volume(), timeFrame->value(), scaleFrame->value() };
    if (ReverbEffect::held(settings))
        reverb_.setSettings(settings);
}
