/*
 * Records from the sound server into a ring buffer that the engine reads. openPulseCapture makes a
 * corked record stream with small fragments, waits until it is ready, and wraps it in
 * PulseCapture. start uncorks it; stop corks and flushes it. On the loop's thread, the read
 * callback appends whole frames to the ring while capturing and counts frames that do not fit as
 * overruns. The engine reads through lock, and unlock consumes what it took.
 */
#include "devices/pulse_capture.h"

#include "devices/pulse_stream.h"

#include <algorithm>
#include <atomic>

namespace {

class PulseCapture : public CaptureBuffer, private PulseStream {
public:
    PulseCapture(std::shared_ptr<PulseConnection> connection, pa_stream* stream, uint32_t bytes, uint32_t frameBytes)
        : PulseStream(std::move(connection), stream, bytes)
        , frameBytes_(frameBytes)
    {
        LoopLock held(connection_->loop);
        // Registered under the loop lock because the loop's thread may already be running this
        // stream's callbacks.
        pa_stream_set_read_callback(stream_, onReadable, this);
    }
    uint32_t bytes() const override { return ring_.size(); }
    bool status(bool& capturing) override
    {
        LoopLock held(connection_->loop);
        capturing = capturing_ && !gone();
        return !gone();
    }
    bool readCursor(uint32_t& cursor) override
    {
        // The cursor is read from the ring without the lock; the lock is taken only for gone().
        cursor = ring_.publishedEnd();
        LoopLock held(connection_->loop);
        return !gone();
    }
    bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) override
    {
        regions = ring_.regions(offset, bytes);
        return regions.first != nullptr;
    }
    bool unlock(const BufferRegions& regions) override
    {
        // Consuming up to the end of the regions read makes room for the next appends.
        ring_.consume(ring_.endOf(regions));
        return true;
    }
    bool start() override
    {
        LoopLock held(connection_->loop);
        if (gone())
            return false;
        capturing_ = true;
        cork(false);
        return !gone();
    }
    bool stop() override
    {
        LoopLock held(connection_->loop);
        capturing_ = false;
        if (!gone()) {
            cork(true);
            // Corking and flushing only touch a stream that still exists; stop succeeds even when
            // it is gone.
            flush();
        }
        return true;
    }
    uint64_t overrunFrames() const override { return overrun_.load(std::memory_order_relaxed); }

private:
    static void onReadable(pa_stream*, size_t, void* self)
    {
        InCallback held;
        static_cast<PulseCapture*>(self)->take();
    }

    // On the loop's thread: appends what the server sent to the ring, as far
    // as it keeps what the engine has not read; the rest is counted.
    void take()
    {
        const void* data = nullptr;
        size_t bytes = 0;
        // Every fragment is dropped whether it was kept or not; otherwise peek would return the
        // same fragment again and the loop would not advance.
        while (pa_stream_peek(stream_, &data, &bytes) == 0 && bytes > 0) {
            if (capturing_) {
                uint32_t room = ring_.room();
                // For example, with room 1002, frameBytes 4 and 1200 bytes peeked, 1000 bytes are
                // kept and 200 / 4 = 50 frames are counted as overrun.
                size_t kept = std::min<size_t>(bytes, room - room % frameBytes_);
                ring_.append(static_cast<const uint8_t*>(data), kept); // no data: a hole in the stream
                overrun_.fetch_add((bytes - kept) / frameBytes_, std::memory_order_relaxed);
            }
            pa_stream_drop(stream_);
        }
    }

    const uint32_t frameBytes_;
    bool capturing_ = false; // under the loop's lock
    std::atomic<uint64_t> overrun_ { 0 };
};

} // namespace

std::unique_ptr<CaptureBuffer> openPulseCapture(std::shared_ptr<PulseConnection> connection, const std::string& id,
    const DeviceFormat& format, uint32_t bufferBytes)
{
    pa_sample_spec spec = specOf(format);
    pa_stream* stream = pa_stream_new(connection->context, "Recording", &spec, nullptr);
    if (!stream)
        return nullptr;
    pa_stream_set_state_callback(stream, onStreamState, connection->loop);
    // Small fragments: the engine takes what came every tick.
    pa_buffer_attr attributes {};
    attributes.maxlength = static_cast<uint32_t>(-1);
    // Fragments are sized from 10 ms of the format.
    attributes.fragsize = bytesFor(format, 0.01);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    // An empty id passes null, so the server picks its default source.
    if (pa_stream_connect_record(stream, id.empty() ? nullptr : id.c_str(), &attributes, flags) < 0) {
        pulseOpenFailure() = { deviceNamed(id), pa_strerror(pa_context_errno(connection->context)) };
        pa_stream_unref(stream);
        return nullptr;
    }
    if (!waitReady(*connection, stream, id))
        return nullptr;
    return std::make_unique<PulseCapture>(
        std::move(connection), stream, captureRingBytes(bufferBytes), static_cast<uint32_t>(format.blockAlign()));
}
