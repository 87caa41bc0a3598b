/*
 * Builds the settings a new store starts with and writes them in one transaction. These are
 * presets for the built-in volume, fade and loudness effects, as binary settings blocks assembled
 * here, plus the MP3, FLAC, Ogg Vorbis and Opus save settings, which are serialised by their
 * format classes. The install folder is recorded as well. Each preset becomes a binary value named
 * after the preset under its effect's or format's preset key.
 */
#include "app/factory_presets.h"

#include "audiofile/audio_register.h"
#include "audiofile/mpeg_format.h"
#include "audiofile/xiph_format.h"
#include "config/presets.h"
#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "effects/builtin_effects.h"
#include "effects/fade.h"
#include "effects/loudness.h"
#include "effects/volume.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// Settings blocks are little-endian whatever the machine.
void appendDouble(ConfigBytes& block, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Byte i is bits shifted right by 8·i, so the least significant byte comes first.
    for (int i = 0; i < 8; ++i)
        block.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

ConfigBytes volumeBlock(double decibels)
{
    ConfigBytes block;
    // The block holds a gain converted from decibels as 10^(dB/20): -6 dB stores about 0.501 and
    // +6 dB about 1.995.
    appendDouble(block, std::pow(10.0, decibels * 0.05));
    return block;
}

// Levels are gains on a straight line, decibels on a logarithmic one.
ConfigBytes fadeBlock(double from, double to, bool logarithmic)
{
    ConfigBytes block;
    // 17 bytes: the start level, then the end level, then one flag byte set to 1 for logarithmic.
    appendDouble(block, from);
    appendDouble(block, to);
    block.push_back(logarithmic ? 1 : 0);
    return block;
}

ConfigBytes loudnessBlock(double target, double ceiling)
{
    ConfigBytes block;
    // 16 bytes: the target, then the ceiling.
    appendDouble(block, target);
    appendDouble(block, ceiling);
    return block;
}

struct FactoryPreset {
    const char* effect;
    const char* name;
    ConfigBytes block;
};

std::vector<FactoryPreset> factoryPresets()
{
    return {
        { volumeDescriptor.name, "-6 дБ", volumeBlock(-6) },
        { volumeDescriptor.name, "-3 дБ", volumeBlock(-3) },
        { volumeDescriptor.name, "+3 дБ", volumeBlock(3) },
        { volumeDescriptor.name, "+6 дБ", volumeBlock(6) },
        { fadeInDescriptor.name, "Линейно из тишины", fadeBlock(0.0, 1.0, false) },
        { fadeInDescriptor.name, "С половины громкости", fadeBlock(0.5, 1.0, false) },
        { fadeInDescriptor.name, "От -40 дБ", fadeBlock(-40.0, 0.0, true) },
        { fadeOutDescriptor.name, "Линейно в тишину", fadeBlock(1.0, 0.0, false) },
        { fadeOutDescriptor.name, "До половины громкости", fadeBlock(1.0, 0.5, false) },
        { fadeOutDescriptor.name, "До -40 дБ", fadeBlock(0.0, -40.0, true) },
        // The delivery targets of broadcast (EBU R128), podcasts and streaming.
        { loudnessDescriptor.name, "Broadcast -23 LUFS", loudnessBlock(-23, -1) },
        { loudnessDescriptor.name, "Podcast -16 LUFS", loudnessBlock(-16, -1) },
        { loudnessDescriptor.name, "Streaming -14 LUFS", loudnessBlock(-14, -1) },
    };
}

struct MpegPreset {
    const char* name;
    int rate;
    MpegFormat::ChannelMode mode;
    int bitRate;
    int maxBitRate;
    int vbrQuality; // below 0: no VBR
};

// The MP3 settings offered on saving besides the plain formats.
constexpr MpegPreset mpegPresets[] = {
    { "128 кбит/с, joint stereo", 44100, MpegFormat::ChannelMode::JointStereo, 128000, 128000, -1 },
    { "192 кбит/с, joint stereo", 44100, MpegFormat::ChannelMode::JointStereo, 192000, 192000, -1 },
    { "320 кбит/с, joint stereo", 44100, MpegFormat::ChannelMode::JointStereo, 320000, 320000, -1 },
    { "VBR, качество 2", 44100, MpegFormat::ChannelMode::JointStereo, 32000, 320000, 2 },
    { "Речь, 32 кбит/с, моно", 22050, MpegFormat::ChannelMode::Mono, 32000, 32000, -1 },
};

void writeMpegPresets(ConfigStore& store)
{
    // All MP3 presets share one key, and each one is a value named after the preset.
    SettingsKey key(store, presetKeyPath("File\\", builtinModuleName, MpegFormat::typeName, true));
    for (const MpegPreset& preset : mpegPresets) {
        MpegFormat settings;
        // Constant-rate presets give the same bit rate and maximum. The VBR preset sets the Vbr
        // flag and its quality, and spans 32000 to 320000.
        settings.rate = preset.rate;
        settings.mode = preset.mode;
        settings.bitRate = preset.bitRate;
        settings.maxBitRate = preset.maxBitRate;
        if (preset.vbrQuality >= 0) {
            settings.flags |= MpegFormat::Vbr;
            settings.vbrQuality = preset.vbrQuality;
        }
        SettingsWriter block;
        settings.write(block);
        key.writeBinary(preset.name, block.data(), static_cast<size_t>(block.size()));
    }
}

struct XiphPreset {
    XiphCodec codec;
    const char* name;
    int setting;
    int bits; // FLAC only
};

// The FLAC, Ogg Vorbis and Opus settings offered on saving besides the
// plain formats.
constexpr XiphPreset xiphPresets[] = {
    { XiphCodec::Flac, "Fastest, level 0", 0, 16 },
    { XiphCodec::Flac, "Smallest, level 8", 8, 16 },
    { XiphCodec::Flac, "24 bit, level 5", 5, 24 },
    { XiphCodec::Vorbis, "Speech, quality 1", 1, 16 },
    { XiphCodec::Vorbis, "Music, quality 6", 6, 16 },
    { XiphCodec::Vorbis, "Archive, quality 9", 9, 16 },
    { XiphCodec::Opus, "Speech, 32 kbps", 32, 16 },
    { XiphCodec::Opus, "Music, 128 kbps", 128, 16 },
    { XiphCodec::Opus, "Transparent, 192 kbps", 192, 16 },
};

void writeXiphPresets(ConfigStore& store)
{
    for (const XiphPreset& preset : xiphPresets) {
        // The key depends on the codec, so it is opened again for each preset. setting is used as
        // a level, a quality or a bit rate according to the codec, as the table's names show.
        SettingsKey key(store, presetKeyPath("File\\", builtinModuleName, XiphFormat::typeNameOf(preset.codec), true));
        XiphFormat settings(preset.codec);
        settings.setting = preset.setting;
        settings.bits = preset.bits;
        SettingsWriter block;
        settings.write(block);
        key.writeBinary(preset.name, block.data(), static_cast<size_t>(block.size()));
    }
}

} // namespace

bool installFactoryPresets(ConfigStore& store, std::string_view installFolder)
{
    try {
        SettingsKey product(store);
        // The commit is reached only after every write has succeeded; any exception skips it and
        // the function returns false.
        ConfigTransaction transaction(store);
        for (const FactoryPreset& preset : factoryPresets()) {
            SettingsKey key(store, presetKeyPath("Effect\\", builtinEffectModuleName, preset.effect, true));
            key.writeBinary(preset.name, preset.block.data(), preset.block.size());
        }
        writeMpegPresets(store);
        writeXiphPresets(store);
        // The install folder goes into the product key, beside the presets.
        product.writeText(installFolderValue, installFolder);
        transaction.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool presetsInstalled(ConfigStore& store)
{
    try {
        SettingsKey product(store);
        // A store that throws while being checked counts as not installed.
        return product.keyExists(presetsKey);
    } catch (const std::exception&) {
        return false;
    }
}
