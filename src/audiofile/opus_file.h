#pragma once

#include "audiofile/xiph_file.h"

#include <string>

// Opus files written by libopusenc at a bit rate from 6 to 510 kb/s with
// VBR, always at 48000 Hz: a sound at another rate is converted on the way
// as any save to a fixed rate is. Their information goes as Vorbis
// comments. Such files are opened by the system decoders.
class OpusFile final : public XiphFile {
public:
    OpusFile()
        : XiphFile(XiphCodec::Opus)
    {
    }
    ~OpusFile() override;

    static Oap::AudioFile* create() { return new OpusFile; }

    int Flags() override { return Oap::HasOptions | Oap::CanWrite | Oap::StoresInfo; }

protected:
    // Reading is the system decoders': an object of this type reads nothing.
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override { }
};
