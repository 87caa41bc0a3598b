#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/type_format.h"

#include <utility>
#include <vector>

// Sound data spread over a file in segments (file offset, length), read as
// one continuous region.
class VocReader final : public NamedFileReader {
public:
    VocReader(std::string path, std::vector<std::pair<int64_t, int64_t>> segments);

    void open() override;
    bool seek(int64_t offset) override;
    int64_t read(void* buffer, int64_t bytes) override;

private:
    std::vector<std::pair<int64_t, int64_t>> segments_;
    int64_t total_ = 0;
    int64_t position_ = 0;
    size_t segment_ = 0; // holding position_
    int64_t segmentStart_ = 0; // position_ of its first byte
};

// Writes sound data into blocks whose 24-bit sizes stay below the limit: a
// full block gets its size and a continuation block begins. Closing ends
// the last block and writes the terminator.
class VocWriter final : public CodecWriter {
public:
    // The size field of the first block is at sizeOffset and already counts
    // headBytes (the block's own fields before the samples).
    VocWriter(File& file, int64_t sizeOffset, int64_t headBytes);

    static constexpr int64_t blockLimit = 7340032;

    void open() override { }
    void close() override;
    int64_t write(const void* buffer, int64_t bytes) override;

private:
    void patchSize();

    File& file_;
    int64_t sizeOffset_;
    int64_t blockBytes_;
    bool closed_ = false;
};

// Creative Voice files: blocks of 8-bit unsigned or 16-bit signed PCM,
// A-law or µ-law, with the rate in the blocks' own fields.
class Voc final : public AudioBase {
public:
    enum Codec : int { Pcm8 = 0, Pcm16 = 4, ALaw = 6, MuLaw = 7 };

    Voc() = default;
    ~Voc() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new Voc; }
    static const TypeFormat::Rules rules;

    const char* Name() override { return "Sound Blaster"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite; }
    Oap::FormatList* Formats() override;
    Oap::Format* CurrentFormat() override;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override { }

private:
    int codec_ = 0;
    int channels_ = 0;
    int rate_ = 0;
};
