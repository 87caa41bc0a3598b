/*
 * Builds the level page of the Volume effect and, on top of it, the page of Fade in and Fade out.
 * TVolumeForm holds a VolumeEffect pointer that may be null. TFadeForm passes null, so the base's
 * own reads and writes never run. TFadeForm overrides VolumeFrameChange and showSettings to drive
 * a FadeEffect instead, and adds a choice between a logarithmic and a linear curve. Which end of
 * the fade is the quiet one depends on whether the effect's name equals the built-in fade-in name.
 */
#include "effects/pages/volume_form.h"

#include "controls/value_frames.h"
#include "effects/builtin_effects.h"
#include "effects/fade.h"
#include "effects/volume.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

TVolumeForm::TVolumeForm(VolumeEffect* effect, QWidget* parent)
    : TFormEffectPage(parent)
    , volume_(effect)
{
    auto* layout = new QVBoxLayout(this);
    VolumeFrame = new TVolFrame(this);
    VolumeFrame->setObjectName(QStringLiteral("VolumeFrame"));
    VolumeFrame->setCaption(QStringLiteral("Уровень (Дб):"));
    VolumeFrame->setLimits(-160, 20);
    VolumeFrame->setDecimal(2);
    VolumeFrame->setValueWidth(80);
    VolumeFrame->Fader->setMinimumWidth(120);
    VolumeFrame->setValue(0);
    layout->addWidget(VolumeFrame);
    layout->addStretch(1);
    // Room for the longest prompt, the slider and the field.
    setMinimumWidth(460);
    resize(460, height());
    // The lambda calls VolumeFrameChange through this, a virtual call, so on a fade page frame
    // changes reach TFadeForm's override.
    connect(VolumeFrame, &TNumFrame::changed, this, [this] { VolumeFrameChange(); });
}

void TVolumeForm::showSettings()
{
    Showing showing(*this);
    // The null test is needed because TFadeForm builds this base with nullptr.
    if (volume_)
        VolumeFrame->setVolume(volume_->volume());
}

void TVolumeForm::VolumeFrameChange()
{
    if (volume_ && !showing_)
        volume_->setVolume(VolumeFrame->Volume());
}

TFadeForm::TFadeForm(FadeEffect& effect, QWidget* parent)
    : TVolumeForm(nullptr, parent)
    , fade_(effect)
{
    VolumeFrame->setCaption(fadesIn() ? QStringLiteral("Начальный уровень (Дб):") : QStringLiteral("Конечный уровень (Дб):"));
    VolumeFrame->setLimits(-160, 0);
    VolumeFrame->setValue(-160);
    VolumeFrame->PresetDecibels = { -12.041, -24, -48, -96, -160 };

    FadeCurveBox = new QGroupBox(QStringLiteral("Кривая"), this);
    FadeCurveBox->setObjectName(QStringLiteral("FadeCurve"));
    FadeCurve = new QButtonGroup(this);
    auto* row = new QHBoxLayout(FadeCurveBox);
    const char* captions[] = { "Логарифмическая", "Линейная" };
    for (int index = 0; index < 2; ++index) {
        auto* button = new QRadioButton(QString::fromUtf8(captions[index]), FadeCurveBox);
        FadeCurve->addButton(button, index);
        row->addWidget(button);
    }
    FadeCurve->button(1)->setChecked(true);
    // Index 1 puts the curve box between the level frame and the stretch that the base layout
    // added.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, FadeCurveBox);
    // A curve change resends the settings, because the same level means a different value under
    // the other curve.
    connect(FadeCurve, &QButtonGroup::idClicked, this, [this] { VolumeFrameChange(); });
}

bool TFadeForm::fadesIn() const
{
    return std::strcmp(fade_.Name(), BuiltinEffect::fadeIn.name) == 0;
}

void TFadeForm::VolumeFrameChange()
{
    if (showing_)
        return;
    // A logarithmic fade stores decibels (Value) with 0 as unity; a linear fade stores a gain
    // (Volume) with 1 as unity. A logarithmic fade in at -24 dB is stored as {-24, 0, 1}.
    bool logarithmic = FadeCurve->checkedId() == 0;
    // Both ends pass through float precision, as the effect's gains do.
    auto level = static_cast<double>(static_cast<float>(logarithmic ? VolumeFrame->Value() : VolumeFrame->Volume()));
    double unity = logarithmic ? 0.0 : 1.0;
    FadeEffect::Settings settings { fadesIn() ? level : unity, fadesIn() ? unity : level,
        static_cast<uint8_t>(logarithmic ? 1 : 0) };
    fade_.setSettings(settings);
}

void TFadeForm::showSettings()
{
    Showing showing(*this);
    const FadeEffect::Settings& settings = fade_.settings();
    bool logarithmic = settings.logarithmic != 0;
    FadeCurve->button(logarithmic ? 0 : 1)->setChecked(true);
    // The quiet end is from for a fade in and to for a fade out. It is shown as decibels or as a
    // gain, matching the curve it was stored under.
    double level = fadesIn() ? settings.from : settings.to;
    if (logarithmic)
        VolumeFrame->setValue(level);
    else
        VolumeFrame->setVolume(level);
}
