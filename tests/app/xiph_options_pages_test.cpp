// The FLAC, Ogg Vorbis and Opus options pages, on Qt's offscreen platform:
// each edits its type's settings, which its format then describes, and
// shows settings loaded afterwards (a preset).
#include "app/flac_options_page.h"
#include "app/format_choice_dialogs.h"
#include "app/opus_options_page.h"
#include "app/vorbis_options_page.h"
#include "audiofile/audio_register.h"
#include "base/referencer.h"
#include "config/settings_stream.h"
#include "ostrevan/page.h"
#include "support/qt_application.h"

#include <QComboBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The fixture only joins the gtest base with WithApplication and adds no state of its own.
class XiphOptionsPagesTest : public ::testing::Test, public WithApplication { };

// One row per type: `type` names the type to create, `edit` changes the shown form, `edited` is
// the description expected after apply, and after `stored` is loaded, `shown` must read
// `shownValue` from the same form.
struct PageCase {
    const char* type;
    // Changes the form's fields.
    std::function<void(QWidget*)> edit;
    const char* edited; // the description after apply
    // A stored block of other settings, and the form's value after loading it.
    XiphFormat stored;
    std::function<int(QWidget*)> shown;
    int shownValue;
};

// Fills the fields a stored block carries. In the rows below, `setting` is what the form shows as
// FLAC's level, Vorbis's quality or Opus's bit rate, so storedWith(XiphCodec::Flac, 2, 8) must
// bring the level box to 2.
XiphFormat storedWith(XiphCodec codec, int setting, int bits = 16)
{
    XiphFormat format(codec);
    format.setting = setting;
    format.bits = bits;
    return format;
}

TEST_F(XiphOptionsPagesTest, EachPageEditsItsTypesSettingsAndShowsLoadedOnes)
{
    // The FLAC row, traced: the bits box is set to the item whose data is 24 and the level to 8,
    // so after apply the current format reads "FLAC 24 bit, level 8, stereo".
    const PageCase cases[] = {
        { "FLAC",
            [](QWidget* form) {
                auto* flac = static_cast<FlacOptionsForm*>(form);
                flac->bits->setCurrentIndex(flac->bits->findData(24));
                flac->level->setValue(8);
            },
            "FLAC 24 bit, level 8, stereo", storedWith(XiphCodec::Flac, 2, 8),
            [](QWidget* form) { return static_cast<FlacOptionsForm*>(form)->level->value(); }, 2 },
        { "Ogg Vorbis", [](QWidget* form) { static_cast<VorbisOptionsForm*>(form)->quality->setValue(-1); },
            "Vorbis, quality -1, stereo", storedWith(XiphCodec::Vorbis, 9),
            [](QWidget* form) { return static_cast<VorbisOptionsForm*>(form)->quality->value(); }, 9 },
        { "Opus", [](QWidget* form) { static_cast<OpusOptionsForm*>(form)->bitRate->setValue(510); },
            "Opus, 510 kbps VBR, 48000 Hz, stereo", storedWith(XiphCodec::Opus, 24),
            [](QWidget* form) { return static_cast<OpusOptionsForm*>(form)->bitRate->value(); }, 24 },
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.type);
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile(c.type));
        ASSERT_TRUE(file);
        // Only a type that flags HasOptions gets a page, so the flag is checked before one is
        // asked for.
        EXPECT_NE(file->Flags() & Oap::HasOptions, 0);
        Obase::Page* page = typeSettingsPage(*file);
        ASSERT_TRUE(page);
        // Asking twice gives the same page, so the form edited below is the same one that must
        // follow the settings loaded later.
        EXPECT_EQ(page, typeSettingsPage(*file)) << "made once";
        QWidget parent;
        // Each row's lambdas cast this widget to the concrete form class of its type. `parent`
        // lives only for this iteration.
        auto* form = static_cast<QWidget*>(page->window(&parent));
        ASSERT_TRUE(form);
        c.edit(form);
        // apply moves the form's fields into the file object. Without it, CurrentFormat would
        // still describe the defaults.
        ASSERT_TRUE(page->apply());
        Referencer<Oap::Format> format(file->CurrentFormat());
        EXPECT_STREQ(format->Description(), c.edited);

        // The stored format goes through a real settings block and ReadConfig, the path a preset
        // takes. The form built earlier must then show the loaded value without being made again.
        SettingsWriter block;
        ASSERT_TRUE(c.stored.write(block));
        SettingsReader reader(block.data(), block.size());
        ASSERT_TRUE(file->ReadConfig(reader));
        EXPECT_EQ(c.shown(form), c.shownValue);
    }
}

// A block of another version, or with a value out of range, is refused
// and the settings stay.
TEST_F(XiphOptionsPagesTest, StoredSettingsOutOfRangeAreRefused)
{
    // Each block is three raw 32-bit fields in this order: version, setting, bits. Each row moves
    // one field away from the accepted version 1, level 5, 16 bits.
    struct Case {
        const char* name;
        int version;
        int setting;
        int bits;
    } cases[] = { { "version 2", 2, 5, 16 }, { "level 9", 1, 9, 16 }, { "20 bits", 1, 5, 20 } };
    for (const Case& c : cases) {
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile("FLAC"));
        SettingsWriter block;
        // Fields are written byte by byte, least significant first, so values the format would
        // never write still reach ReadConfig; 9, for instance, becomes 09 00 00 00.
        for (int value : { c.version, c.setting, c.bits }) {
            const auto bytes = static_cast<uint32_t>(value);
            const uint8_t field[4] = { static_cast<uint8_t>(bytes), static_cast<uint8_t>(bytes >> 8),
                static_cast<uint8_t>(bytes >> 16), static_cast<uint8_t>(bytes >> 24) };
            block.writeData(field, 4);
        }
        SettingsReader reader(block.data(), block.size());
        EXPECT_FALSE(file->ReadConfig(reader)) << c.name;
        Referencer<Oap::Format> format(file->CurrentFormat());
        // A refused block leaves the defaults in place, so every row expects the default FLAC
        // description.
        EXPECT_STREQ(format->Description(), "FLAC 16 bit, level 5, stereo") << c.name;
    }
}

} // namespace
