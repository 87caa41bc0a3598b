#pragma once

#include "audiofile/codec.h"
#include "audiofile/mpeg_format.h"

#include <memory>

// Layer III streams decoded by libmpg123, fed the file's bytes block by
// block and giving float samples straight into the caller's buffer.
class MpegDecoder final : public AudioDecoder {
public:
    MpegDecoder(std::unique_ptr<CodecReader> reader, int channels, int rate);
    ~MpegDecoder() override;

    void open() override;
    void close() override;
    int read(float* buffer, int frames) override;
    // Decodes again from the start up to the frame: the stream holds no
    // index, and the host decodes such files once, whole.
    void seek(int64_t frame) override;

private:
    void start();
    // False at the end of the input.
    bool feed();

    struct Handle;
    std::unique_ptr<Handle> handle_;
    int rate_;
    bool inputEnded_ = false;
};

// Layer III streams encoded by libmp3lame. The first frame of the stream
// is the encoder's information frame, rewritten when the stream is done
// (at dataStart in the file) so that players know its length and how to
// seek in VBR streams.
class MpegEncoder final : public AudioEncoder {
public:
    MpegEncoder(File& file, int64_t dataStart, const MpegFormat& format);
    ~MpegEncoder() override;

    // A refused setting is Oerr::NoCodec.
    void open() override;
    int write(const float* buffer, int frames) override;
    // Flushes, then writes the information frame.
    void close() override;

private:
    void encoded(int bytes);

    struct Handle;
    std::unique_ptr<Handle> handle_;
    File& file_;
    int64_t dataStart_;
    MpegFormat format_;
};
