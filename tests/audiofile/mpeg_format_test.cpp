// The MPEG format's rules: its list, the values it takes, how it matches and
// describes itself, and its stored options.
#include "audiofile/audio_register.h"
#include "audiofile/mpeg.h"
#include "audiofile/mpeg_format.h"
#include "base/referencer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// The list holds nine rates in blocks of 28 entries, each block walking 14 bit rates with a stereo
// entry before a mono one; of the sampled entries, only the 128 kbps pair at 44100 Hz is marked
// default.
TEST(MpegFormatList, HasEveryVersionRateBitRateAndBothChannelCounts)
{
    Referencer<Oap::FormatList> list(makeMpegFormatList());
    // 252 is 9 rates × 14 bit rates × 2 channel counts.
    ASSERT_EQ(list->count, 252);
    // Indices follow rate × 28 + bitRateSlot × 2, plus 1 for mono: 44100 Hz is rate 1 and 128 kbps
    // is slot 8 of 32…320, giving 28 + 16; 84 starts 24000 Hz, whose slots run 8…160 kbps, so 64
    // kbps at 22050 Hz is 84 + 28 + 14.
    struct Entry {
        int index;
        const char* description;
        bool isDefault;
    } entries[] = {
        { 0, "Layer-3, 48000 Hz, 32 kbps, stereo", false },
        { 1, "Layer-3, 48000 Hz, 32 kbps, mono", false },
        { 28 + 16, "Layer-3, 44100 Hz, 128 kbps, stereo", true },
        { 28 + 17, "Layer-3, 44100 Hz, 128 kbps, mono", true },
        { 83, "Layer-3, 32000 Hz, 320 kbps, mono", false },
        { 84, "Layer-3, 24000 Hz, 8 kbps, stereo", false },
        { 84 + 28 + 14, "Layer-3, 22050 Hz, 64 kbps, stereo", false },
        { 251, "Layer-3, 8000 Hz, 160 kbps, mono", false },
    };
    for (const Entry& e : entries) {
        Oap::Format* format = list->Get(e.index);
        ASSERT_TRUE(format) << e.index;
        EXPECT_STREQ(format->Description(), e.description) << e.index;
        EXPECT_EQ((format->Flags() & Oap::DefaultFormat) != 0, e.isDefault) << e.index;
        // Apart from the default mark, every sampled entry carries the same flag bits, 0x38.
        EXPECT_EQ(format->Flags() & ~Oap::DefaultFormat, 0x38) << e.index;
        EXPECT_STREQ(format->TypeName(), "MPEG Audio");
        EXPECT_STREQ(format->Extension(), "mp3");
    }
}

TEST(MpegFormat, TakesOnlyItsRatesAndChannelCounts)
{
    MpegFormat format;
    // Each of the nine rates is taken with 0 and read back unchanged by Rate().
    for (int rate : { 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000 }) {
        EXPECT_EQ(format.SetRate(rate), 0) << rate;
        EXPECT_EQ(format.Rate(), rate);
    }
    // Rates off the list, even ones next to a valid rate, return 18.
    for (int rate : { 0, 96000, 7999, 44101 })
        EXPECT_EQ(format.SetRate(rate), 18) << rate;
    // The refused calls keep the rate from the last accepted call, 8000.
    EXPECT_EQ(format.Rate(), 8000);

    // Each case starts from a fresh format in the given mode: one channel leads to Mono, two
    // channels lead to JointStereo whatever the earlier mode was, and a count of 0 or 3 returns 18
    // with the mode unchanged.
    struct Case {
        MpegFormat::ChannelMode mode;
        int channels;
        int code;
        MpegFormat::ChannelMode modeAfter;
    } cases[] = {
        { MpegFormat::ChannelMode::Stereo, 1, 0, MpegFormat::ChannelMode::Mono },
        { MpegFormat::ChannelMode::Mono, 2, 0, MpegFormat::ChannelMode::JointStereo },
        { MpegFormat::ChannelMode::DualChannel, 2, 0, MpegFormat::ChannelMode::JointStereo },
        { MpegFormat::ChannelMode::Stereo, 2, 0, MpegFormat::ChannelMode::JointStereo },
        { MpegFormat::ChannelMode::JointStereo, 2, 0, MpegFormat::ChannelMode::JointStereo },
        { MpegFormat::ChannelMode::Mono, 1, 0, MpegFormat::ChannelMode::Mono },
        { MpegFormat::ChannelMode::Stereo, 3, 18, MpegFormat::ChannelMode::Stereo },
        { MpegFormat::ChannelMode::Mono, 0, 18, MpegFormat::ChannelMode::Mono },
    };
    for (const Case& c : cases) {
        MpegFormat f;
        f.mode = c.mode;
        EXPECT_EQ(f.SetChannels(c.channels), c.code);
        EXPECT_EQ(f.mode, c.modeAfter);
    }
}

TEST(MpegFormat, VbrBitRateIsTheMeanAndMatchesComparesEveryField)
{
    MpegFormat vbr;
    vbr.bitRate = 128000;
    vbr.maxBitRate = 320000;
    vbr.flags |= MpegFormat::Vbr;
    // With Vbr set, BitRate() is the mean of bitRate and maxBitRate: (128000 + 320000) / 2 =
    // 224000, which is also the figure Description() prints.
    EXPECT_EQ(vbr.BitRate(), 224000);
    EXPECT_STREQ(vbr.Description(), "Layer-3, 44100 Hz, 224 kbps, stereo, VBR");

    MpegFormat base;
    // Each change touches one field of a default format, so all six of these fields must take part
    // in Matches.
    std::vector<void (*)(MpegFormat&)> changes = {
        [](MpegFormat& f) { f.bitRate = 160000; },
        [](MpegFormat& f) { f.rate = 48000; },
        [](MpegFormat& f) { f.mode = MpegFormat::ChannelMode::Mono; },
        [](MpegFormat& f) { f.maxBitRate = 320000; },
        [](MpegFormat& f) { f.headerFlags = MpegFormat::Crc; },
        [](MpegFormat& f) { f.vbrQuality = 3; },
    };
    // Two default formats match, so each mismatch below comes from the one changed field.
    MpegFormat same;
    EXPECT_TRUE(base.Matches(&same));
    for (size_t i = 0; i < changes.size(); ++i) {
        MpegFormat other;
        changes[i](other);
        EXPECT_FALSE(base.Matches(&other)) << i;
    }
}

// An in-memory buffer that acts as both config writer and reader: writes append to data, reads
// consume it from at onward, and the string calls are refused.
class Block final : public Obase::ConfigWrite, public Obase::ConfigRead {
public:
    bool writeString(const char*) override { return false; }
    bool writeData(const void* bytes, int count) override
    {
        auto* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + count);
        return true;
    }
    bool readString(char*, int) override { return false; }
    bool readData(void* bytes, int count) override
    {
        // A read fails without moving at when fewer than count bytes remain; at never passes
        // data.size(), so the subtraction cannot wrap.
        if (data.size() - at < static_cast<size_t>(count))
            return false;
        std::memcpy(bytes, data.data() + at, static_cast<size_t>(count));
        at += static_cast<size_t>(count);
        return true;
    }
    std::vector<uint8_t> data;
    size_t at = 0;
};

// A fresh writer must advertise HasOptions before its config is written.
TEST(MpegOptions, StoreVersionAndSevenFields)
{
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("MPEG Audio"));
    ASSERT_TRUE(writer);
    ASSERT_NE(writer->Flags() & Oap::HasOptions, 0);
    Block block;
    ASSERT_TRUE(writer->WriteConfig(block));
    // 32 bytes are eight 32-bit fields: a version and seven settings.
    ASSERT_EQ(block.data.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(block.data.begin(), block.data.begin() + 8),
        (std::vector<uint8_t> { 1, 0, 0, 0, 0x44, 0xAC, 0, 0 }));

    // A VBR preset at 22050 Hz, mono, read into a fresh object.
    Block preset;
    // The Vbr flag is set, so the third and fourth fields average to the 64 kbps shown: (32000 +
    // 96000) / 2.
    for (int32_t value : { 1, 22050, 32000, 96000, 3, 0x38 | MpegFormat::Vbr, 3, 1 | 8 })
        preset.writeData(&value, 4);
    Referencer<Oap::AudioFile> reader(createBuiltinAudioFile("MPEG Audio"));
    ASSERT_TRUE(reader->ReadConfig(preset));
    Referencer<Oap::Format> format(reader->CurrentFormat());
    EXPECT_STREQ(format->Description(), "Layer-3, 22050 Hz, 64 kbps, mono, VBR");

    Block otherVersion;
    for (int32_t value : { 2, 22050, 32000, 96000, 3, 0x38, 3, 1 })
        otherVersion.writeData(&value, 4);
    // A different version is refused by returning false, not by an exception.
    EXPECT_FALSE(reader->ReadConfig(otherVersion));

    Block shortBlock;
    for (int32_t value : { 1, 22050, 32000 })
        shortBlock.writeData(&value, 4);
    // With only three fields the read runs out mid-record, and ReadConfig throws ConfigException
    // instead of returning false.
    EXPECT_THROW(reader->ReadConfig(shortBlock), Obase::ConfigException);
}

TEST(MpegCreate, RefusesAForeignFormatAndASecondCreate)
{
    Referencer<Oap::AudioFile> other(createBuiltinAudioFile("Wave"));
    Referencer<Oap::Format> wave(other->CurrentFormat());
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("MPEG Audio"));
    // The process id keeps concurrent runs from sharing one output path.
    std::string path = "/tmp/ostrevan-mpeg-create-" + std::to_string(::getpid()) + ".mp3";
    // Create answers 16 both for a format of another type and, below, for an MPEG format whose
    // bitRate is 99.
    EXPECT_EQ(writer->Create(path.c_str(), wave.get()), 16);
    MpegFormat lowBitRate;
    lowBitRate.bitRate = 99;
    EXPECT_EQ(writer->Create(path.c_str(), &lowBitRate), 16);
    MpegFormat format;
    ASSERT_EQ(writer->Create(path.c_str(), &format), 0);
    // A second Create on an object that already has a file open returns 19; Finish then ends the
    // first file with 0.
    EXPECT_EQ(writer->Create(path.c_str(), &format), 19);
    EXPECT_EQ(writer->Finish(), 0);
    std::remove(path.c_str());
}

} // namespace
