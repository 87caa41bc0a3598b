/*
 * Makes the stores that hold a document's samples. createStorage picks a memory, temporary-file or
 * silent store by kind. openSourceStore either wraps a sound file, read in place, in an
 * AudioFileStorage given the StorageContext, or, for formats flagged to be decoded whole, streams
 * the file through decodeWhole into a new store of the requested kind. Allocation failure comes
 * out as an Oerr exception rather than std::bad_alloc.
 */
#include "storage/store_factory.h"

#include "base/errors.h"
#include "base/shown_progress.h"
#include "storage/audio_file_storage.h"
#include "storage/file_storage.h"
#include "storage/memory_storage.h"
#include "storage/region_silence.h"
#include "storage/storage_context.h"
#include "storage/temporary_files.h"

#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

RegionRef createStorage(
    int64_t length, int channels, int kind, bool growable, int rate, const std::string& temporaryFolder)
{
    // Only std::bad_alloc is translated; errors the stores raise themselves pass through
    // unchanged.
    try {
        switch (kind) {
        case MemoryKind:
            return makeRegion<MemoryStorage>(channels, length, growable);
        case TempFileKind:
            return makeRegion<FileStorage>(length, channels, rate, growable, temporaryFolder);
        case SilenceKind:
            return makeRegion<RegionSilence>(length, channels);
        // DefaultKind lands here too, so callers must resolve it to a real kind first, as
        // VirtualSound::createStorage does.
        default:
            return {};
        }
    } catch (const std::bad_alloc&) {
        throw Oerr::Exception(Oerr::OutOfMemory);
    }
}

namespace {

// Frames per decoding pass; the buffer holds this many frames of every channel, so a stereo file
// uses 65536 floats.
constexpr int32_t decodeFrames = 32768;

RegionRef decodeWhole(
    Oap::AudioFile& file, Oap::Format& format, const SourceStoreRequest& request, const std::string& temporaryFolder)
{
    int channels = format.Channels();
    int rate = format.Rate();
    bool growable = (format.Flags() & Oap::InexactLength) != 0;
    int64_t length = file.Length();
    RegionRef store = createStorage(length, channels, request.kind, growable, rate, temporaryFolder);
    if (!store)
        throw Oerr::Exception(Oerr::InvalidParameter);

    std::vector<float> buffer(static_cast<size_t>(decodeFrames) * channels);
    Ofx::Progress* progress = request.progress;
    // A zero rate would divide by zero; instead progress stays at zero seconds throughout.
    double secondsPerFrame = rate > 0 ? 1.0 / rate : 0.0;
    ShownProgress shown(progress, "Декомпрессия файла", 0.0, length * secondsPerFrame);

    int64_t position = 0;
    for (;;) {
        int got = file.Read(buffer.data(), decodeFrames);
        // A negative count carries an error code, negated.
        if (got < 0)
            throw Oerr::Exception(-got);
        if (got == 0)
            break;
        store->write(buffer.data(), position, got);
        position += got;
        // Progress is counted in seconds decoded. A false answer from update cancels, and the
        // partly filled store is released as the exception unwinds its reference.
        if (progress && !progress->update(position * secondsPerFrame))
            throw Oerr::Exception(Oerr::Cancelled);
    }
    file.Close();
    return store;
}

} // namespace

RegionRef openSourceStore(
    StorageContext& storage, Referencer<Oap::AudioFile> file, Oap::Format& format, const SourceStoreRequest& request)
{
    RegionRef store;
    if (format.Flags() & Oap::DecodeWhole) {
        store = decodeWhole(*file, format, request, storage.temporaryFolder());
    } else {
        store = makeRegion<AudioFileStorage>(
            storage, request.fileName, std::move(file), format.Channels(), request.keepsFileOpen);
        static_cast<AudioFileStorage&>(*store).keepLists(request.cues, request.info);
    }
    // A file with no frames gives null on both paths, so callers never receive an empty source
    // store.
    if (store->length() == 0)
        return {};
    return store;
}
