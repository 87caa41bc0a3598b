/*
 * Checks the list of save types and their attribute texts, and the helpers that find a type, its
 * extension, the proposed entry, a default save format and a chosen entry's format. Builtin
 * modules are joined by a fake module whose only file type, FakeFile, streams one rate through its
 * configuration, and whose current format reports that rate. A preset saved from FakeFile and
 * loaded again therefore shows up as the rate of the format chosen. Presets go into each test's
 * OwnSettings store and are read back through filePresets.
 */
#include "app/save_types.h"
#include "audiofile/audio_module.h"
#include "audiofile/audio_register.h"
#include "audiofile/save_format.h"
#include "audiofile/wave.h"
#include "config/config_store.h"
#include "config/presets.h"
#include "config/settings_stream.h"
#include "support/temporary_folder.h"

#include "support/own_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A type with settings of its own: its one setting is the rate its current
// format carries, so a loaded preset shows in the chosen format.
class FakeFormat final : public Oap::Format {
public:
    // Format for the fake type: BitRate is rate × channels × 16, so 8000 Hz mono gives 128000;
    // Matches accepts any format whose type name is "Fake"; Clone carries moduleName so a copied
    // format keeps its module.
    FakeFormat(int channels, int rate, int flags)
        : channels_(channels)
        , rate_(rate)
        , flags_(flags)
    {
    }
    int SetChannels(int channels) override
    {
        channels_ = channels;
        return 0;
    }
    int SetRate(int rate) override
    {
        rate_ = rate;
        return 0;
    }
    int Reserved(int) override { return 18; }
    int Flags() override { return flags_; }
    int Channels() override { return channels_; }
    int Rate() override { return rate_; }
    int BitRate() override { return rate_ * channels_ * 16; }
    bool Matches(Oap::Format* other) override { return other && std::strcmp(other->TypeName(), "Fake") == 0; }
    Oap::Format* Clone() override
    {
        auto* copy = new FakeFormat(channels_, rate_, flags_);
        copy->moduleName = moduleName;
        return copy;
    }
    const char* TypeName() override { return "Fake"; }
    const char* Description() override
    {
        // Rebuilt on every call into a member, so the returned pointer holds only until the next
        // call or the format's release; for example 8000 Hz stereo gives "Fake 8000 stereo".
        description_ = "Fake " + std::to_string(rate_) + (channels_ == 1 ? " mono" : " stereo");
        return description_.c_str();
    }
    const char* Extension() override { return "fk"; }

private:
    int channels_;
    int rate_;
    int flags_;
    std::string description_;
};

// Owns two formats, mono and stereo at 8000 Hz, and releases both when destroyed; Get gives null
// for any index outside 0 to count − 1.
class FakeList final : public Oap::FormatList {
public:
    FakeList()
    {
        formats_[0] = new FakeFormat(1, 8000, 0);
        formats_[1] = new FakeFormat(2, 8000, 0);
        count = 2;
    }
    ~FakeList() override
    {
        formats_[1]->Release();
        formats_[0]->Release();
    }
    // count is set to 2 in the constructor, so only indexes 0 and 1 yield a format.
    Oap::Format* Get(int index) override { return index >= 0 && index < count ? formats_[index] : nullptr; }

private:
    Oap::Format* formats_[2];
};

class FakeFile final : public Oap::AudioFile {
public:
    const char* Name() override { return "Fake"; }
    int Flags() override { return Oap::CanWrite | Oap::HasOptions; }
    // The whole setting is the raw bytes of rate_, so loading needs a stored blob at least an int
    // long; the one-byte "Broken" preset below is expected not to load.
    bool WriteConfig(Obase::ConfigWrite& stream) override { return stream.writeData(&rate_, sizeof rate_); }
    bool ReadConfig(Obase::ConfigRead& stream) override { return stream.readData(&rate_, sizeof rate_); }
    int Open(const char*, Oap::Format*) override { return 18; }
    int Read(float*, int) override { return -19; }
    int Seek(int64_t) override { return 19; }
    int Close() override { return 0; }
    int Reserved() override { return 18; }
    int Create(const char*, Oap::Format*) override { return 18; }
    int Write(const float*, int) override { return 19; }
    int Finish() override { return 19; }
    int64_t Length() override { return 0; }
    // Each call hands out a new list of the mono and stereo 8000 Hz formats.
    Oap::FormatList* Formats() override { return new FakeList; }
    // Always stereo at the current rate_, which is how a loaded preset's rate becomes visible
    // through choose.
    Oap::Format* CurrentFormat() override { return new FakeFormat(2, rate_, 0); }
    Oap::CueList* GetCues() override { return nullptr; }
    Oap::InfoList* GetInfo() override { return nullptr; }
    Oap::Asker* GetAsker() override { return nullptr; }
    void Attach(Oap::CueList*, Oap::InfoList*, Oap::Asker*) override { }

    void setRate(int rate) { rate_ = rate; }

private:
    int rate_ = 22050; // a fresh object's own setting
};

// Makes a FakeFile only for the name "Fake"; any other name, or null, gives null.
Oap::AudioFile* createFake(const char* name)
{
    return name && std::strcmp(name, "Fake") == 0 ? new FakeFile : nullptr;
}

// The extension list starts with "fk", which becomes the type's extension and its label "Fake
// (*.fk)".
const Oap::TypeEntry fakeTypes[] = { { "Fake", Oap::CanWrite | Oap::HasOptions, "fk, fake" } };
const Oap::Interface fakeInterface = { 1.0f, 1, fakeTypes, createFake, nullptr };

// The builtin modules plus one named "Fake module" that serves the fake interface.
std::vector<AudioModule> modulesWithFake()
{
    std::vector<AudioModule> modules = builtinModules();
    modules.push_back({ "Fake module", &fakeInterface, true });
    return modules;
}

// Each test gets its own settings store, so presets saved in one test never reach another.
class SaveFormatTest : public ::testing::Test {
protected:
    OwnSettings settings;
};

// A WAVE format as a file read from disk reports it: a fixed rate.
Referencer<Oap::Format> waveOnDisk(int tag, int channels, int bits)
{
    int block = channels * bits / 8;
    Referencer<Oap::Format> format(
        new WaveFormat(WaveRecord::make(tag, channels, 44100, block, bits, 44100 * block), 0));
    format->moduleName = builtinModuleName;
    return format;
}

// One row of the proposal table; tag 0 leaves the sound with no format at all.
struct ProposedCase {
    const char* name;
    int tag; // 0: no format of its own
    int formatChannels;
    int bits;
    int soundChannels;
    const char* proposed;
};

class ProposedAttributes : public SaveFormatTest, public ::testing::WithParamInterface<ProposedCase> { };

// The proposal follows the sound's own Wave format while its channel count still fits; otherwise
// it is the 16-bit default for the sound's channel count.
TEST_P(ProposedAttributes, FollowTheSoundsOwnFormatWhenItFits)
{
    const ProposedCase& row = GetParam();
    SaveFormatList list(builtinModules());
    int wave = typeNamed(list, "Wave");
    ASSERT_GE(wave, 0);
    Referencer<Oap::Format> current
        = row.tag ? waveOnDisk(row.tag, row.formatChannels, row.bits) : Referencer<Oap::Format>();
    const TypeTable& table = list.types()[static_cast<size_t>(wave)];
    int entry = proposedEntry(table, row.soundChannels, current.get());
    ASSERT_GE(entry, 0);
    EXPECT_EQ(table.texts[static_cast<size_t>(entry)], row.proposed);
}

INSTANTIATE_TEST_SUITE_P(Table, ProposedAttributes,
    ::testing::Values(ProposedCase { "newStereo", 0, 0, 0, 2, "PCM signed 16 bit, stereo" },
        ProposedCase { "newMono", 0, 0, 0, 1, "PCM signed 16 bit, mono" },
        ProposedCase { "own24Stereo", WaveRecord::Pcm, 2, 24, 2, "PCM signed 24 bit, stereo" },
        ProposedCase { "own8Mono", WaveRecord::Pcm, 1, 8, 1, "PCM unsigned 8 bit, mono" },
        ProposedCase { "ownFloat", WaveRecord::IeeeFloat, 2, 32, 2, "IEEE float signed 32 bit, stereo" },
        // The sound became mono after it was read: its own stereo format no longer fits.
        ProposedCase { "channelsChanged", WaveRecord::Pcm, 2, 24, 1, "PCM signed 16 bit, mono" }),
    [](const auto& info) { return std::string(info.param.name); });

// A format from another module does not count as Wave's own, so Wave proposes its default; the
// fake type, with no format marked default, proposes its first format of the right channel count.
TEST_F(SaveFormatTest, AFormatOfAnotherTypeProposesTheDefault)
{
    std::vector<AudioModule> modules = modulesWithFake();
    SaveFormatList list(modules);
    const TypeTable& wave = list.types()[static_cast<size_t>(typeNamed(list, "Wave"))];
    FakeFormat other(2, 8000, 0);
    other.moduleName = "Fake module";
    EXPECT_EQ(wave.texts[static_cast<size_t>(proposedEntry(wave, 2, &other))], "PCM signed 16 bit, stereo");
    // No format is marked default: the first of the channel count.
    const TypeTable& fake = list.types()[static_cast<size_t>(typeNamed(list, "Fake"))];
    EXPECT_EQ(fake.texts[static_cast<size_t>(proposedEntry(fake, 2, nullptr))], "Fake 8000 stereo");
    EXPECT_EQ(fake.texts[static_cast<size_t>(proposedEntry(fake, 1, nullptr))], "Fake 8000 mono");
}

TEST_F(SaveFormatTest, TypeExtensionIsTheFirstOfTheList)
{
    std::vector<AudioModule> modules = modulesWithFake();
    SaveFormatList list(modules);
    EXPECT_EQ(typeExtension(list.types()[static_cast<size_t>(typeNamed(list, "Wave"))]), "wav");
    EXPECT_EQ(typeExtension(list.types()[static_cast<size_t>(typeNamed(list, "Fake"))]), "fk");
    // "wave" differs from "Wave" only in case and is not found, which typeNamed signals with −1.
    EXPECT_EQ(typeNamed(list, "wave"), -1) << "type names are case-sensitive";
}

struct ExtensionCase {
    const char* name;
    const char* extensions;
    const char* first;
};

class FirstExtension : public testing::TestWithParam<ExtensionCase> { };

// The CD saver and the batch name their files with this: a space left on
// it would end up in every file name.
TEST_P(FirstExtension, IsTheFirstOfTheListTrimmed)
{
    const ExtensionCase& c = GetParam();
    const Oap::TypeEntry type { "Some type", Oap::CanWrite, c.extensions };
    EXPECT_EQ(firstExtension(type), c.first);
}

// A blank first item gives "" rather than skipping on to "wav", and a null list is treated like an
// empty one.
INSTANTIATE_TEST_SUITE_P(Lists, FirstExtension,
    testing::Values(ExtensionCase { "One", "wav", "wav" }, ExtensionCase { "Several", "aif,aiff,afc", "aif" },
        ExtensionCase { "SpacesAfterCommas", "mp3, mp2", "mp3" },
        ExtensionCase { "SpacesAroundTheFirst", "  raw ,pcm", "raw" }, ExtensionCase { "Empty", "", "" },
        ExtensionCase { "None", nullptr, "" }, ExtensionCase { "FirstBlank", " ,wav", "" }),
    [](const auto& info) { return std::string(info.param.name); });

struct DefaultCase {
    const char* name;
    const char* type;
    const char* attributes;
    int channels;
    const char* description; // null: no format
};

class DefaultSave : public SaveFormatTest, public ::testing::WithParamInterface<DefaultCase> { };

// defaultSaveFormat builds the format from a stored type and attribute text; an unknown or empty
// type gives no format, while unknown or empty attributes fall back to the 16-bit entry for the
// channel count.
TEST_P(DefaultSave, FormatFromTheStoredTypeAndAttributes)
{
    const DefaultCase& row = GetParam();
    SaveFormatList list(builtinModules());
    Referencer<Oap::Format> format = defaultSaveFormat(list, row.type, row.attributes, row.channels);
    if (!row.description) {
        EXPECT_FALSE(format);
        return;
    }
    ASSERT_TRUE(format);
    EXPECT_EQ(format->Description(), std::string(row.description));
    EXPECT_EQ(format->Channels(), row.channels);
    EXPECT_STREQ(format->TypeName(), "Wave");
    EXPECT_STREQ(format->moduleName, builtinModuleName);
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultSave,
    ::testing::Values(DefaultCase { "asStored", "Wave", "PCM signed 24 bit, stereo", 2, "PCM signed 24 bit, stereo" },
        // One stored text serves sounds of either channel count.
        DefaultCase { "monoSound", "Wave", "PCM signed 24 bit, stereo", 1, "PCM signed 24 bit, mono" },
        DefaultCase { "unknownAttributes", "Wave", "PCM signed 13 bit, stereo", 2, "PCM signed 16 bit, stereo" },
        DefaultCase { "emptyAttributes", "Wave", "", 1, "PCM signed 16 bit, mono" },
        DefaultCase { "unknownType", "Nothing", "PCM signed 16 bit, stereo", 2, nullptr },
        DefaultCase { "emptyType", "", "", 2, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// The preset entries come from the configuration store, under the group
// "File\" plus the module and type names; "Default" is Custom's own.
TEST_F(SaveFormatTest, CustomAndPresetEntriesReadTheStoredPresets)
{
    // The preset named "Default" becomes the Custom entry's settings at 11025 Hz, while "Loud" at
    // 96000 Hz becomes a preset entry of its own; the writer's moduleName selects where both are
    // stored.
    FakeFile writer;
    writer.moduleName = "Fake module";
    writer.setRate(11025);
    ASSERT_TRUE(savePreset(settings.store(), "File\\", writer, "Default"));
    writer.setRate(96000);
    ASSERT_TRUE(savePreset(settings.store(), "File\\", writer, "Loud"));

    std::vector<AudioModule> modules = modulesWithFake();
    SaveFormatList list(modules, filePresets(settings.store()));
    int type = typeNamed(list, "Fake");
    ASSERT_GE(type, 0);
    const TypeTable& fake = list.types()[static_cast<size_t>(type)];
    EXPECT_EQ(
        fake.texts, (std::vector<std::string> { "Fake 8000 mono", "Fake 8000 stereo", "Custom", "Preset: Loud" }));
    EXPECT_EQ(fake.label, "Fake (*.fk)   <Fake module>");

    Oap::Format* custom = list.choose(type, entryNamed(fake, "Custom"));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->Rate(), 11025);
    EXPECT_STREQ(custom->moduleName, "Fake module");
    Oap::Format* loud = list.choose(type, entryNamed(fake, "Preset: Loud"));
    ASSERT_NE(loud, nullptr);
    EXPECT_EQ(loud->Rate(), 96000);

    // The preset keeps its rate of 96000 while the channels are set to the requested one, although
    // the preset's own format is stereo.
    Referencer<Oap::Format> byDefault = defaultSaveFormat(list, "Fake", "Preset: Loud", 1);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->Rate(), 96000);
    EXPECT_EQ(byDefault->Channels(), 1);
}

TEST_F(SaveFormatTest, APresetThatDoesNotLoadGivesNoFormat)
{
    // A one-byte blob stored as the fake type's preset "Broken", too short for FakeFile's int
    // setting.
    SettingsWriter broken;
    broken.writeData("x", 1);
    broken.save(settings.store(), presetKeyPath("File\\", "Fake module", "Fake", true), "Broken");

    std::vector<AudioModule> modules = modulesWithFake();
    SaveFormatList list(modules, filePresets(settings.store()));
    int type = typeNamed(list, "Fake");
    const TypeTable& fake = list.types()[static_cast<size_t>(type)];
    int entry = entryNamed(fake, "Preset: Broken");
    ASSERT_GE(entry, 0);
    // The entry is still listed, but choosing it gives null and so does defaultSaveFormat, rather
    // than a format with half-read settings.
    EXPECT_EQ(list.choose(type, entry), nullptr);
    EXPECT_FALSE(defaultSaveFormat(list, "Fake", "Preset: Broken", 2));
}

// With no stored "Default", Custom loads nothing and keeps a fresh FakeFile's rate of 22050.
TEST_F(SaveFormatTest, CustomWithoutAStoredDefaultKeepsTheTypesOwnSettings)
{
    std::vector<AudioModule> modules = modulesWithFake();
    SaveFormatList list(modules, filePresets(settings.store()));
    int type = typeNamed(list, "Fake");
    const TypeTable& fake = list.types()[static_cast<size_t>(type)];
    EXPECT_EQ(fake.texts.back(), "Custom");
    Oap::Format* custom = list.choose(type, entryNamed(fake, "Custom"));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->Rate(), 22050);
}

} // namespace
