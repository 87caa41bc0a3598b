// The stored choice of a file's type and format: what the "File Format"
// dialog and the associations keep, and how they come back.
#include "app/format_choice.h"
#include "audiofile/audio_register.h"
#include "audiofile/raw_file.h"
#include "config/settings_key.h"
#include "config/sqlite_store.h"
#include "support/own_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class FormatChoiceTest : public ::testing::Test {
protected:
    OwnSettings settings;
};

TEST_F(FormatChoiceTest, ListsTheHeaderlessReadableTypes)
{
    // Wave and Numerical Text must not be offered, and Raw must be.
    FormatChoice choice(builtinModules());
    ASSERT_FALSE(choice.types().empty());
    const ChoiceType* raw = nullptr;
    for (const ChoiceType& type : choice.types()) {
        EXPECT_NE(type.typeName, "Wave");
        EXPECT_NE(type.typeName, "Numerical Text");
        if (type.typeName == "Raw")
            raw = &type;
    }
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->label, "Raw (snd, raw)");
    // The last default of one channel: signed 16-bit little-endian mono.
    EXPECT_EQ(raw->texts[static_cast<size_t>(raw->defaultIndex)], "PCM signed 16 bit, little endian, mono");
}

struct StoredCase {
    const char* name;
    // A position in Raw's attribute texts.
    int attribute; // of Raw's list
    int rate;
};

TEST_F(FormatChoiceTest, AStoredChoiceOfABuiltInTypeRestores)
{
    // Each attribute is a position in Raw's list; it is saved, restored and compared as a number.
    const StoredCase cases[]
        = { { "mu-law stereo", 28, 8000 }, { "24-bit big-endian mono", 23, 96000 }, { "ascii integer", 36, 22050 } };
    for (const StoredCase& c : cases) {
        FormatChoice made(builtinModules());
        int raw = -1;
        for (size_t t = 0; t < made.types().size(); ++t)
            if (made.types()[t].typeName == "Raw")
                raw = static_cast<int>(t);
        made.selectType(raw);
        made.selectAttribute(c.attribute);
        made.setRate(c.rate);
        // Saving writes the module, type, attributes and rate under the key.
        made.save(settings.store(), lastChoiceKey);
        EXPECT_EQ(SettingsKey(settings.store(), lastChoiceKey).readText("Module", ""), builtinModuleName) << c.name;

        // A fresh choice restores the type, attribute and rate from the store alone.
        FormatChoice restored(builtinModules());
        ASSERT_TRUE(restored.load(settings.store(), lastChoiceKey)) << c.name;
        EXPECT_EQ(restored.type(), raw) << c.name;
        EXPECT_EQ(restored.attribute(), c.attribute) << c.name;
        EXPECT_EQ(restored.rate(), c.rate) << c.name;
        Referencer<Oap::Format> format(restored.openFormat());
        ASSERT_TRUE(format);
        EXPECT_STREQ(format->moduleName, builtinModuleName);
        // The format opened from the restored choice takes the chosen rate.
        EXPECT_EQ(format->Rate(), c.rate) << "a format of any rate takes the chosen one";
    }
}

TEST_F(FormatChoiceTest, NothingRestoresFromAnEmptyOrUnknownModule)
{
    struct Case {
        const char* module;
        const char* type;
    };
    // Cases: an empty module, an empty type, an unknown module, and a type that is not offered.
    const Case cases[] = { { "", "Raw" }, { "Ostrevan*", "" }, { "Elsewhere", "Raw" }, { "Ostrevan*", "Wave" } };
    for (const Case& c : cases) {
        SettingsKey key(settings.store(), lastChoiceKey);
        // Custom is off, so load must go by module, type and attributes, and each case must fail.
        key.writeBool("Custom", false);
        key.writeText("Module", c.module);
        key.writeText("Type", c.type);
        key.writeText("Attributes", "PCM unsigned 8 bit, mono");
        FormatChoice choice(builtinModules());
        EXPECT_FALSE(choice.load(settings.store(), lastChoiceKey)) << c.module << "/" << c.type;
    }
}

TEST_F(FormatChoiceTest, ACustomLayoutRestoresWithItsSettings)
{
    FormatChoice made(builtinModules());
    int raw = 0;
    // Walks the types until Raw; the test relies on Raw being listed.
    while (made.types()[static_cast<size_t>(raw)].typeName != "Raw")
        ++raw;
    made.selectType(raw);
    Oap::AudioFile* object = made.customObject();
    ASSERT_NE(object, nullptr);
    // As the options page would leave it.
    RawFormat& layout = const_cast<RawFormat&>(static_cast<Raw*>(object)->readingFormat());
    layout.encoding = RawFormat::Pcm;
    layout.bits = 24;
    layout.bigEndian = true;
    layout.channels = 2;
    layout.rate = 48000;
    layout.skipBytes = 100;
    // Makes the custom layout the selection, which customSelected confirms.
    made.acceptCustom();
    ASSERT_TRUE(made.customSelected());
    made.save(settings.store(), associationKey("pcm"));
    // A custom choice stores its layout instead of an Attributes text.
    EXPECT_FALSE(SettingsKey(settings.store(), associationKey("pcm")).valueExists("Attributes"));

    Referencer<Oap::Format> format(associatedFormat(settings.store(), builtinModules(), "pcm"));
    ASSERT_TRUE(format);
    auto* restored = dynamic_cast<RawFormat*>(format.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->bits, 24);
    EXPECT_TRUE(restored->bigEndian);
    EXPECT_EQ(restored->skipBytes, 100);
    // The custom layout's rate is the one restored.
    EXPECT_EQ(restored->Rate(), 48000) << "a custom layout carries its own rate";

    // Settings that no longer read leave the choice unrestored and custom off.
    SettingsKey(settings.store(), associationKey("pcm")).writeBinary("FormatData", "\x02\0\0\0", 4);
    FormatChoice broken(builtinModules());
    EXPECT_FALSE(broken.load(settings.store(), associationKey("pcm")));
    // The failed load also leaves custom off.
    EXPECT_FALSE(broken.customEnabled());
}

TEST_F(FormatChoiceTest, AssociationsAreLookedUpWithoutMakingKeys)
{
    // A path-like extension finds nothing, the same as an unknown one.
    EXPECT_EQ(associatedFormat(settings.store(), builtinModules(), "vox"), nullptr);
    EXPECT_EQ(associatedFormat(settings.store(), builtinModules(), "../x"), nullptr);
    SettingsKey root(settings.store());
    // Lookups must not create the associations key.
    EXPECT_FALSE(root.keyExists("FormatAssociations")) << "a lookup made a key";
    EXPECT_TRUE(associatedExtensions(settings.store()).empty());
}

TEST(FilterExtension, DropsWhatAKeyNameMustNotHold)
{
    // Leading dots, slashes, characters a key name may not hold, and whitespace are dropped;
    // Cyrillic letters are kept.
    const std::pair<const char*, const char*> cases[] = {
        { "vox", "vox" },
        { ".snd", "snd" },
        { "a/b\\c", "abc" },
        { "<d>:a|t\"*?", "dat" },
        { "r\taw\n", "raw" },
        { "дан", "дан" },
    };
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(filterExtension(typed), kept) << typed;
}

} // namespace
