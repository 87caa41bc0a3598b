#pragma once

#include "base/file.h"
#include "storage/audio_storage.h"

#include <atomic>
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
    // Creates the file in folder (the system's temporary folder when empty
    // or when it cannot be made there); throws 1 or 4 on failure.
    FileStorage(int64_t capacity, int channels, int rate, bool growable, const std::string& folder);
    // Takes over a complete temporary file another run of the program left
    // (its frames as the file holds them, not growable), deleted when the
    // store dies as if made here; throws 2 when it cannot be opened, 8 when
    // it is not such a file.
    static RegionRef adopt(const std::string& fileName);
    struct Adopted {};
    // Made through adopt only.
    FileStorage(Adopted, std::string fileName, File file, int channels, int rate, int64_t length);
    ~FileStorage() override;

    int32_t read(float* buffer, int64_t position, int32_t count) override;
    void write(const float* buffer, int64_t position, int32_t count) override;

    const std::string& fileName() const { return fileName_; }
    int64_t capacity() const;
    int rate() const { return rate_; }
    // Puts the frames written so far on the disk, once: a record that names
    // this store must not outlive its frames when the machine stops.
    bool syncOnce();

private:
    int64_t byteOffset(int64_t position) const { return TemporaryFileLayout::headerBytes + position * frameBytes(); }

    std::string fileName_;
    File file_;
    // Reads use positioned transfers and need no lock; the lock keeps the
    // single writer's capacity and length updates in one piece.
    mutable std::mutex writeLock_;
    int64_t capacity_;
    bool growable_;
    int rate_;
    std::atomic<bool> synced_{false};
};
