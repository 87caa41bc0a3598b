#include "devices/pulse_backend.h"

#include <pulse/pulseaudio.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <pthread.h>

struct PulseBackend::Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    ~Connection()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }
    bool alive() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); }
};

namespace {

using Connection = PulseBackend::Connection;

thread_local AudioBackend::OpenFailure lastFailure;

// The loops' lock is taken inside libpulse, which the thread checker does
// not see into: it is told when the lock is taken and left, so that it
// knows what the lock orders.
#if defined(__SANITIZE_THREAD__)
char loopLockTag;
void lockTaken()
{
    __tsan_acquire(&loopLockTag);
}
void lockLeft()
{
    __tsan_release(&loopLockTag);
}
#else
void lockTaken()
{
}
void lockLeft()
{
}
#endif

// Callbacks run on the loop's thread with its lock held.
struct InCallback {
    InCallback() { lockTaken(); }
    ~InCallback() { lockLeft(); }
};

// With the loop locked: lets go of the lock until signalled.
void waitLoop(pa_threaded_mainloop* loop)
{
    lockLeft();
    pa_threaded_mainloop_wait(loop);
    lockTaken();
}

// Holds the main loop's lock; never taken on the loop's own thread, whose
// callbacks run with it held.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : loop_(loop)
    {
        pa_threaded_mainloop_lock(loop_);
        lockTaken();
    }
    ~LoopLock()
    {
        lockLeft();
        pa_threaded_mainloop_unlock(loop_);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void signalLoop(pa_threaded_mainloop* loop)
{
    pa_threaded_mainloop_signal(loop, 0);
}

// With the loop locked: waits until the operation is done (or the server
// gone). Its callback signals the loop.
void complete(pa_threaded_mainloop* loop, pa_operation* operation)
{
    if (!operation)
        return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        waitLoop(loop);
    pa_operation_unref(operation);
}

void signalSuccess(pa_stream*, int, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

pa_sample_format_t sampleFormat(int32_t bits)
{
    return bits == 24 ? PA_SAMPLE_S24LE : bits == 32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
}

pa_sample_spec specOf(const DeviceFormat& format)
{
    return { sampleFormat(format.bits), static_cast<uint32_t>(format.rate), 2 };
}

uint32_t bytesFor(const DeviceFormat& format, double seconds)
{
    auto frames = static_cast<uint32_t>(std::max(1.0, seconds * format.rate));
    return frames * static_cast<uint32_t>(format.blockAlign());
}

BufferRegions regionsOf(uint8_t* ring, uint32_t size, uint32_t offset, uint32_t bytes)
{
    BufferRegions regions;
    if (offset >= size || bytes > size)
        return regions;
    regions.first = ring + offset;
    regions.firstBytes = std::min(bytes, size - offset);
    regions.second = bytes > regions.firstBytes ? ring : nullptr;
    regions.secondBytes = bytes - regions.firstBytes;
    return regions;
}

void onStreamState(pa_stream*, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

// With the loop locked: waits until the new stream is ready; false (and the
// stream let go) when the server refuses it.
bool waitReady(Connection& connection, pa_stream*& stream, const std::string& id)
{
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state)) {
            lastFailure = { id.empty() ? "default" : id, pa_strerror(pa_context_errno(connection.context)) };
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
            return false;
        }
        waitLoop(connection.loop);
    }
}

struct PlaybackSetup {
    std::string id;
    pa_sample_spec spec;
    pa_buffer_attr attributes;
};

// With the loop locked: a new playback stream, corked and ready, or none.
pa_stream* connectPlayback(Connection& connection, const PlaybackSetup& setup)
{
    pa_stream* stream = pa_stream_new(connection.context, "Playback", &setup.spec, nullptr);
    if (!stream)
        return nullptr;
    pa_stream_set_state_callback(stream, onStreamState, connection.loop);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING
        | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(
            stream, setup.id.empty() ? nullptr : setup.id.c_str(), &setup.attributes, flags, nullptr, nullptr)
        < 0) {
        lastFailure = { setup.id.empty() ? "default" : setup.id, pa_strerror(pa_context_errno(connection.context)) };
        pa_stream_unref(stream);
        return nullptr;
    }
    if (!waitReady(connection, stream, setup.id))
        return nullptr;
    return stream;
}

// Both stream kinds: our looping buffer on one side, the server's stream on
// the other, moved between them on the loop's thread.
class PulseStream {
protected:
    PulseStream(std::shared_ptr<Connection> connection, pa_stream* stream, uint32_t bytes)
        : connection_(std::move(connection))
        , stream_(stream)
        , size_(bytes)
        , ring_(new uint8_t[bytes]())
    {
    }
    ~PulseStream()
    {
        LoopLock held(connection_->loop);
        release();
    }
    // With the loop locked.
    void release()
    {
        if (!stream_)
            return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    // With the loop locked.
    bool gone() const { return !connection_->alive() || !stream_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }
    void cork(bool corked)
    {
        complete(connection_->loop, pa_stream_cork(stream_, corked ? 1 : 0, signalSuccess, connection_->loop));
    }
    void flush() { complete(connection_->loop, pa_stream_flush(stream_, signalSuccess, connection_->loop)); }

    std::shared_ptr<Connection> connection_;
    pa_stream* stream_;
    uint32_t size_;
    std::unique_ptr<uint8_t[]> ring_;
};

class PulseOutput : public OutputBuffer, private PulseStream {
public:
    PulseOutput(std::shared_ptr<Connection> connection, pa_stream* stream, PlaybackSetup setup, uint32_t bytes)
        : PulseStream(std::move(connection), stream, bytes)
        , setup_(std::move(setup))
        , frameBytes_(static_cast<uint32_t>(pa_frame_size(&setup_.spec)))
    {
        LoopLock held(connection_->loop);
        watch();
    }
    ~PulseOutput() override
    {
        LoopLock held(connection_->loop);
        forgetTiming();
    }

    uint32_t bytes() const override { return size_; }
    bool status(bool& playing, bool& lost) override
    {
        LoopLock held(connection_->loop);
        lost = gone();
        playing = playing_ && !lost;
        return true;
    }
    // A stream the server dropped is made again; one whose server went
    // away cannot be.
    bool restore() override
    {
        LoopLock held(connection_->loop);
        return !gone() || renew();
    }
    bool cursors(uint32_t& play, uint32_t& write) override
    {
        LoopLock held(connection_->loop);
        // The server's last report: how far it has read the stream, less
        // what the sink holds, plus the time since the report while it
        // plays. Reports are asked for at every look, so they are fresh;
        // before the first one nothing has been heard.
        if (!gone() && !timing_)
            timing_ = pa_stream_update_timing_info(stream_, onTiming, this);
        const pa_timing_info* timing = gone() ? nullptr : pa_stream_get_timing_info(stream_);
        if (timing && !timing->read_index_corrupt && timing->read_index > 0) {
            int64_t bytes
                = timing->read_index - static_cast<int64_t>(pa_usec_to_bytes(timing->sink_usec, &setup_.spec));
            if (timing->playing && playing_)
                bytes += static_cast<int64_t>(
                    pa_usec_to_bytes(std::min<pa_usec_t>(pa_timeval_age(&timing->timestamp), 100000), &setup_.spec));
            bytes = std::clamp<int64_t>(bytes, 0, static_cast<int64_t>(sent_));
            heard_ = std::max(heard_, static_cast<uint64_t>(bytes - bytes % frameBytes_));
        }
        play = static_cast<uint32_t>((base_ + heard_) % size_);
        write = static_cast<uint32_t>((base_ + sent_) % size_);
        return !gone();
    }
    // A new stream, whose clock starts at the position: what the old one
    // still held is dropped with it. What was written stays published: the
    // engine sets the position both before and after its first fill.
    bool setPosition(uint32_t offset) override
    {
        LoopLock held(connection_->loop);
        if (playing_)
            return false;
        base_ = offset % size_;
        if (sent_ != 0 && !renew())
            return false;
        sent_ = 0;
        heard_ = 0;
        return true;
    }
    bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) override
    {
        regions = regionsOf(ring_.get(), size_, offset, bytes);
        return regions.first != nullptr;
    }
    bool unlock(const BufferRegions& regions) override
    {
        uint32_t end = regions.second ? regions.secondBytes
                                      : static_cast<uint32_t>(regions.first - ring_.get()) + regions.firstBytes;
        LoopLock held(connection_->loop);
        published_ = end % size_;
        send();
        return !gone();
    }
    bool play(bool looping) override
    {
        LoopLock held(connection_->loop);
        if (gone())
            return false;
        looping_ = looping;
        playing_ = true;
        send();
        cork(false);
        return !gone();
    }
    bool stop() override
    {
        LoopLock held(connection_->loop);
        playing_ = false;
        if (!gone())
            cork(true);
        return true;
    }
    uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }

private:
    void watch()
    {
        pa_stream_set_write_callback(stream_, onWritable, this);
        pa_stream_set_underflow_callback(stream_, onUnderflow, this);
    }
    // With the loop locked.
    bool renew()
    {
        forgetTiming();
        release();
        if (!connection_->alive())
            return false;
        stream_ = connectPlayback(*connection_, setup_);
        if (!stream_)
            return false;
        watch();
        sent_ = 0;
        heard_ = 0;
        return true;
    }

    static void onWritable(pa_stream*, size_t, void* self)
    {
        InCallback held;
        static_cast<PulseOutput*>(self)->send();
    }
    static void onTiming(pa_stream*, int, void* self)
    {
        InCallback held;
        static_cast<PulseOutput*>(self)->forgetTiming();
    }
    // With the loop locked.
    void forgetTiming()
    {
        if (!timing_)
            return;
        pa_operation_cancel(timing_);
        pa_operation_unref(timing_);
        timing_ = nullptr;
    }
    static void onUnderflow(pa_stream*, void* self)
    {
        InCallback held;
        auto* output = static_cast<PulseOutput*>(self);
        if (output->playing_)
            output->underruns_.fetch_add(1, std::memory_order_relaxed);
    }

    // With the loop locked: hands the stream what has been published and
    // not sent, as far as it takes it. Only published bytes go: a late
    // engine makes a gap, never stale sound.
    void send()
    {
        if (!playing_ || gone())
            return;
        size_t writable = pa_stream_writable_size(stream_);
        if (writable == static_cast<size_t>(-1))
            return;
        for (int piece = 0; piece < 2; ++piece) {
            const uint32_t offset = static_cast<uint32_t>((base_ + sent_) % size_);
            uint32_t available = (published_ + size_ - offset) % size_;
            available = std::min(available, size_ - offset);
            if (!looping_)
                available
                    = static_cast<uint32_t>(std::min<uint64_t>(available, size_ - std::min<uint64_t>(sent_, size_)));
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(available, writable));
            n -= n % frameBytes_;
            if (n == 0)
                return;
            if (pa_stream_write(stream_, ring_.get() + offset, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            sent_ += n;
            writable -= n;
        }
    }

    PlaybackSetup setup_;
    uint32_t frameBytes_;
    // Under the loop's lock.
    uint32_t base_ = 0;
    uint64_t sent_ = 0; // bytes given to the stream since the position was set
    uint64_t heard_ = 0;
    pa_operation* timing_ = nullptr; // a timing report asked for
    uint32_t published_ = 0;
    bool playing_ = false;
    bool looping_ = true;
    std::atomic<uint64_t> underruns_ { 0 };
};

class PulseCapture : public CaptureBuffer, private PulseStream {
public:
    PulseCapture(std::shared_ptr<Connection> connection, pa_stream* stream, uint32_t bytes)
        : PulseStream(std::move(connection), stream, bytes)
    {
        LoopLock held(connection_->loop);
        pa_stream_set_read_callback(stream_, onReadable, this);
    }
    uint32_t bytes() const override { return size_; }
    bool status(bool& capturing) override
    {
        LoopLock held(connection_->loop);
        capturing = capturing_ && !gone();
        return !gone();
    }
    bool readCursor(uint32_t& cursor) override
    {
        cursor = cursor_.load(std::memory_order_acquire);
        LoopLock held(connection_->loop);
        return !gone();
    }
    bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) override
    {
        regions = regionsOf(ring_.get(), size_, offset, bytes);
        return regions.first != nullptr;
    }
    bool unlock(const BufferRegions&) override { return true; }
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
            flush();
        }
        return true;
    }

private:
    static void onReadable(pa_stream*, size_t, void* self)
    {
        InCallback held;
        static_cast<PulseCapture*>(self)->take();
    }

    // On the loop's thread: appends what the server sent to the ring.
    void take()
    {
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream_, &data, &bytes) == 0 && bytes > 0) {
            if (capturing_) {
                uint32_t cursor = cursor_.load(std::memory_order_relaxed);
                for (size_t done = 0; done < bytes;) {
                    size_t n = std::min<size_t>(bytes - done, size_ - cursor);
                    if (data)
                        std::memcpy(ring_.get() + cursor, static_cast<const uint8_t*>(data) + done, n);
                    else
                        std::memset(ring_.get() + cursor, 0, n); // a hole in the stream
                    cursor = static_cast<uint32_t>((cursor + n) % size_);
                    done += n;
                }
                cursor_.store(cursor, std::memory_order_release);
            }
            pa_stream_drop(stream_);
        }
    }

    bool capturing_ = false; // under the loop's lock
    std::atomic<uint32_t> cursor_ { 0 };
};

void onContextState(pa_context*, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

template <typename Info> struct Listing {
    pa_threaded_mainloop* loop;
    std::vector<BackendDevice>* devices;
    static void add(pa_context*, const Info* info, int last, void* self)
    {
        InCallback held;
        auto* listing = static_cast<Listing*>(self);
        if (last) {
            signalLoop(listing->loop);
            return;
        }
        listing->devices->push_back({ info->name, info->description ? info->description : info->name, "PulseAudio" });
    }
};

} // namespace

std::unique_ptr<PulseBackend> PulseBackend::connect()
{
    auto connection = std::make_shared<Connection>();
    connection->loop = pa_threaded_mainloop_new();
    if (!connection->loop)
        return nullptr;
    connection->context = pa_context_new(pa_threaded_mainloop_get_api(connection->loop), "Ostrevan");
    if (!connection->context)
        return nullptr;
    pa_context_set_state_callback(connection->context, onContextState, connection->loop);
    if (pa_context_connect(connection->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    // The loop's thread moves the sound to the server: it runs ahead of
    // everything else where the system allows it, as the device threads do.
    // Asked for before the loop starts: once it runs, queueing this races
    // the loop's thread, which may run and free the request while it is
    // still being filled in.
    pa_threaded_mainloop_once_unlocked(
        connection->loop,
        [](pa_threaded_mainloop*, void*) {
            sched_param param {};
            param.sched_priority = 11;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        },
        nullptr);
    if (pa_threaded_mainloop_start(connection->loop) < 0)
        return nullptr;
    {
        LoopLock held(connection->loop);
        for (;;) {
            pa_context_state_t state = pa_context_get_state(connection->context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return nullptr;
            waitLoop(connection->loop);
        }
    }
    return std::unique_ptr<PulseBackend>(new PulseBackend(std::move(connection)));
}

PulseBackend::PulseBackend(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection))
{
}

PulseBackend::~PulseBackend() = default;

std::vector<BackendDevice> PulseBackend::outputDevices()
{
    std::vector<BackendDevice> devices { { "", "Default output", "PulseAudio" } };
    LoopLock held(connection_->loop);
    if (!connection_->alive())
        return devices;
    Listing<pa_sink_info> listing { connection_->loop, &devices };
    complete(
        connection_->loop, pa_context_get_sink_info_list(connection_->context, Listing<pa_sink_info>::add, &listing));
    return devices;
}

std::vector<BackendDevice> PulseBackend::captureDevices()
{
    std::vector<BackendDevice> devices { { "", "Default input", "PulseAudio" } };
    LoopLock held(connection_->loop);
    if (!connection_->alive())
        return devices;
    Listing<pa_source_info> listing { connection_->loop, &devices };
    complete(connection_->loop,
        pa_context_get_source_info_list(connection_->context, Listing<pa_source_info>::add, &listing));
    return devices;
}

std::string PulseBackend::defaultDevice(bool capture)
{
    struct Answer {
        pa_threaded_mainloop* loop;
        bool capture;
        std::string name;
        static void take(pa_context*, const pa_server_info* info, void* self)
        {
            InCallback held;
            auto* answer = static_cast<Answer*>(self);
            const char* name = info ? (answer->capture ? info->default_source_name : info->default_sink_name) : nullptr;
            answer->name = name ? name : "";
            signalLoop(answer->loop);
        }
    } answer { connection_->loop, capture, {} };
    LoopLock held(connection_->loop);
    if (connection_->alive())
        complete(connection_->loop, pa_context_get_server_info(connection_->context, Answer::take, &answer));
    return answer.name;
}

OutputCaps PulseBackend::outputCaps(const std::string& id)
{
    if (!probe(id, false))
        return {};
    return { 192000, true, false };
}

CaptureCaps PulseBackend::captureCaps(const std::string& id)
{
    if (!probe(id, true))
        return {};
    return { true, true, false, 0xFFF };
}

bool PulseBackend::probe(const std::string& id, bool capture)
{
    lastFailure = { id.empty() ? "default" : id, {} };
    bool known = id.empty();
    if (!known) {
        for (const BackendDevice& device : capture ? captureDevices() : outputDevices())
            known = known || device.id == id;
    }
    LoopLock held(connection_->loop);
    if (!connection_->alive())
        lastFailure.reason = "the sound server has gone";
    else if (!known)
        lastFailure.reason = "no such device on the sound server";
    return connection_->alive() && known;
}

AudioBackend::OpenFailure PulseBackend::lastOpenFailure()
{
    return lastFailure;
}

std::unique_ptr<OutputBuffer> PulseBackend::openOutput(
    const std::string& id, const DeviceFormat& format, uint32_t bufferBytes, double aheadSeconds)
{
    LoopLock held(connection_->loop);
    if (!connection_->alive())
        return nullptr;
    // The server keeps about what the engine keeps queued, and starts as
    // soon as 20 ms are there rather than when its buffer is full.
    PlaybackSetup setup { id, specOf(format), {} };
    setup.attributes.maxlength = static_cast<uint32_t>(-1);
    setup.attributes.tlength = std::min(bytesFor(format, std::clamp(aheadSeconds, 0.02, 1.0)), bufferBytes);
    setup.attributes.prebuf = std::min(bytesFor(format, 0.02), setup.attributes.tlength);
    setup.attributes.minreq = bytesFor(format, 0.005);
    setup.attributes.fragsize = static_cast<uint32_t>(-1);
    pa_stream* stream = connectPlayback(*connection_, setup);
    if (!stream)
        return nullptr;
    return std::make_unique<PulseOutput>(connection_, stream, std::move(setup), bufferBytes);
}

std::unique_ptr<CaptureBuffer> PulseBackend::openCapture(
    const std::string& id, const DeviceFormat& format, uint32_t bufferBytes)
{
    LoopLock held(connection_->loop);
    if (!connection_->alive())
        return nullptr;
    pa_sample_spec spec = specOf(format);
    pa_stream* stream = pa_stream_new(connection_->context, "Recording", &spec, nullptr);
    if (!stream)
        return nullptr;
    pa_stream_set_state_callback(stream, onStreamState, connection_->loop);
    // Small fragments: the engine takes what came every tick.
    pa_buffer_attr attributes {};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = bytesFor(format, 0.01);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream, id.empty() ? nullptr : id.c_str(), &attributes, flags) < 0) {
        lastFailure = { id.empty() ? "default" : id, pa_strerror(pa_context_errno(connection_->context)) };
        pa_stream_unref(stream);
        return nullptr;
    }
    if (!waitReady(*connection_, stream, id))
        return nullptr;
    return std::make_unique<PulseCapture>(connection_, stream, bufferBytes);
}
