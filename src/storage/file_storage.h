#pragma once

#include "base/file.h"
#include "storage/audio_storage.h"

#include <cstdint>
#include <mutex>
#include <string>

// The temporary sample file: "OVTM", the rate (u32 LE), the channel count
// (u16 LE), two zero bytes, then interleaved little-endian 32-bit floats.
namespace TemporaryFileLayout {
constexpr char magic[4] = {'O', 'V', 'T', 'M'};
constexpr int64_t headerBytes = 12;
} // namespace TemporaryFileLayout

// Frames in a temporary file on disk, so that sounds far larger than memory
// can be edited. The file is deleted when the store dies.
class FileStorage final : public AudioStorage {
public:
    // Creates the file in the temporary folder; throws 1 or 4 on failure.
    FileStorage(int64_t capacity, int channels, int rate, bool growable);
    ~FileStorage() override;

    int32_t read(float* buffer, int64_t position, int32_t count) override;
    void write(const float* buffer, int64_t position, int32_t count) override;

    const std::string& fileName() const { return fileName_; }
    int64_t capacity() const;

private:
    int64_t byteOffset(int64_t position) const { return TemporaryFileLayout::headerBytes + position * frameBytes(); }

    std::string fileName_;
    File file_;
    // Reads use positioned transfers and need no lock; the lock keeps the
    // single writer's capacity and length updates in one piece.
    mutable std::mutex writeLock_;
    int64_t capacity_;
    bool growable_;
};
