#pragma once

#include "audiofile/xiph_file.h"

#include <string>

// Ogg Vorbis files written by libvorbisenc at a quality from -1 to 10, their
// information as Vorbis comments. Such files are opened by the system
// decoders, which read those comments too.
class OggVorbis final : public XiphFile {
public:
    OggVorbis()
        : XiphFile(XiphCodec::Vorbis)
    {
    }
    ~OggVorbis() override;

    static Oap::AudioFile* create() { return new OggVorbis; }

    int Flags() override { return Oap::HasOptions | Oap::CanWrite | Oap::StoresInfo; }

protected:
    // Reading is the system decoders': an object of this type reads nothing.
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override { }
};
