/*
 * Builds the Ogg Vorbis options form: one spin box whose limits come from the Vorbis setting
 * range. load and store copy the single setting between the box and a XiphFormat.
 * makeVorbisOptionsPage wraps the form in a XiphFormPage, whose apply calls store.
 */
#include "app/vorbis_options_page.h"

#include "app/xiph_form_page.h"

#include <QFormLayout>
#include <QSpinBox>

VorbisOptionsForm::VorbisOptionsForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OggVorbis"));
    setWindowTitle(QStringLiteral("Ogg Vorbis"));
    auto* form = new QFormLayout(this);
    const XiphFormat::SettingRange range = XiphFormat::settingRange(XiphCodec::Vorbis);
    quality = new QSpinBox(this);
    quality->setObjectName(QStringLiteral("Quality"));
    // The limits come from XiphFormat rather than being fixed here, so the box accepts only what
    // the codec settings allow.
    quality->setRange(range.lowest, range.highest);
    quality->setToolTip(QStringLiteral("-1 makes the smallest files, 10 the best sound"));
    form->addRow(QStringLiteral("Quality"), quality);
}

void VorbisOptionsForm::load(const XiphFormat& settings)
{
    quality->setValue(settings.setting);
}

void VorbisOptionsForm::store(XiphFormat& settings) const
{
    settings.setting = quality->value();
}

XiphOptionsPage* makeVorbisOptionsPage(XiphFormat& settings)
{
    return new XiphFormPage<VorbisOptionsForm>(settings);
}
