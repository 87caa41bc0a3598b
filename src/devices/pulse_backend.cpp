/*
 * Implements the audio backend over one shared sound-server connection. Each call first gets a
 * connection from liveConnection, then takes its loop lock. It then either runs a server query and
 * blocks in complete until the reply callback signals the loop, or hands the connection to
 * openPulseOutput or openPulseCapture. Device lists are gathered by Listing and the default device
 * by a local Answer. Both live on the caller's stack, which stays valid because complete waits
 * until the operation ends or is cancelled. probe leaves a per-thread failure reason that
 * lastOpenFailure returns.
 */
#include "devices/pulse_backend.h"

#include "devices/pulse_capture.h"
#include "devices/pulse_connection.h"
#include "devices/pulse_output.h"
#include "devices/pulse_stream.h"

#include <algorithm>

namespace {

// Gathers sinks or sources from a list query into the caller's vector. The callback runs once per
// device with last at zero, then once with last set, which wakes the thread waiting in complete.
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
        // Falls back to the name when the server gives no description, so every entry has a label.
        listing->devices->push_back({ info->name, info->description ? info->description : info->name, "PulseAudio" });
    }
};

} // namespace

std::unique_ptr<PulseBackend> PulseBackend::connect()
{
    std::shared_ptr<PulseConnection> connection = PulseConnection::open();
    if (!connection)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<PulseBackend>(new PulseBackend(std::move(connection)));
}

PulseBackend::PulseBackend(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection))
{
}

PulseBackend::~PulseBackend() = default;

std::shared_ptr<PulseConnection> PulseBackend::liveConnection()
{
    // The mutex keeps two callers from both redialling at once. alive() reads the context state,
    // so it needs the loop lock.
    std::lock_guard held(connectionLock_);
    {
        LoopLock loop(connection_->loop);
        if (connection_->alive())
            return connection_;
    }
    const auto now = std::chrono::steady_clock::now();
    // For example, a call 400 ms after the last dial gets the dead connection back as it is, and
    // the caller then fails fast on alive().
    if (now - lastDialled_ < redialPause)
        return connection_;
    lastDialled_ = now;
    // Streams on the old connection keep it until they are closed.
    std::shared_ptr<PulseConnection> fresh = PulseConnection::open(redialPatience);
    if (!fresh)
        return connection_;
    bool answers = false;
    {
        LoopLock loop(fresh->loop);
        answers = fresh->alive();
    }
    // open may return a connection already marked unanswered; such a fresh one is dropped and the
    // old one kept.
    if (answers)
        connection_ = std::move(fresh);
    return connection_;
}

std::vector<BackendDevice> PulseBackend::outputDevices()
{
    // The empty id stands for the server's default; it is always listed first, even when the
    // server is gone.
    std::vector<BackendDevice> devices { { "", "Default output", "PulseAudio" } };
    const std::shared_ptr<PulseConnection> connection = liveConnection();
    LoopLock held(connection->loop);
    if (!connection->alive())
        return devices;
    Listing<pa_sink_info> listing { connection->loop, &devices };
    // If the deadline cancels the query, the list keeps whatever arrived before it.
    complete(*connection, pa_context_get_sink_info_list(connection->context, Listing<pa_sink_info>::add, &listing));
    return devices;
}

std::vector<BackendDevice> PulseBackend::captureDevices()
{
    std::vector<BackendDevice> devices { { "", "Default input", "PulseAudio" } };
    const std::shared_ptr<PulseConnection> connection = liveConnection();
    LoopLock held(connection->loop);
    if (!connection->alive())
        return devices;
    Listing<pa_source_info> listing { connection->loop, &devices };
    complete(
        *connection, pa_context_get_source_info_list(connection->context, Listing<pa_source_info>::add, &listing));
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
            // info is null when the query fails, which gives an empty name, the same as having no
            // default.
            const char* name = info ? (answer->capture ? info->default_source_name : info->default_sink_name) : nullptr;
            answer->name = name ? name : "";
            signalLoop(answer->loop);
        }
    };
    const std::shared_ptr<PulseConnection> connection = liveConnection();
    // The Answer stays on this frame while the callback may write to it.
    Answer answer { connection->loop, capture, {} };
    LoopLock held(connection->loop);
    if (connection->alive())
        complete(*connection, pa_context_get_server_info(connection->context, Answer::take, &answer));
    return answer.name;
}

OutputCaps PulseBackend::outputCaps(const std::string& id)
{
    // A device that probe rejects gets default-constructed caps; every known device gets the same
    // fixed caps, without asking the server.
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
    // Resets this thread's record to the device with no reason, so a success leaves no stale
    // reason behind.
    pulseOpenFailure() = { deviceNamed(id), {} };
    bool known = id.empty();
    if (!known) {
        // Listing takes the loop lock itself and may redial, so it has to run before the lock
        // below.
        for (const BackendDevice& device : capture ? captureDevices() : outputDevices())
            known = known || device.id == id;
    }
    const std::shared_ptr<PulseConnection> connection = liveConnection();
    LoopLock held(connection->loop);
    // Checked in this order because a frozen server also fails alive(); it should be reported as
    // not answering rather than gone.
    if (connection->unanswered.load(std::memory_order_acquire))
        pulseOpenFailure().reason = "the sound server does not answer";
    else if (!connection->alive())
        pulseOpenFailure().reason = "the sound server has gone";
    else if (!known)
        pulseOpenFailure().reason = "no such device on the sound server";
    return connection->alive() && known;
}

AudioBackend::OpenFailure PulseBackend::lastOpenFailure()
{
    return pulseOpenFailure();
}

std::unique_ptr<OutputBuffer> PulseBackend::openOutput(
    const std::string& id, const DeviceFormat& format, uint32_t bufferBytes, double aheadSeconds)
{
    const std::shared_ptr<PulseConnection> connection = liveConnection();
    LoopLock held(connection->loop);
    if (!connection->alive())
        return nullptr;
    // The server keeps about what the engine keeps queued, and starts as
    // soon as 20 ms are there rather than when its buffer is full.
    PlaybackSetup setup { id, specOf(format), {} };
    setup.attributes.maxlength = static_cast<uint32_t>(-1);
    // aheadSeconds is clamped, so 0.005 becomes 0.02 and 3.0 becomes 1.0, and the target never
    // exceeds the engine's own buffer.
    setup.attributes.tlength = std::min(bytesFor(format, std::clamp(aheadSeconds, 0.02, 1.0)), bufferBytes);
    // prebuf never exceeds tlength, so a stream with a small target can still start.
    setup.attributes.prebuf = std::min(bytesFor(format, 0.02), setup.attributes.tlength);
    setup.attributes.minreq = bytesFor(format, 0.005);
    setup.attributes.fragsize = static_cast<uint32_t>(-1);
    // The setup goes with the stream so that PulseOutput can make it again with the same
    // attributes.
    return openPulseOutput(connection, std::move(setup), bufferBytes);
}

std::unique_ptr<CaptureBuffer> PulseBackend::openCapture(
    const std::string& id, const DeviceFormat& format, uint32_t bufferBytes)
{
    const std::shared_ptr<PulseConnection> connection = liveConnection();
    LoopLock held(connection->loop);
    if (!connection->alive())
        return nullptr;
    return openPulseCapture(connection, id, format, bufferBytes);
}
