#pragma once

#include "audiofile/xiph_file.h"

#include <string>

// FLAC files: written by libFLAC at 8, 16 or 24 bits with the chosen
// compression level, their information as a Vorbis comment, their cues as
// the tracks of a cue sheet whose names and descriptions go with the
// comments (CUE_TRACKnn_TITLE, CUE_TRACKnn_COMMENT); read in place, each
// read decoding only the frames it needs.
class Flac final : public XiphFile {
public:
    Flac()
        : XiphFile(XiphCodec::Flac)
    {
    }
    ~Flac() override;

    // "fLaC" at the start (or an ID3v2 tag before it in a ".flac" file), and
    // no more than two channels: wider streams are left to the system
    // decoders, which mix them down.
    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new Flac; }

    int Flags() override
    {
        return Oap::HasOptions | Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues;
    }

    // Cues beyond this many, at one position with an earlier one or past
    // the end have no track in the cue sheet.
    static constexpr int maxCueTracks = 254;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override { }
};
