#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/file_type_choices.h"
#include "audiofile/wave_record.h"

#include <optional>
#include <string>

// One sample format of the "Wave" type: a WAVE format record and its flags.
// A compressed record is described by the service of the type that listed
// it (null: the FFmpeg bridge).
class WaveFormat final : public Oap::Format {
public:
    WaveFormat(WaveRecord record, int flags, CompressionService* compression = nullptr)
        : record_(std::move(record))
        , flags_(flags)
        , compression_(compression)
    {
    }

    int SetChannels(int channels) override;
    int SetRate(int rate) override;
    int Reserved(int) override { return 18; }
    int Flags() override { return flags_; }
    int Channels() override { return record_.channels(); }
    int Rate() override { return static_cast<int>(record_.rate()); }
    int BitRate() override;
    bool Matches(Oap::Format* other) override;
    Oap::Format* Clone() override;
    const char* TypeName() override { return "Wave"; }
    const char* Description() override;
    const char* Extension() override { return "wav"; }

    const WaveRecord& record() const { return record_; }

private:
    WaveRecord record_;
    int flags_;
    CompressionService* compression_;
    std::string description_;
};

// RIFF WAVE files: PCM, IEEE float, A-law and µ-law in place; other format
// tags through the system's compression service. Cues travel in "cue " and
// "LIST"/"adtl", information in "LIST"/"INFO". Files past the 32-bit sizes
// are RF64 (or BW64) with a "ds64" chunk, read in place like the rest, and
// so is Wave64; a save whose sizes pass 4 GB is written as RF64.
class Wave final : public AudioBase {
public:
    explicit Wave(const FileTypeChoices& choices = {})
        : choices_(choices)
    {
    }
    ~Wave() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create(const FileTypeChoices& choices = {}) { return new Wave(choices); }

    // The largest size a plain RIFF file is written with: 0xFFFFFFFE, as
    // 0xFFFFFFFF marks an RF64 size. Tests lower it to see the RF64 path.
    void setPlainSizeLimit(int64_t bytes) { plainSizeLimit_ = bytes; }

    const char* Name() override { return "Wave"; }
    int Flags() override;
    Oap::FormatList* Formats() override;
    Oap::Format* CurrentFormat() override;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;

private:
    FileTypeChoices choices_;
    std::optional<WaveRecord> record_; // of the open file
    int openFlags_ = 0;
    WaveRecord writeRecord_;
    int writeFlags_ = 0;
    int64_t dataStart_ = 0;
    int64_t plainSizeLimit_ = 0xFFFFFFFE;
    bool reserved_ = false; // a "JUNK" chunk holds the place of "ds64"
};
