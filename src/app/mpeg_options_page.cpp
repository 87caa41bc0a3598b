/*
 * Builds the MP3 options form in code, fills its boxes from an MpegFormat, and writes them back.
 * The bit-rate choices depend on the MPEG version of the chosen sample rate. When the rate
 * changes, rateChange rebuilds both bit-rate boxes and reselects the earlier values by their data.
 * vbrChange ties the maximum box to the bit rate whenever VBR is off. store checks every selection
 * and the bit-rate range before it writes any field. MpegPage wraps the form as a hosted options
 * page.
 */
#include "app/mpeg_options_page.h"

#include "app/hosted_form_page.h"
#include "audiofile/mpeg.h"
#include "controls/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include <algorithm>

namespace {

// Each rate is stored as item data, so load finds it with findData; a rate missing from this list
// leaves no selection, and store refuses that.
const int rates[] = { 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000 };
// Item i of the Channel box is ChannelMode value i, as load and store cast between them.
const char* const modeNames[] = { "stereo", "joint stereo", "dual channel", "mono" };

} // namespace

MpegOptionsForm::MpegOptionsForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MP3"));
    setWindowTitle(QStringLiteral("MP3"));
    auto* form = new QFormLayout(this);
    auto box = [this](const char* name) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        return combo;
    };
    rate = box("Rate");
    for (int r : rates)
        rate->addItem(QString::number(r), r);
    channel = box("Channel");
    for (const char* name : modeNames)
        channel->addItem(QString::fromLatin1(name));
    bitRate = box("Bitrate");
    maxRate = box("MaxRate");
    maxRateLabel = new QLabel(QStringLiteral("Maximum bit rate (kbps)"), this);
    vbrMode = box("VBRMode");
    vbrMode->addItem(QStringLiteral("disabled"));
    // Index 0 means VBR is off, and index q+1 is quality q, so the box holds qualities 0 to 9.
    for (int quality = 0; quality <= 9; ++quality)
        vbrMode->addItem(QString::number(quality));
    auto check = [this](const char* name, const char* text) {
        auto* button = new QCheckBox(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    isPrivate = check("Private", "Private");
    includeCrc = check("IncludeCRC", "Include CRC");
    copyright = check("Copyright", "Copyright");
    original = check("Original", "Original");
    form->addRow(QStringLiteral("Rate (Hz)"), rate);
    form->addRow(QStringLiteral("Channel"), channel);
    form->addRow(QStringLiteral("Bit rate (kbps)"), bitRate);
    form->addRow(QStringLiteral("VBR quality"), vbrMode);
    form->addRow(maxRateLabel, maxRate);
    form->addRow(isPrivate);
    form->addRow(includeCrc);
    form->addRow(copyright);
    form->addRow(original);
    connect(rate, &QComboBox::currentIndexChanged, this, [this] { rateChange(); });
    connect(vbrMode, &QComboBox::currentIndexChanged, this, [this] { vbrChange(); });
    // Without VBR the maximum, disabled, stays the bit rate.
    connect(bitRate, &QComboBox::currentIndexChanged, this, [this] {
        // When VBR is off (index 0 or none), both boxes hold the same list, so copying the index
        // copies the value.
        if (vbrMode->currentIndex() <= 0)
            maxRate->setCurrentIndex(bitRate->currentIndex());
    });
    // rateChange must fill both bit-rate boxes before vbrChange copies the bit rate's index into
    // the maximum box.
    rateChange();
    vbrChange();
}

void MpegOptionsForm::selectBitRate(QComboBox* box, int value)
{
    // findData gives -1 for a value not in the list, which clears the selection.
    int found = box->findData(value);
    box->setCurrentIndex(found);
}

void MpegOptionsForm::rateChange()
{
    // The choices are read before the boxes are cleared, because clearing and refilling changes
    // both selections and fires the bit-rate box's handler.
    int minimum = bitRate->currentData().toInt();
    int maximum = maxRate->currentData().toInt();
    MpegVersion version = mpegVersionForRate(rate->currentData().toInt());
    for (QComboBox* box : { bitRate, maxRate }) {
        box->clear();
        // Entries 1 to 14 of the version's table are stored in bit/s and shown in kbps; for
        // example, 128000 shows as "128".
        for (int index = 1; index <= 14; ++index) {
            int value = mpegBitRate(version, index);
            box->addItem(QString::number(value / 1000), value);
        }
    }
    selectBitRate(bitRate, minimum);
    selectBitRate(maxRate, maximum);
}

void MpegOptionsForm::vbrChange()
{
    bool vbr = vbrMode->currentIndex() > 0;
    maxRate->setEnabled(vbr);
    maxRateLabel->setEnabled(vbr);
    if (!vbr)
        maxRate->setCurrentIndex(bitRate->currentIndex());
}

void MpegOptionsForm::load(const MpegFormat& settings)
{
    // A rate that is not in the list leaves the Rate box unselected.
    rate->setCurrentIndex(rate->findData(settings.rate));
    const auto mode = static_cast<int>(settings.mode);
    // A mode outside 0 to 3 leaves Channel unselected, and store will then refuse the form.
    channel->setCurrentIndex(mode >= 0 && mode < 4 ? mode : -1);
    selectBitRate(bitRate, settings.bitRate);
    selectBitRate(maxRate, settings.maxBitRate);
    // With the Vbr flag set, quality 4 selects index 5 and quality 12 is clamped to 9, selecting
    // index 10; without the flag the box shows disabled.
    vbrMode->setCurrentIndex((settings.flags & MpegFormat::Vbr) ? std::clamp(settings.vbrQuality, 0, 9) + 1 : 0);
    // Called directly because the index may not have changed, and then no signal fires; when VBR
    // is off this also replaces the loaded maximum with the bit rate.
    vbrChange();
    isPrivate->setChecked(settings.headerFlags & MpegFormat::Private);
    includeCrc->setChecked(settings.headerFlags & MpegFormat::Crc);
    copyright->setChecked(settings.headerFlags & MpegFormat::Copyright);
    original->setChecked(settings.headerFlags & MpegFormat::Original);
}

bool MpegOptionsForm::store(MpegFormat& settings)
{
    // Any empty box counts as a failure and gets the same warning as a reversed range.
    bool chosen = rate->currentIndex() >= 0 && channel->currentIndex() >= 0 && bitRate->currentIndex() >= 0
        && maxRate->currentIndex() >= 0 && vbrMode->currentIndex() >= 0;
    // With VBR off the maximum mirrors the bit rate, so this comparison passes.
    if (!chosen || maxRate->currentData().toInt() < bitRate->currentData().toInt()) {
        messageBoxesFor(this).warning(this, QStringLiteral("Bitrate minimum exceeds maximum."));
        return false;
    }
    settings.rate = rate->currentData().toInt();
    settings.mode = static_cast<MpegFormat::ChannelMode>(channel->currentIndex());
    settings.bitRate = bitRate->currentData().toInt();
    bool vbr = vbrMode->currentIndex() > 0;
    // Only the Vbr bit changes; all other bits of flags are kept.
    settings.flags = vbr ? settings.flags | MpegFormat::Vbr : settings.flags & ~MpegFormat::Vbr;
    // Without VBR the stored maximum equals the bit rate, not the maximum box's value.
    settings.maxBitRate = vbr ? maxRate->currentData().toInt() : settings.bitRate;
    settings.vbrQuality = vbr ? vbrMode->currentIndex() - 1 : 0;
    // headerFlags is rebuilt from the four check boxes alone, so any other bits it held are
    // dropped.
    settings.headerFlags = (isPrivate->isChecked() ? MpegFormat::Private : 0)
        | (includeCrc->isChecked() ? MpegFormat::Crc : 0) | (copyright->isChecked() ? MpegFormat::Copyright : 0)
        | (original->isChecked() ? MpegFormat::Original : 0);
    return true;
}

namespace {

class MpegPage final : public HostedFormPage<MpegOptionsPage, MpegOptionsForm, MpegFormat> {
public:
    using HostedFormPage::HostedFormPage;
    const char* helpKey() override { return "fileformat_mp3"; }
    // When the form was never built there is nothing to check, and applying succeeds.
    bool apply() override { return !form_ || form_->store(settings_); }
    int pageFlags() override { return Obase::PageOfHost | Obase::PageHasHelp; }
};

} // namespace

MpegOptionsPage* makeMpegOptionsPage(MpegFormat& settings)
{
    return new MpegPage(settings);
}
