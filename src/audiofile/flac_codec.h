#pragma once

#include "audiofile/codec.h"

#include <memory>
#include <string>
#include <vector>

// FLAC streams decoded by libFLAC straight from the file: a seek goes
// through the stream's seek table (or libFLAC's search when there is none)
// to the frame that holds the position, so a file is read in place as a
// WAVE file is, never decoded whole.
class FlacDecoder final : public AudioDecoder {
public:
    // fileBytes: the size of the whole file, which libFLAC's seek needs.
    FlacDecoder(std::unique_ptr<CodecReader> reader, int channels, int bits, int64_t fileBytes);
    ~FlacDecoder() override;

    void open() override;
    void close() override;
    int read(float* buffer, int frames) override;
    // A refused or failed seek is Oerr::CannotSeek.
    void seek(int64_t frame) override;

    struct Handle; // the libFLAC side, whose callbacks fill the decoded block

private:
    std::unique_ptr<Handle> handle_;
    int bits_;
    int64_t fileBytes_;
};

// The sample data of a stream, converted to our floats as the file's
// sample size asks: 8, 16 and 24 bits as every other type converts them.
float flacSampleToFloat(int32_t sample, int bits);
int32_t flacSampleFromFloat(float sample, int bits);

// FLAC streams encoded by libFLAC into the type's output file: libFLAC
// writes the stream info, the tags as a Vorbis comment, a seek table with
// a point every ten seconds, the cues as a cue sheet, and padding, and rewrites the stream info and
// seek table when the stream is done.
class FlacEncoder final : public AudioEncoder {
public:
    struct Setup {
        int channels;
        int bits;
        int rate;
        int level;
        int64_t expectedFrames; // 0 when unknown: no seek table then
        std::vector<std::string> comments;
        // Where the tracks of a cue sheet start, ascending and before
        // expectedFrames, which is its lead-out; none for no cue sheet.
        std::vector<int64_t> cueFrames;
    };
    FlacEncoder(File& file, Setup setup);
    ~FlacEncoder() override;

    // A setting libFLAC refuses is Oerr::NoCodec.
    void open() override;
    int write(const float* buffer, int frames) override;
    void close() override;

    struct Handle;

private:
    std::unique_ptr<Handle> handle_;
    File& file_;
    Setup setup_;
};
