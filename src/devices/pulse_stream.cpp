/*
 * Holds a PulseAudio stream together with the shared connection and a byte ring sized at
 * construction. The destructor takes the connection's loop lock and releases the stream. cork and
 * flush start a server operation and wait for it through complete, with signalSuccess waking the
 * threaded loop when the server answers. waitReady sleeps on the loop, woken by onStreamState,
 * until the new stream is ready, fails or the answer deadline passes.
 */
#include "devices/pulse_stream.h"

#include <algorithm>

namespace {

void signalSuccess(pa_stream*, int, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

pa_sample_format_t sampleFormat(int32_t bits)
{
    // 24 bits gives packed 24-bit integers and 32 bits gives floats; any other width falls back to
    // 16-bit integers.
    return bits == 24 ? PA_SAMPLE_S24LE : bits == 32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
}

} // namespace

PulseStream::PulseStream(std::shared_ptr<PulseConnection> connection, pa_stream* stream, uint32_t bytes)
    : connection_(std::move(connection))
    , stream_(stream)
    , ring_(bytes)
{
}

PulseStream::~PulseStream()
{
    LoopLock held(connection_->loop);
    release();
}

void PulseStream::release()
{
    if (!stream_)
        return;
    // The callbacks are cleared before the disconnect so that the loop thread cannot call into
    // this object with a stream that is about to be unreferenced.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    // A null stream marks it released: a second call returns at once and gone reports true.
    stream_ = nullptr;
}

bool PulseStream::gone() const
{
    return !connection_->alive() || !stream_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
}

void PulseStream::cork(bool corked)
{
    complete(*connection_, pa_stream_cork(stream_, corked ? 1 : 0, signalSuccess, connection_->loop));
}

void PulseStream::flush()
{
    complete(*connection_, pa_stream_flush(stream_, signalSuccess, connection_->loop));
}

pa_sample_spec specOf(const DeviceFormat& format)
{
    // The channel count is always two, whatever the format says.
    return { sampleFormat(format.bits), static_cast<uint32_t>(format.rate), 2 };
}

uint32_t bytesFor(const DeviceFormat& format, double seconds)
{
    // At least one frame, however short the time: 0.1 s at 44100 Hz gives 4410 frames, and 0 s
    // still gives 1, then multiplied by the format's block alignment.
    auto frames = static_cast<uint32_t>(std::max(1.0, seconds * format.rate));
    return frames * static_cast<uint32_t>(format.blockAlign());
}

void onStreamState(pa_stream*, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

bool waitReady(PulseConnection& connection, pa_stream*& stream, const std::string& id)
{
    AnswerDeadline deadline(connection);
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        // The deadline is looked at only after the state, so a stream that became ready just as
        // the deadline passed still counts as ready.
        const bool unanswered = deadline.passed();
        if (!PA_STREAM_IS_GOOD(state) || unanswered) {
            pulseOpenFailure() = { deviceNamed(id),
                unanswered ? "the sound server does not answer" : pa_strerror(pa_context_errno(connection.context)) };
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
            return false;
        }
        // Sleeps until a signal on the loop, such as the one onStreamState sends on each state
        // change, then checks the state again.
        waitLoop(connection.loop);
    }
}

std::string deviceNamed(const std::string& id)
{
    return id.empty() ? std::string("default") : id;
}
