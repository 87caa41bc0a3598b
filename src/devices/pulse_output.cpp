#include "devices/pulse_output.h"

#include "devices/pulse_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// With the loop locked: a new playback stream, corked and ready, or none.
pa_stream* connectPlayback(PulseConnection& connection, const PlaybackSetup& setup)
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
        pulseOpenFailure() = { deviceNamed(setup.id), pa_strerror(pa_context_errno(connection.context)) };
        pa_stream_unref(stream);
        return nullptr;
    }
    if (!waitReady(connection, stream, setup.id))
        return nullptr;
    return stream;
}

class PulseOutput : public OutputBuffer, private PulseStream {
public:
    PulseOutput(std::shared_ptr<PulseConnection> connection, pa_stream* stream, PlaybackSetup setup, uint32_t bytes)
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

    uint32_t bytes() const override { return ring_.size(); }
    bool status(bool& playing, bool& lost) override
    {
        LoopLock held(connection_->loop);
        noticeSilence();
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
        noticeSilence();
        if (!gone() && !timing_) {
            timing_ = pa_stream_update_timing_info(stream_, onTiming, this);
            timingAsked_ = std::chrono::steady_clock::now();
        }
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
        play = ring_.offsetOf(base_ + heard_);
        write = ring_.offsetOf(base_ + sent_);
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
        base_ = ring_.offsetOf(offset);
        if (sent_ != 0 && !renew())
            return false;
        sent_ = 0;
        heard_ = 0;
        return true;
    }
    bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) override
    {
        regions = ring_.regions(offset, bytes);
        return regions.first != nullptr;
    }
    bool unlock(const BufferRegions& regions) override
    {
        LoopLock held(connection_->loop);
        ring_.publish(ring_.endOf(regions));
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
    // With the loop locked: a timing report asked for while playing and
    // still not answered after the timeout means the server is frozen.
    void noticeSilence()
    {
        if (!timing_ || !playing_)
            return;
        std::chrono::duration<double> waited = std::chrono::steady_clock::now() - timingAsked_;
        if (waited.count() > PulseConnection::answerTimeout)
            connection_->unanswered.store(true, std::memory_order_release);
    }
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
            const uint32_t offset = ring_.offsetOf(base_ + sent_);
            uint32_t available = ring_.readableFrom(offset);
            if (!looping_) {
                const uint64_t size = ring_.size();
                available
                    = static_cast<uint32_t>(std::min<uint64_t>(available, size - std::min<uint64_t>(sent_, size)));
            }
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(available, writable));
            n -= n % frameBytes_;
            if (n == 0)
                return;
            if (pa_stream_write(stream_, ring_.at(offset), n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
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
    std::chrono::steady_clock::time_point timingAsked_;
    bool playing_ = false;
    bool looping_ = true;
    std::atomic<uint64_t> underruns_ { 0 };
};

} // namespace

std::unique_ptr<OutputBuffer> openPulseOutput(
    std::shared_ptr<PulseConnection> connection, PlaybackSetup setup, uint32_t bufferBytes)
{
    pa_stream* stream = connectPlayback(*connection, setup);
    if (!stream)
        return nullptr;
    return std::make_unique<PulseOutput>(std::move(connection), stream, std::move(setup), bufferBytes);
}
