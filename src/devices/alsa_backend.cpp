/*
 * Implements an AudioBackend on ALSA. Each open output or capture stream owns a ByteRing shared
 * with the engine and a real-time thread that moves at most one period per pass between that ring
 * and the PCM. For output, the engine writes through lock and unlock, and the thread sends only
 * what unlock published; it tracks bytes sent and the PCM's delay so that cursors can report play
 * and write positions. For capture, the thread reads into the ring and the engine frees space
 * through unlock. Threads sleep on an atomic counter that every state change bumps, and callers
 * that change the PCM wait until the thread reports idle.
 */
#include "devices/alsa_backend.h"

#include "devices/byte_ring.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

// What went wrong in the last open on this thread. ALSA tells its reasons
// (an unknown PCM, a sound server that is not running) only through its
// error handler, which would print them to the standard error.
thread_local AudioBackend::OpenFailure lastFailure;

void keepAlsaMessage(const char*, int, const char*, int, const char* format, ...)
{
    // Messages longer than the buffer are cut; when ALSA reports several during one open, the last
    // one is kept.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // lastFailure is thread-local, so the text lands on whichever thread made the failing ALSA
    // call.
    lastFailure.reason = text;
}

// Opens a PCM, keeping ALSA's own words when it cannot.
int openPcmHandle(snd_pcm_t** pcm, const std::string& name, snd_pcm_stream_t stream, int mode)
{
    static std::once_flag installed;
    // The handler is process-wide, so it is installed once, on the first open from any thread.
    std::call_once(installed, [] { snd_lib_error_set_handler(keepAlsaMessage); });
    // Cleared before opening so that an earlier message cannot be taken for this open's reason.
    lastFailure = { name, {} };
    int code = snd_pcm_open(pcm, name.c_str(), stream, mode);
    if (code < 0 && lastFailure.reason.empty())
        lastFailure.reason = snd_strerror(code);
    return code;
}

// Stream threads run ahead of everything else where the system allows it.
void raisePriority(std::thread& thread)
{
    sched_param param {};
    param.sched_priority = 11;
    // The result is ignored: without permission for SCHED_FIFO the thread stays at its normal
    // policy.
    pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

std::string pcmName(const std::string& id)
{
    return id.empty() ? std::string("default") : id;
}

snd_pcm_format_t pcmFormat(int32_t bits)
{
    // 24 bits map to packed 3-byte samples and 32 to float; every other size, including 16, maps
    // to signed 16-bit.
    return bits == 24 ? SND_PCM_FORMAT_S24_3LE : bits == 32 ? SND_PCM_FORMAT_FLOAT_LE : SND_PCM_FORMAT_S16_LE;
}

// Opens and sets up a PCM; none when the device or the format is refused.
snd_pcm_t* openPcm(const std::string& id, snd_pcm_stream_t stream, const DeviceFormat& format, double bufferSeconds)
{
    snd_pcm_t* pcm = nullptr;
    if (openPcmHandle(&pcm, pcmName(id), stream, 0) < 0)
        return nullptr;
    // snd_pcm_set_params takes latency in microseconds, so 0.1 s becomes 100000.
    auto latency = static_cast<unsigned>(bufferSeconds * 1e6);
    // Always two interleaved channels; the 1 lets ALSA resample when the device does not run at
    // the requested rate.
    if (snd_pcm_set_params(pcm, pcmFormat(format.bits), SND_PCM_ACCESS_RW_INTERLEAVED, 2,
            static_cast<unsigned>(format.rate), 1, latency)
        < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    // Start as soon as one period is there: the engine may keep less queued
    // than the PCM could hold, and a PCM waiting to be full would never start.
    snd_pcm_uframes_t buffer = 0, period = 0;
    snd_pcm_sw_params_t* software;
    snd_pcm_sw_params_alloca(&software);
    // Only playback gets the threshold; if reading the sizes fails, the PCM keeps its default
    // start rule.
    if (stream == SND_PCM_STREAM_PLAYBACK && snd_pcm_get_params(pcm, &buffer, &period) == 0
        && snd_pcm_sw_params_current(pcm, software) == 0) {
        snd_pcm_sw_params_set_start_threshold(pcm, software, period);
        snd_pcm_sw_params(pcm, software);
    }
    return pcm;
}

std::vector<BackendDevice> listDevices(const char* direction, const char* defaultDescription)
{
    // The empty id comes first and stands for the "default" PCM (see pcmName), which is why hints
    // named default are skipped below.
    std::vector<BackendDevice> devices { { "", defaultDescription, "ALSA" } };
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return devices;
    for (void** hint = hints; *hint; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* io = snd_device_name_get_hint(*hint, "IOID");
        // A hint without IOID serves both directions; the null PCM is left out.
        bool wanted = name && (!io || std::strcmp(io, direction) == 0) && std::strcmp(name, "default") != 0
            && std::strcmp(name, "null") != 0;
        if (wanted) {
            std::string text = description ? description : name;
            // Descriptions spread over several lines become one line for the list.
            std::replace(text.begin(), text.end(), '\n', ' ');
            devices.push_back({ name, text, "ALSA" });
        }
        // Each hint string is allocated by ALSA and freed here whether or not it was kept.
        free(name);
        free(description);
        free(io);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

// A lost PCM: the device went away or the sound server died.
bool recoverable(snd_pcm_t* pcm, long error)
{
    // The last argument makes recovery silent; a nonzero result means the PCM could not be brought
    // back, and callers then mark the stream lost.
    return snd_pcm_recover(pcm, static_cast<int>(error), 1) == 0;
}

// Plays the engine's looping ring through one PCM. base_ is the ring offset playback starts from,
// sent_ the bytes handed to the PCM since then and delay_ the bytes the PCM still holds; the
// stream thread writes them, or setPosition does while that thread is idle, and cursors reads
// them.
class AlsaOutput : public OutputBuffer {
public:
    AlsaOutput(std::string id, const DeviceFormat& format, uint32_t bytes, double bufferSeconds, snd_pcm_t* pcm)
        : id_(std::move(id))
        , format_(format)
        , bufferSeconds_(bufferSeconds)
        , ring_(bytes)
        , pcm_(pcm)
    {
        snd_pcm_uframes_t buffer = 0, period = 0;
        snd_pcm_get_params(pcm_, &buffer, &period);
        // Periods outside 32..4096 frames are clamped, and this is the most the thread writes per
        // call; it is set before the thread starts because run reads it.
        periodFrames_ = static_cast<uint32_t>(std::clamp<snd_pcm_uframes_t>(period, 32, 4096));
        thread_ = std::thread([this] { run(); });
        raisePriority(thread_);
    }
    ~AlsaOutput() override
    {
        // quit_ is set before the wake so that the woken thread sees it and leaves; the PCM is
        // closed only after join.
        quit_.store(true);
        wake();
        thread_.join();
        if (pcm_)
            snd_pcm_close(pcm_);
    }

    uint32_t bytes() const override { return ring_.size(); }
    bool status(bool& playing, bool& lost) override
    {
        playing = playing_.load(std::memory_order_acquire);
        lost = lost_.load(std::memory_order_acquire);
        // Always succeeds; a lost device is reported through the lost flag.
        return true;
    }
    bool restore() override
    {
        if (!lost_.load(std::memory_order_acquire))
            return true;
        // The thread must be idle before pcm_ is closed and replaced, because it writes to pcm_
        // without a lock.
        waitIdle();
        if (pcm_) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
        }
        pcm_ = openPcm(id_, SND_PCM_STREAM_PLAYBACK, format_, bufferSeconds_);
        // If reopening fails, pcm_ stays null and lost_ stays set, so play and lock keep refusing.
        if (!pcm_)
            return false;
        lost_.store(false, std::memory_order_release);
        return true;
    }
    bool cursors(uint32_t& play, uint32_t& write) override
    {
        uint64_t sent = sent_.load(std::memory_order_acquire);
        // Delay is capped at what was sent so the play cursor never falls before base. Example:
        // base 1000, sent 4000 and delay 1500 put play at 3500 and write at 5000, each reduced to
        // a ring offset.
        uint64_t delay = std::min<uint64_t>(delay_.load(std::memory_order_acquire), sent);
        uint32_t base = base_.load(std::memory_order_acquire);
        play = ring_.offsetOf(base + sent - delay);
        write = ring_.offsetOf(base + sent);
        return !lost_.load(std::memory_order_acquire);
    }
    bool setPosition(uint32_t offset) override
    {
        // Refused while playing, because the thread would be updating sent_ and delay_ at the same
        // time.
        if (playing_.load(std::memory_order_acquire))
            return false;
        waitIdle();
        // What was written stays published: the engine sets the position
        // both before and after its first fill.
        base_.store(ring_.offsetOf(offset), std::memory_order_release);
        sent_.store(0, std::memory_order_release);
        delay_.store(0, std::memory_order_release);
        return true;
    }
    bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) override
    {
        if (lost_.load(std::memory_order_acquire))
            return false;
        regions = ring_.regions(offset, bytes);
        // A null first region means the ring refused the range.
        return regions.first != nullptr;
    }
    bool unlock(const BufferRegions& regions) override
    {
        // Publishes what was written to the stream thread, which sends the
        // PCM nothing beyond it: a late engine makes a gap, never stale sound.
        ring_.publish(ring_.endOf(regions));
        return true;
    }
    bool play(bool looping) override
    {
        if (lost_.load(std::memory_order_acquire))
            return false;
        // looping_ is stored before playing_ so that the thread, which reads playing_ with
        // acquire, sees the matching mode.
        looping_.store(looping, std::memory_order_release);
        playing_.store(true, std::memory_order_release);
        wake();
        return true;
    }
    bool stop() override
    {
        playing_.store(false, std::memory_order_release);
        wake();
        // Returns only once the thread has dropped what the PCM held.
        waitIdle();
        return true;
    }
    uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }

private:
    void wake()
    {
        // Bumping the counter makes a wait on an older value return, even when this happens before
        // the thread starts waiting.
        signal_.fetch_add(1, std::memory_order_release);
        signal_.notify_all();
    }
    // Until the stream thread has seen the stop and dropped what the PCM held.
    void waitIdle()
    {
        // Polls every millisecond and also gives up once quit_ is set.
        while (!idle_.load(std::memory_order_acquire) && !quit_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void run()
    {
        const uint32_t frameBytes = static_cast<uint32_t>(format_.blockAlign());
        bool running = false;
        while (!quit_.load(std::memory_order_acquire)) {
            // The counter is read before the flags, so a wake that comes between this read and the
            // wait makes the wait return at once.
            uint32_t seen = signal_.load(std::memory_order_acquire);
            bool wanted = playing_.load(std::memory_order_acquire) && !lost_.load(std::memory_order_acquire);
            if (!wanted) {
                if (running && pcm_) {
                    // Dropping discards the queued frames, and prepare readies the PCM for the
                    // next start.
                    snd_pcm_drop(pcm_);
                    snd_pcm_prepare(pcm_);
                }
                running = false;
                // Published only after the drop, which is what waitIdle relies on.
                idle_.store(true, std::memory_order_release);
                signal_.wait(seen, std::memory_order_acquire);
                continue;
            }
            idle_.store(false, std::memory_order_release);
            if (!running) {
                // A stop and play may come between two checks of the flags.
                if (!playing_.load(std::memory_order_acquire)) {
                    continue;
                }
                running = true;
            }
            uint64_t sent = sent_.load(std::memory_order_relaxed);
            uint32_t offset = ring_.offsetOf(base_.load(std::memory_order_relaxed) + sent);
            // Sends only published bytes, at most one period. Example: 4-byte frames and 2000
            // readable bytes give 500 frames, cut to a 256-frame period.
            uint32_t frames = std::min(periodFrames_, ring_.readableFrom(offset) / frameBytes);
            if (frames == 0) {
                // Nothing has been published yet, so poll again after a millisecond.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Without looping, playback ends once a full ring's worth of bytes has been sent.
            if (!looping_.load(std::memory_order_relaxed) && sent >= ring_.size()) {
                playing_.store(false, std::memory_order_release);
                continue;
            }
            snd_pcm_sframes_t done = snd_pcm_writei(pcm_, ring_.at(offset), frames);
            // -EPIPE is an underrun; it is counted, then recovered like any other error.
            if (done == -EPIPE)
                underruns_.fetch_add(1, std::memory_order_relaxed);
            if (done < 0) {
                if (!recoverable(pcm_, done)) {
                    lost_.store(true, std::memory_order_release);
                    playing_.store(false, std::memory_order_release);
                }
                continue;
            }
            // The PCM's delay comes in frames; a failed query counts as empty.
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm_, &delay) < 0)
                delay = 0;
            // done may be fewer frames than were asked for, and only those advance sent_.
            sent_.store(sent + static_cast<uint64_t>(done) * frameBytes, std::memory_order_release);
            delay_.store(
                static_cast<uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0)) * frameBytes, std::memory_order_release);
        }
        // Set on quit so that any waitIdle caller returns.
        idle_.store(true, std::memory_order_release);
    }

    std::string id_;
    DeviceFormat format_;
    double bufferSeconds_;
    ByteRing ring_;
    snd_pcm_t* pcm_;
    uint32_t periodFrames_ = 256;
    std::atomic<uint32_t> base_ { 0 };
    std::atomic<uint64_t> sent_ { 0 };
    std::atomic<uint64_t> delay_ { 0 };
    std::atomic<uint32_t> signal_ { 0 };
    std::atomic<uint64_t> underruns_ { 0 };
    std::atomic<bool> playing_ { false };
    std::atomic<bool> looping_ { true };
    std::atomic<bool> lost_ { false };
    std::atomic<bool> idle_ { true };
    std::atomic<bool> quit_ { false };
    std::thread thread_;
};

// Records from one PCM into a ring the engine reads. The thread publishes frames into the ring,
// and the engine reads them through lock and frees them through unlock. overrun_ counts frames
// lost either to the PCM overrunning or to a full ring.
class AlsaCapture : public CaptureBuffer {
public:
    AlsaCapture(const DeviceFormat& format, uint32_t bytes, snd_pcm_t* pcm)
        : format_(format)
        , ring_(bytes)
        , pcm_(pcm)
    {
        snd_pcm_uframes_t buffer = 0, period = 0;
        snd_pcm_get_params(pcm_, &buffer, &period);
        periodFrames_ = static_cast<uint32_t>(std::clamp<snd_pcm_uframes_t>(period, 32, 4096));
        // spill_ holds one period, in bytes, for reads made while the ring has no room.
        spill_.reset(new uint8_t[static_cast<size_t>(periodFrames_) * static_cast<uint32_t>(format_.blockAlign())]);
        thread_ = std::thread([this] { run(); });
        raisePriority(thread_);
    }
    ~AlsaCapture() override
    {
        quit_.store(true);
        signal_.fetch_add(1);
        signal_.notify_all();
        thread_.join();
        // Unlike output, the PCM is closed unconditionally, since the constructor is only ever
        // given an opened one.
        snd_pcm_close(pcm_);
    }
    uint32_t bytes() const override { return ring_.size(); }
    bool status(bool& capturing) override
    {
        capturing = capturing_.load(std::memory_order_acquire);
        // Returns false once the PCM has been lost.
        return !lost_.load(std::memory_order_acquire);
    }
    bool readCursor(uint32_t& cursor) override
    {
        // The cursor is the end of what the thread has published.
        cursor = ring_.publishedEnd();
        return !lost_.load(std::memory_order_acquire);
    }
    bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) override
    {
        regions = ring_.regions(offset, bytes);
        return regions.first != nullptr;
    }
    bool unlock(const BufferRegions& regions) override
    {
        // Consuming frees the space up to the region's end so the thread can fill it again.
        ring_.consume(ring_.endOf(regions));
        return true;
    }
    bool start() override
    {
        if (lost_.load())
            return false;
        capturing_.store(true, std::memory_order_release);
        signal_.fetch_add(1, std::memory_order_release);
        signal_.notify_all();
        return true;
    }
    bool stop() override
    {
        capturing_.store(false, std::memory_order_release);
        signal_.fetch_add(1, std::memory_order_release);
        signal_.notify_all();
        // Waits for the thread to drop the PCM; unlike output, there is no quit check here.
        while (!idle_.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    uint64_t overrunFrames() const override { return overrun_.load(std::memory_order_relaxed); }

private:
    // After the PCM overran: the frames it missed, from the time it stood
    // still until now (an estimate: the PCM keeps no count).
    uint64_t framesMissed()
    {
        snd_pcm_status_t* status;
        snd_pcm_status_alloca(&status);
        // Only a PCM still in the overrun state gives a stop time worth using, so this must run
        // before recovery; otherwise it returns 0.
        if (snd_pcm_status(pcm_, status) < 0 || snd_pcm_status_get_state(status) != SND_PCM_STATE_XRUN)
            return 0;
        snd_timestamp_t now, stopped;
        snd_pcm_status_get_tstamp(status, &now);
        snd_pcm_status_get_trigger_tstamp(status, &stopped);
        const double seconds = static_cast<double>(now.tv_sec - stopped.tv_sec)
            + static_cast<double>(now.tv_usec - stopped.tv_usec) * 1e-6;
        // Example: 0.25 s since the stop at 48000 Hz gives 12000 frames.
        return seconds > 0 ? static_cast<uint64_t>(seconds * format_.rate) : 0;
    }

    void run()
    {
        const uint32_t frameBytes = static_cast<uint32_t>(format_.blockAlign());
        bool running = false;
        while (!quit_.load(std::memory_order_acquire)) {
            uint32_t seen = signal_.load(std::memory_order_acquire);
            if (!capturing_.load(std::memory_order_acquire) || lost_.load(std::memory_order_acquire)) {
                if (running) {
                    snd_pcm_drop(pcm_);
                    snd_pcm_prepare(pcm_);
                }
                running = false;
                idle_.store(true, std::memory_order_release);
                signal_.wait(seen, std::memory_order_acquire);
                continue;
            }
            idle_.store(false, std::memory_order_release);
            running = true;
            uint32_t cursor = ring_.publishedEnd();
            uint32_t frames
                = std::min({ periodFrames_, ring_.roomFrom(cursor) / frameBytes, ring_.room() / frameBytes });
            // With the ring full of unread frames the PCM is still read, so
            // that it runs on, and what it gives is counted as lost.
            const bool spilling = frames == 0;
            snd_pcm_sframes_t done
                = snd_pcm_readi(pcm_, spilling ? spill_.get() : ring_.at(cursor), spilling ? periodFrames_ : frames);
            if (done < 0) {
                if (done == -EPIPE)
                    overrun_.fetch_add(framesMissed(), std::memory_order_relaxed);
                if (!recoverable(pcm_, done)) {
                    lost_.store(true, std::memory_order_release);
                    capturing_.store(false, std::memory_order_release);
                }
                continue;
            }
            if (spilling) {
                overrun_.fetch_add(static_cast<uint64_t>(done), std::memory_order_relaxed);
                // A device that gives frames faster than they are played
                // (ALSA's null device) would keep this real-time thread
                // spinning and starve every other thread of its core: while
                // the ring is full, wait as long as the spilled frames last.
                std::this_thread::sleep_for(std::chrono::microseconds(
                    static_cast<int64_t>(done) * 1000000 / std::max<int32_t>(format_.rate, 1)));
            } else
                ring_.publish(static_cast<uint32_t>(cursor + done * frameBytes));
        }
        idle_.store(true, std::memory_order_release);
    }

    DeviceFormat format_;
    ByteRing ring_;
    snd_pcm_t* pcm_;
    uint32_t periodFrames_ = 256;
    std::unique_ptr<uint8_t[]> spill_; // one period read while the ring is full
    std::atomic<uint64_t> overrun_ { 0 };
    std::atomic<uint32_t> signal_ { 0 };
    std::atomic<bool> capturing_ { false };
    std::atomic<bool> lost_ { false };
    std::atomic<bool> idle_ { true };
    std::atomic<bool> quit_ { false };
    std::thread thread_;
};

} // namespace

std::vector<BackendDevice> AlsaBackend::outputDevices()
{
    // IOID "Output" selects playback PCMs, along with hints that carry no IOID.
    return listDevices("Output", "Default output");
}

std::vector<BackendDevice> AlsaBackend::captureDevices()
{
    return listDevices("Input", "Default input");
}

// What "default" reaches is decided inside the ALSA configuration (often a
// sound server), so no listed entry can be named as it.
std::string AlsaBackend::defaultDevice(bool)
{
    // The empty id stands for the "default" PCM.
    return {};
}

OutputCaps AlsaBackend::outputCaps(const std::string& id)
{
    OutputCaps caps;
    snd_pcm_t* pcm = nullptr;
    // Opened non-blocking so a busy device fails at once instead of waiting; on failure the caps
    // keep their defaults.
    if (openPcmHandle(&pcm, pcmName(id), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return caps;
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    unsigned rate = 0;
    int direction = 0;
    if (snd_pcm_hw_params_any(pcm, params) >= 0 && snd_pcm_hw_params_get_rate_max(params, &rate, &direction) >= 0)
        caps.maxRate = static_cast<int32_t>(std::min(rate, 192000u));
    snd_pcm_close(pcm);
    return caps;
}

CaptureCaps AlsaBackend::captureCaps(const std::string& id)
{
    CaptureCaps caps;
    snd_pcm_t* pcm = nullptr;
    if (openPcmHandle(&pcm, pcmName(id), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
        return caps;
    // opened records that the device could be opened, even if no format below passes.
    caps.opened = true;
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(pcm, params) >= 0) {
        const unsigned rates[] = { 44100, 48000, 88200, 96000 };
        const int32_t sizes[] = { 16, 24, 32 };
        // Each rate and size that passes in stereo sets bit 3*r+b, so 48000 Hz (r=1) at 24 bits
        // (b=1) sets bit 4.
        for (int r = 0; r < 4; ++r)
            for (int b = 0; b < 3; ++b)
                if (snd_pcm_hw_params_test_rate(pcm, params, rates[r], 0) == 0
                    && snd_pcm_hw_params_test_format(pcm, params, pcmFormat(sizes[b])) == 0
                    && snd_pcm_hw_params_test_channels(pcm, params, 2) == 0)
                    caps.formats |= 1u << (3 * r + b);
    }
    snd_pcm_close(pcm);
    return caps;
}

bool AlsaBackend::probe(const std::string& id, bool capture)
{
    snd_pcm_t* pcm = nullptr;
    // Only checks that the device opens; nothing is configured.
    if (openPcmHandle(&pcm, pcmName(id), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK)
        < 0)
        return false;
    snd_pcm_close(pcm);
    return true;
}

AudioBackend::OpenFailure AlsaBackend::lastOpenFailure()
{
    // Thread-local, so this reports only the last open made on the calling thread.
    return lastFailure;
}

std::unique_ptr<OutputBuffer> AlsaBackend::openOutput(
    const std::string& id, const DeviceFormat& format, uint32_t bufferBytes, double aheadSeconds)
{
    // The PCM holds half of what the engine keeps queued, so that it is kept
    // full (a sound server starts only once its buffer is); it is only ever
    // given what has been written.
    double pcmSeconds = std::clamp(aheadSeconds / 2, 0.02, 0.5);
    snd_pcm_t* pcm = openPcm(id, SND_PCM_STREAM_PLAYBACK, format, pcmSeconds);
    if (!pcm)
        return nullptr;
    return std::make_unique<AlsaOutput>(id, format, bufferBytes, pcmSeconds, pcm);
}

std::unique_ptr<CaptureBuffer> AlsaBackend::openCapture(
    const std::string& id, const DeviceFormat& format, uint32_t bufferBytes)
{
    // Capture PCMs always use 0.1 s; the ring size comes from captureRingBytes rather than
    // bufferBytes directly.
    snd_pcm_t* pcm = openPcm(id, SND_PCM_STREAM_CAPTURE, format, 0.1);
    if (!pcm)
        return nullptr;
    return std::make_unique<AlsaCapture>(format, captureRingBytes(bufferBytes), pcm);
}
