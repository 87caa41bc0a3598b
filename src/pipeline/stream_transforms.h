#pragma once

#include "base/referencer.h"
#include "storage/virtual_sound.h"
#include "ostrevan/audio_file.h"
#include "ostrevan/transform.h"
#include "storage/region.h"

#include <cstdint>

// The heads and the tail of a chain: reading a document range or an open
// file, and writing into a store.

// Frames [start, end) of a document. Its channel mask is the document's
// channel selection unless one is given.
class TransformReader : public Ofx::Transform {
public:
    TransformReader(VirtualSound& document, int64_t start, int64_t end);
    TransformReader(VirtualSound& document, int64_t start, int64_t end, int32_t channelMask);

    void reset() override { current_ = start_; }
    double position() override { return static_cast<double>(current_) / sampleRate; }
    double startTime() override { return static_cast<double>(start_) / sampleRate; }
    double endTime() override { return static_cast<double>(end_) / sampleRate; }
    // Never reads beyond end; a count above one block is cut to one block.
    int32_t read(float* buffer, int32_t count) override;
    // Moves to the frame nearest seconds when it lies within [start, end].
    bool seek(double seconds) override;

    int64_t current() const { return current_; }

private:
    VirtualSound::Reader reader_;
    int64_t start_;
    int64_t end_;
    int64_t current_;
};

// Stores every frame that passes through it into target, from frame 0 on.
class TransformWriter : public Ofx::Transform {
public:
    explicit TransformWriter(Region* target);

    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    int64_t written() const { return writePosition_; }

private:
    RegionRef target_;
    int64_t writePosition_ = 0;
};

// The frames of an open audio file; the file is closed and released with
// the transform.
class FileTransform : public Ofx::Transform {
public:
    explicit FileTransform(Referencer<Oap::AudioFile> file);
    ~FileTransform() override;

    void reset() override;
    double position() override { return static_cast<double>(position_) / sampleRate; }
    double startTime() override { return 0.0; }
    double endTime() override { return static_cast<double>(length_) / sampleRate; }
    // The file's errors come back as −n, so that a merge or a save sees the
    // failure; only the real end of the file reads 0.
    int32_t read(float* buffer, int32_t count) override;

private:
    Referencer<Oap::AudioFile> file_;
    int64_t length_;
    int64_t position_ = 0;
    int32_t seekError_ = 0; // a failed rewind, reported by the next read
};
