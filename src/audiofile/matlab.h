#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/type_format.h"

// MATLAB level-4 files: a sequence of matrices, each a header of five
// 32-bit words, a name and the data column by column. The sound is the
// matrix named "wavedata", or else the first numeric one; its rate comes
// from a 1 x 1 matrix "samplingrate" or "samplerate".
class Matlab final : public AudioBase {
public:
    // The precision digit of a matrix type.
    enum Precision : int { Double = 0, Float = 1, Int32 = 2, Int16 = 3, Uint16 = 4 };

    Matlab() = default;
    ~Matlab() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new Matlab; }
    static const TypeFormat::Rules rules;

    const char* Name() override { return "Matlab"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite; }
    Oap::FormatList* Formats() override;
    Oap::Format* CurrentFormat() override;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;

private:
    int precision_ = 0;
    bool bigEndian_ = false;
    int channels_ = 0;
    int rate_ = 0;
    int writePrecision_ = 0;
    bool writeBigEndian_ = false;
    int writeChannels_ = 0;
    int64_t soundHeader_ = 0;
};
