/*
 * Builds the Opus options form: one spin box for the variable bit rate, bounded by the Opus
 * setting range, with a note about the fixed sample rate. The form's load and store copy that
 * value to and from the settings' setting field. makeOpusOptionsPage wraps the form in the
 * XiphFormPage template.
 */
#include "app/opus_options_page.h"

#include "app/xiph_form_page.h"

#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

OpusOptionsForm::OpusOptionsForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Opus"));
    setWindowTitle(QStringLiteral("Opus"));
    auto* form = new QFormLayout(this);
    // The range comes from the codec, so setValue in load clamps any stored value outside it to
    // the nearest bound.
    const XiphFormat::SettingRange range = XiphFormat::settingRange(XiphCodec::Opus);
    bitRate = new QSpinBox(this);
    bitRate->setObjectName(QStringLiteral("Bitrate"));
    bitRate->setRange(range.lowest, range.highest);
    bitRate->setSuffix(QStringLiteral(" kbps"));
    form->addRow(QStringLiteral("Bit rate (VBR)"), bitRate);
    form->addRow(new QLabel(QStringLiteral("Opus files are always written at 48000 Hz."), this));
}

void OpusOptionsForm::load(const XiphFormat& settings)
{
    bitRate->setValue(settings.setting);
}

void OpusOptionsForm::store(XiphFormat& settings) const
{
    settings.setting = bitRate->value();
}

XiphOptionsPage* makeOpusOptionsPage(XiphFormat& settings)
{
    // The page is allocated with new and returned raw; the caller takes it.
    return new XiphFormPage<OpusOptionsForm>(settings);
}
