#pragma once

#include "audiofile/raw_format.h"
#include "ostrevan/audio_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The layout an opened media file is delivered in: 32-bit floats, decoded
// once as a whole, of a length the container may only estimate.
class SystemFormat final : public RawFormat {
public:
    SystemFormat();
    RawFormat* copy() const override { return new SystemFormat(*this); }
    const char* TypeName() override { return "System"; }
    const char* Extension() override { return "m4a"; }
};

// Every other media file FFmpeg's libraries decode (compressed audio,
// film soundtracks), read only. More than two channels are mixed down to
// stereo. The file is opened by its own name alone: a container that names
// other files or addresses (playlists, concatenations) cannot make it read
// anything else.
class MediaFile final : public Oap::AudioFile {
public:
    MediaFile();
    ~MediaFile() override;

    // The extensions the type list offers for these files; and those of
    // every file decoded here, FLAC of more than two channels among them,
    // which the FLAC type leaves to these decoders.
    static constexpr const char extensions[] = "avi, mp2, mov, mpg, mp4, ac3, aac, wmv, m4a, ogg, opus";
    static constexpr const char decodedExtensions[] = "avi, mp2, mov, mpg, mp4, ac3, aac, wmv, m4a, flac, ogg, opus";

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new MediaFile; }

    const char* Name() override { return "System"; }
    int Flags() override { return Oap::CanRead; }
    int Open(const char* path, Oap::Format* format) override;
    int Read(float* buffer, int frames) override;
    int Seek(int64_t frame) override;
    int Close() override;
    int Reserved() override { return 18; }
    int Create(const char*, Oap::Format*) override { return 18; }
    int Write(const float*, int) override { return 18; }
    int Finish() override { return 18; }
    int64_t Length() override { return length_; }
    Oap::FormatList* Formats() override { return nullptr; }
    Oap::Format* CurrentFormat() override;
    Oap::CueList* GetCues() override { return cues_; }
    Oap::InfoList* GetInfo() override { return info_; }
    Oap::Asker* GetAsker() override { return asker_; }
    void Attach(Oap::CueList* cues, Oap::InfoList* info, Oap::Asker* asker) override;

private:
    struct Stream;

    int openStream();
    // The container's tags into the information list, its chapters into
    // the cue list.
    void readTags();
    // Decodes the next packets until samples are pending; false at the end.
    bool decodeMore();
    bool convert(const struct AVFrame* frame);

    Oap::CueList* cues_ = nullptr;
    Oap::InfoList* info_ = nullptr;
    Oap::Asker* asker_ = nullptr;
    std::string path_;
    std::string complaint_; // the libraries' words when the file would not open
    std::unique_ptr<Stream> stream_;
    SystemFormat layout_;
    int64_t length_ = 0;
    int64_t position_ = 0;
    std::vector<float> pending_; // decoded interleaved frames not yet delivered
    size_t taken_ = 0; // samples of pending_ already delivered
};
