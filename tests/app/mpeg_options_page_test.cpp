// The "MP3" options form and the MPEG type's page, on Qt's offscreen
// platform: the bit rates follow the rate's MPEG version, the maximum
// follows VBR, and a range whose minimum exceeds its maximum is refused.
#include "app/format_choice_dialogs.h"
#include "app/mpeg_options_page.h"
#include "audiofile/audio_register.h"
#include "base/referencer.h"
#include "ostrevan/page.h"
#include "support/qt_application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

class MpegOptionsFormTest : public ::testing::Test, public WithApplication { };

// Collects a combo box's item texts in order so whole lists can be compared in one check; an empty
// box gives an empty list.
QStringList texts(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

TEST_F(MpegOptionsFormTest, BitRatesFollowTheRatesVersion)
{
    MpegOptionsForm form;
    // Rates of 32000 and up are expected to offer 32 to 320, and those of 24000 and below 8 to
    // 160, with 14 entries either way.
    struct Case {
        int rate;
        const char* first;
        const char* last;
    } cases[] = { { 48000, "32", "320" }, { 32000, "32", "320" }, { 24000, "8", "160" }, { 16000, "8", "160" },
        { 12000, "8", "160" }, { 8000, "8", "160" } };
    for (const Case& c : cases) {
        // findData matches the rate stored as item data, not the shown text.
        form.rate->setCurrentIndex(form.rate->findData(c.rate));
        QStringList list = texts(form.bitRate);
        ASSERT_EQ(list.size(), 14) << c.rate;
        EXPECT_EQ(list.first(), c.first) << c.rate;
        EXPECT_EQ(list.last(), c.last) << c.rate;
        // The maximum box is expected to be refilled with the same list as the bit-rate box
        // whenever the rate changes.
        EXPECT_EQ(texts(form.maxRate), list) << c.rate;
    }
    // A bit rate both versions have stays chosen.
    form.rate->setCurrentIndex(form.rate->findData(22050));
    // The rate change below refills the list, so this checks that the chosen text is kept rather
    // than lost with the old items.
    form.bitRate->setCurrentText(QStringLiteral("64"));
    form.rate->setCurrentIndex(form.rate->findData(44100));
    EXPECT_EQ(form.bitRate->currentText(), QStringLiteral("64"));
}

TEST_F(MpegOptionsFormTest, MaximumIsOnlyForVbr)
{
    MpegOptionsForm form;
    MpegFormat settings;
    // With default settings loaded, VBR is off, which is why the maximum box and its label start
    // disabled.
    form.load(settings);
    EXPECT_FALSE(form.maxRate->isEnabled());
    EXPECT_FALSE(form.maxRateLabel->isEnabled());
    // Index 0 of the VBR mode box means no VBR; any higher index, such as 3, turns it on.
    form.vbrMode->setCurrentIndex(3);
    EXPECT_TRUE(form.maxRate->isEnabled());
    form.maxRate->setCurrentText(QStringLiteral("256"));
    // Turning VBR off pulls the maximum back to the current bit rate, so 256 becomes 128, the bit
    // rate after loading the defaults.
    form.vbrMode->setCurrentIndex(0);
    EXPECT_EQ(form.maxRate->currentText(), QStringLiteral("128"));
}

TEST_F(MpegOptionsFormTest, StoresTheChoicesAndRefusesAnInvertedRange)
{
    // Bit rates are stored in bits per second, so "128" becomes 128000. In the VBR rows the stored
    // quality is one less than the mode index: 3 gives 2 and 10 gives 9.
    struct Case {
        const char* minimum;
        const char* maximum;
        int vbrMode;
        bool accepted;
        int bitRate;
        int maxBitRate;
        int quality;
    } cases[] = {
        { "192", "128", 3, false, 0, 0, 0 }, { "128", "256", 3, true, 128000, 256000, 2 },
        { "128", "128", 10, true, 128000, 128000, 9 },
        { "160", nullptr, 0, true, 160000, 160000, 0 }, // without VBR the maximum follows the bit rate
    };
    for (const Case& c : cases) {
        MpegOptionsForm form;
        ScriptedBoxes boxes;
        // The scripted boxes collect the warnings the form raises, so they can be checked below.
        boxes.answerFor(form);
        MpegFormat settings;
        form.load(settings);
        form.channel->setCurrentIndex(static_cast<int>(MpegFormat::ChannelMode::Mono));
        form.rate->setCurrentIndex(form.rate->findData(48000));
        form.vbrMode->setCurrentIndex(c.vbrMode);
        form.bitRate->setCurrentText(QString::fromLatin1(c.minimum));
        if (c.maximum)
            form.maxRate->setCurrentText(QString::fromLatin1(c.maximum));
        form.includeCrc->setChecked(true);
        form.original->setChecked(false);
        MpegFormat stored;
        // A refused store returns false and shows a single warning; the stored settings are not
        // inspected in that case.
        ASSERT_EQ(form.store(stored), c.accepted) << c.minimum;
        if (!c.accepted) {
            EXPECT_EQ(boxes.warnings, QStringList { QStringLiteral("Bitrate minimum exceeds maximum.") });
            continue;
        }
        EXPECT_TRUE(boxes.warnings.isEmpty());
        EXPECT_EQ(stored.rate, 48000);
        EXPECT_EQ(stored.mode, MpegFormat::ChannelMode::Mono);
        EXPECT_EQ(stored.bitRate, c.bitRate);
        EXPECT_EQ(stored.maxBitRate, c.maxBitRate);
        // vbr() is true for any nonzero mode index.
        EXPECT_EQ(stored.vbr(), c.vbrMode > 0);
        EXPECT_EQ(stored.vbrQuality, c.quality);
        // With CRC checked and original unchecked, Crc is the only flag left in headerFlags.
        EXPECT_EQ(stored.headerFlags, MpegFormat::Crc);
    }
}

TEST_F(MpegOptionsFormTest, ThePageEditsTheTypesSettings)
{
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile("MPEG Audio"));
    Obase::Page* page = typeSettingsPage(*file);
    ASSERT_TRUE(page);
    // A second request returns the same page object, so the page is kept per file rather than
    // built on each call.
    EXPECT_EQ(page, typeSettingsPage(*file));
    EXPECT_EQ(page->pageFlags(), 0x8000004);
    EXPECT_STREQ(page->helpKey(), "fileformat_mp3");
    QWidget parent;
    auto* form = static_cast<MpegOptionsForm*>(page->window(&parent));
    EXPECT_EQ(form->rate->currentText(), QStringLiteral("44100"));
    form->rate->setCurrentIndex(form->rate->findData(22050));
    form->bitRate->setCurrentText(QStringLiteral("64"));
    form->channel->setCurrentIndex(static_cast<int>(MpegFormat::ChannelMode::JointStereo));
    // apply() writes the form back to the file; the file's current format then reports the chosen
    // 22050 Hz, 64 kbps, joint stereo.
    ASSERT_TRUE(page->apply());
    Referencer<Oap::Format> format(file->CurrentFormat());
    EXPECT_STREQ(format->Description(), "Layer-3, 22050 Hz, 64 kbps, joint stereo");
}

} // namespace
