/*
 * Builds the FLAC options form, with a sample-size box and a compression-level spin box, and
 * copies values between it and an XiphFormat. load fills the widgets from the settings, store
 * writes them back, and makeFlacOptionsPage wraps the form in an XiphFormPage.
 */
#include "app/flac_options_page.h"

#include "app/xiph_form_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

#include <algorithm>

FlacOptionsForm::FlacOptionsForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FLAC"));
    setWindowTitle(QStringLiteral("FLAC"));
    auto* form = new QFormLayout(this);
    bits = new QComboBox(this);
    bits->setObjectName(QStringLiteral("Bits"));
    for (int size : { 8, 16, 24 })
        bits->addItem(QString::number(size), size);
    const XiphFormat::SettingRange range = XiphFormat::settingRange(XiphCodec::Flac);
    level = new QSpinBox(this);
    level->setObjectName(QStringLiteral("Level"));
    level->setRange(range.lowest, range.highest);
    level->setToolTip(QStringLiteral("0 is fastest, 8 makes the smallest files"));
    form->addRow(QStringLiteral("Bits per sample"), bits);
    form->addRow(QStringLiteral("Compression level"), level);
}

void FlacOptionsForm::load(const XiphFormat& settings)
{
    // findData gives -1 for a size not offered, such as 20 bits, so max picks entry 0, which is 8.
    bits->setCurrentIndex(std::max(0, bits->findData(settings.bits)));
    // An unknown level is shown as the default FLAC level.
    level->setValue(settings.setting == XiphFormat::unknownLevel ? XiphFormat::defaultFlacLevel : settings.setting);
}

void FlacOptionsForm::store(XiphFormat& settings) const
{
    settings.bits = bits->currentData().toInt();
    settings.setting = level->value();
}

XiphOptionsPage* makeFlacOptionsPage(XiphFormat& settings)
{
    return new XiphFormPage<FlacOptionsForm>(settings);
}
