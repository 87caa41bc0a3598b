#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/type_format.h"

// Headerless telephony voice files: 4-bit ADPCM, µ-law or A-law, mono, at a
// rate the format chosen on opening gives (its extra value is the offset of
// the first sample byte).
class Vox final : public AudioBase {
public:
    enum Codec : int { Adpcm = 0, MuLaw = 1, ALaw = 2 };

    Vox() = default;
    ~Vox() override { shutdown(); }

    static Oap::AudioFile* create() { return new Vox; }
    static const TypeFormat::Rules rules;

    const char* Name() override { return "Dialogic"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite | Oap::Headerless; }
    Oap::FormatList* Formats() override;
    Oap::Format* CurrentFormat() override;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override { }

private:
    int codec_ = Adpcm;
    int rate_ = 0;
    int offset_ = 0;
};
