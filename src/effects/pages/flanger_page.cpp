/*
 * Builds the flanger's controls and keeps them and the effect's settings in step both ways.
 * showSettings fills the widgets inside a Showing scope, and settingsChange returns at once while
 * showing_ is set, so filling never writes back. Every frame change, the sine toggle and the
 * stereo toggle run settingsChange, which rebuilds a whole Settings from the widgets and hands it
 * to the effect. Percent fields map to fractions and millisecond fields to seconds, in both
 * directions.
 */
#include "effects/pages/flanger_page.h"

#include "controls/value_frames.h"
#include "effects/flanger.h"
#include "effects/pages/page_rows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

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
    // Each of the six frames is laid out in order and any change in it rebuilds the whole
    // settings.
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
    // Only sine is connected: the two radio buttons share this parent and are auto-exclusive, so
    // checking triangle unchecks sine and still fires this toggled signal.
    connect(sine, &QRadioButton::toggled, this, [this] { settingsChange(); });
    connect(stereo, &QCheckBox::toggled, this, [this] { settingsChange(); });
}

void FlangerPage::showSettings()
{
    Showing showing(*this);
    const FlangerEffect::Settings s = flanger_.settings();
    // The effect holds fractions, so 0.5 shows as 50 %.
    source->setValue(s.sourceVolume * 100);
    flanger->setValue(s.flangerVolume * 100);
    feedback->setValue(s.feedback * 100);
    // Delays are held in seconds: 0.002 shows as 2 ms.
    delay->setValue(s.variableDelay * 1000);
    fixed->setValue(s.fixedDelay * 1000);
    frequency->setValue(s.frequency);
    (s.sine ? sine : triangle)->setChecked(true);
    // The box is disabled when the effect cannot cross-feed, but its checked state is still shown.
    stereo->setEnabled(flanger_.canCrossFeed());
    stereo->setChecked(s.stereo != 0);
}

void FlangerPage::settingsChange()
{
    if (showing_)
        return;
    FlangerEffect::Settings s;
    s.sourceVolume = source->value() * 0.01;
    s.flangerVolume = flanger->value() * 0.01;
    s.feedback = feedback->value() * 0.01;
    // The inverse of showSettings: 5 ms becomes 0.005 s.
    s.variableDelay = delay->value() * 0.001;
    s.fixedDelay = fixed->value() * 0.001;
    s.frequency = frequency->value();
    // Flags are stored as 1 or 0.
    s.sine = sine->isChecked() ? 1 : 0;
    s.stereo = stereo->isChecked() ? 1 : 0;
    flanger_.setSettings(s);
}
