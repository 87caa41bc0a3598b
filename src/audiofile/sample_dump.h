#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/type_format.h"

// MIDI sample dumps: a 21-byte dump header, then packets of 127 bytes that
// each carry 120 bytes of 7-bit groups, the samples unsigned and
// left-aligned in their groups.
class SampleDump final : public AudioBase {
public:
    SampleDump() = default;
    ~SampleDump() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new SampleDump; }
    static const TypeFormat::Rules rules;

    const char* Name() override { return "MIDI Instrument Sample"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite; }
    Oap::FormatList* Formats() override;
    Oap::Format* CurrentFormat() override;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;

private:
    int bits_ = 0;
    int rate_ = 0;
    int writeBits_ = 0;
    int writeRate_ = 0;
};

// Sample Vision files: a 116-byte header, 16-bit signed little-endian mono
// samples, and a 215-byte trailer of loops, markers and the rate.
class SampleVision final : public AudioBase {
public:
    SampleVision() = default;
    ~SampleVision() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new SampleVision; }
    static const TypeFormat::Rules rules;

    const char* Name() override { return "Sample Vision"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite; }
    Oap::FormatList* Formats() override;
    Oap::Format* CurrentFormat() override;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;

private:
    int rate_ = 0;
    int writeRate_ = 0;
};
