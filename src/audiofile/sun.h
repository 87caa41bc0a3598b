#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/type_format.h"

// Sun/NeXT AU files: a 24-byte header whose magic tells the byte order of
// the header and of the samples (".snd" big-endian, "dns." little-endian);
// PCM, µ-law and A-law samples read in place. Saved files are big-endian.
class Sun final : public AudioBase {
public:
    enum Encoding : int { MuLaw = 1, Pcm8 = 2, Pcm16 = 3, Pcm24 = 4, Pcm32 = 5, Float = 6, Double = 7, ALaw = 27 };

    Sun() = default;
    ~Sun() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new Sun; }
    static const TypeFormat::Rules rules;

    const char* Name() override { return "Sun"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite; }
    Oap::FormatList* Formats() override;
    Oap::Format* CurrentFormat() override;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;

private:
    int encoding_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    bool web_ = false;
    int writeEncoding_ = 0;
    int writeChannels_ = 0;
    int writeRate_ = 0;
};
