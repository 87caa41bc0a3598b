/*
 * VolumePage edits one level in decibels through a LevelFrame and writes it to a VolumeEffect.
 * FadePage reuses that page with no VolumeEffect, so the base handlers do nothing for it, adds a
 * curve choice, and writes a FadeEffect's from and to pair instead. Whether the frame edits from
 * or to depends on whether the effect's name matches the fade-in descriptor, the other end being
 * unity. The logarithmic curve stores the frame's decibel value; the linear curve stores the
 * frame's volume().
 */
#include "effects/pages/level_pages.h"

#include "controls/value_frames.h"
#include "effects/fade.h"
#include "effects/volume.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

VolumePage::VolumePage(VolumeEffect* effect, QWidget* parent)
    : EffectPageForm(parent)
    , volume_(effect)
{
    auto* layout = new QVBoxLayout(this);
    volumeFrame = new LevelFrame(this);
    volumeFrame->setObjectName(QStringLiteral("VolumeFrame"));
    volumeFrame->setCaption(QStringLiteral("Уровень (Дб):"));
    volumeFrame->setLimits(-160, 20);
    volumeFrame->setDecimal(2);
    volumeFrame->setValueWidth(80);
    volumeFrame->fader_->setMinimumWidth(120);
    volumeFrame->setValue(0);
    layout->addWidget(volumeFrame);
    layout->addStretch(1);
    // Room for the longest prompt, the slider and the field.
    setMinimumWidth(460);
    resize(460, height());
    connect(volumeFrame, &NumberFrame::changed, this, [this] { volumeFrameChange(); });
}

void VolumePage::showSettings()
{
    Showing showing(*this);
    // volume_ is null on a FadePage, hence the check here and in volumeFrameChange.
    if (volume_)
        volumeFrame->setVolume(volume_->volume());
}

void VolumePage::volumeFrameChange()
{
    if (volume_ && !showing_)
        volume_->setVolume(volumeFrame->volume());
}

// The connection made in VolumePage's constructor calls the virtual volumeFrameChange, which at
// signal time runs this class's override.
FadePage::FadePage(FadeEffect& effect, QWidget* parent)
    : VolumePage(nullptr, parent)
    , fade_(effect)
{
    volumeFrame->setCaption(fadesIn() ? QStringLiteral("Начальный уровень (Дб):") : QStringLiteral("Конечный уровень (Дб):"));
    volumeFrame->setLimits(-160, 0);
    // The quiet end starts at the lowest level, -160 dB.
    volumeFrame->setValue(-160);
    volumeFrame->presetDecibels = { -12.041, -24, -48, -96, -160 };

    fadeCurveBox = new QGroupBox(QStringLiteral("Кривая"), this);
    fadeCurveBox->setObjectName(QStringLiteral("FadeCurve"));
    fadeCurve = new QButtonGroup(this);
    auto* row = new QHBoxLayout(fadeCurveBox);
    const char* captions[] = { "Логарифмическая", "Линейная" };
    for (int index = 0; index < 2; ++index) {
        auto* button = new QRadioButton(QString::fromUtf8(captions[index]), fadeCurveBox);
        fadeCurve->addButton(button, index);
        row->addWidget(button);
    }
    // The linear curve is the default.
    fadeCurve->button(1)->setChecked(true);
    // Index 1 puts the curve box after the level frame and before the stretch.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, fadeCurveBox);
    connect(fadeCurve, &QButtonGroup::idClicked, this, [this] { volumeFrameChange(); });
}

bool FadePage::fadesIn() const
{
    return std::strcmp(fade_.Name(), fadeInDescriptor.name) == 0;
}

void FadePage::volumeFrameChange()
{
    if (showing_)
        return;
    bool logarithmic = fadeCurve->checkedId() == 0;
    // Both ends pass through float precision, as the effect's gains do.
    auto level = static_cast<double>(static_cast<float>(logarithmic ? volumeFrame->value() : volumeFrame->volume()));
    // Unity is 0 dB logarithmic or a gain of 1 linear: a logarithmic fade in at -24 dB gives {-24,
    // 0, 1}, a linear fade out gives {1, level, 0}.
    double unity = logarithmic ? 0.0 : 1.0;
    FadeEffect::Settings settings { fadesIn() ? level : unity, fadesIn() ? unity : level,
        static_cast<uint8_t>(logarithmic ? 1 : 0) };
    fade_.setSettings(settings);
}

void FadePage::showSettings()
{
    Showing showing(*this);
    const FadeEffect::Settings& settings = fade_.settings();
    bool logarithmic = settings.logarithmic != 0;
    fadeCurve->button(logarithmic ? 0 : 1)->setChecked(true);
    // Only the quiet end is shown: from for fade in, to for fade out.
    double level = fadesIn() ? settings.from : settings.to;
    if (logarithmic)
        volumeFrame->setValue(level);
    else
        volumeFrame->setVolume(level);
}
