/*
 * Provides a sound card held entirely in memory: one `State`, guarded by a single mutex, holds the
 * device lists, the test's switches, and the one open output and one open capture. `openOutput`
 * and `openCapture` reset their half of that state and return `FakeOutput` or `FakeCapture`
 * objects that share the `State` through a `shared_ptr`. Destroying a buffer clears its open flag,
 * which lets the next open succeed. Nothing moves until the test calls `advance`: it copies the
 * bytes under the play cursor into `heard`, and it writes the capture signal into the capture
 * ring. The test's accessors read the same state under the same lock.
 */
#include "support/fake_backend.h"

#include "devices/sample_conversion.h"

#include <algorithm>
#include <cstring>

// Shared by the backend and every buffer it hands out. Every access is meant to hold `lock`,
// except the `bytes()` size reads.
struct FakeBackend::State {
    std::mutex lock;
    std::vector<BackendDevice> outputs;
    std::vector<BackendDevice> captures;
    std::string defaultId;
    // Switches set by the test. `emulated` flips the capability flags, `refuseOpen` makes caps,
    // probe and opens fail, and `stalled` freezes only the play cursor.
    bool emulated = false;
    bool refuseOpen = false;
    bool stalled = false;

    // The open output.
    bool outputOpen = false;
    // Reset by `openOutput`, except `looping` and `restorable`, which keep their last values.
    DeviceFormat outputFormat;
    std::vector<uint8_t> outputRing;
    uint32_t playCursor = 0;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    bool restorable = true;
    // Bytes that have passed the play cursor, in the output's device format, appended by
    // `advance`.
    std::vector<uint8_t> heard;

    // The open capture.
    bool captureOpen = false;
    DeviceFormat captureFormat;
    std::vector<uint8_t> captureRing;
    uint32_t captureCursor = 0;
    bool capturing = false;
    // Number of frames written so far. It is also the frame index passed to `signal`.
    int64_t captured = 0;
    std::function<float(int64_t, int32_t)> signal;
};

namespace {

// Splits a span of the ring into at most two pieces, wrapping at the end. For example, with size
// 100, offset 90 and bytes 30, the first piece is 10 bytes at 90 and the second is 20 bytes from
// the start. An offset past the end, or a span longer than the whole ring, fails; an empty ring
// always fails.
bool regionsOf(std::vector<uint8_t>& ring, uint32_t offset, uint32_t bytes, BufferRegions& regions)
{
    auto size = static_cast<uint32_t>(ring.size());
    if (offset >= size || bytes > size)
        return false;
    regions.first = ring.data() + offset;
    regions.firstBytes = std::min(bytes, size - offset);
    regions.second = bytes > regions.firstBytes ? ring.data() : nullptr;
    regions.secondBytes = bytes - regions.firstBytes;
    return true;
}

class FakeOutput : public OutputBuffer {
public:
    explicit FakeOutput(std::shared_ptr<FakeBackend::State> state)
        : state_(std::move(state))
    {
    }
    // Clearing `outputOpen` is what allows `openOutput` to succeed again.
    ~FakeOutput() override
    {
        std::lock_guard guard(state_->lock);
        state_->outputOpen = false;
        state_->playing = false;
    }
    // Reads the size without the lock. The ring is resized only by `openOutput`, which refuses
    // while this buffer's `outputOpen` is still set.
    uint32_t bytes() const override { return static_cast<uint32_t>(state_->outputRing.size()); }
    bool status(bool& playing, bool& lost) override
    {
        std::lock_guard guard(state_->lock);
        playing = state_->playing;
        lost = state_->lost;
        return true;
    }
    bool restore() override
    {
        std::lock_guard guard(state_->lock);
        if (!state_->restorable)
            return false;
        state_->lost = false;
        return true;
    }
    // The write cursor is reported equal to the play cursor, so the fake has no gap between them.
    // The call fails while the buffer is lost.
    bool cursors(uint32_t& play, uint32_t& write) override
    {
        std::lock_guard guard(state_->lock);
        play = write = state_->playCursor;
        return !state_->lost;
    }
    bool setPosition(uint32_t offset) override
    {
        std::lock_guard guard(state_->lock);
        // Wraps an offset past the end. With a 4096-byte ring, offset 5000 becomes 904.
        state_->playCursor = offset % static_cast<uint32_t>(state_->outputRing.size());
        return true;
    }
    bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) override
    {
        std::lock_guard guard(state_->lock);
        return !state_->lost && regionsOf(state_->outputRing, offset, bytes, regions);
    }
    // The regions point straight into the ring, so there is nothing to copy back.
    bool unlock(const BufferRegions&) override { return true; }
    // `looping` is only stored here; `advance` reads it to decide whether playback stops at the
    // ring's end.
    bool play(bool looping) override
    {
        std::lock_guard guard(state_->lock);
        if (state_->lost)
            return false;
        state_->playing = true;
        state_->looping = looping;
        return true;
    }
    bool stop() override
    {
        std::lock_guard guard(state_->lock);
        state_->playing = false;
        return true;
    }

private:
    std::shared_ptr<FakeBackend::State> state_;
};

class FakeCapture : public CaptureBuffer {
public:
    explicit FakeCapture(std::shared_ptr<FakeBackend::State> state)
        : state_(std::move(state))
    {
    }
    ~FakeCapture() override
    {
        std::lock_guard guard(state_->lock);
        state_->captureOpen = false;
        state_->capturing = false;
    }
    uint32_t bytes() const override { return static_cast<uint32_t>(state_->captureRing.size()); }
    bool status(bool& capturing) override
    {
        std::lock_guard guard(state_->lock);
        capturing = state_->capturing;
        return true;
    }
    // The cursor is where `advance` will write the next frame.
    bool readCursor(uint32_t& cursor) override
    {
        std::lock_guard guard(state_->lock);
        cursor = state_->captureCursor;
        return true;
    }
    bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) override
    {
        std::lock_guard guard(state_->lock);
        return regionsOf(state_->captureRing, offset, bytes, regions);
    }
    bool unlock(const BufferRegions&) override { return true; }
    bool start() override
    {
        std::lock_guard guard(state_->lock);
        state_->capturing = true;
        return true;
    }
    bool stop() override
    {
        std::lock_guard guard(state_->lock);
        state_->capturing = false;
        return true;
    }

private:
    std::shared_ptr<FakeBackend::State> state_;
};

} // namespace

// Each list has a default entry with an empty id and one card, and the default id names that card.
FakeBackend::FakeBackend()
    : state_(std::make_shared<State>())
{
    state_->outputs = { { "", "Default output", "fake" }, { "fake:0", "Fake card", "fake" } };
    state_->captures = { { "", "Default input", "fake" }, { "fake:0", "Fake card input", "fake" } };
    state_->defaultId = "fake:0";
}

FakeBackend::~FakeBackend() = default;

std::vector<BackendDevice> FakeBackend::outputDevices()
{
    std::lock_guard guard(state_->lock);
    return state_->outputs;
}

std::vector<BackendDevice> FakeBackend::captureDevices()
{
    std::lock_guard guard(state_->lock);
    return state_->captures;
}

std::string FakeBackend::defaultDevice(bool)
{
    std::lock_guard guard(state_->lock);
    return state_->defaultId;
}

OutputCaps FakeBackend::outputCaps(const std::string& id)
{
    std::lock_guard guard(state_->lock);
    // While refusing, the caps are value-initialised.
    if (state_->refuseOpen)
        return {};
    return { 192000, !state_->emulated, state_->emulated };
}

CaptureCaps FakeBackend::captureCaps(const std::string& id)
{
    std::lock_guard guard(state_->lock);
    if (state_->refuseOpen)
        return {};
    return { true, !state_->emulated, state_->emulated, 0xFFF };
}

bool FakeBackend::probe(const std::string& id, bool)
{
    std::lock_guard guard(state_->lock);
    return !state_->refuseOpen;
}

AudioBackend::OpenFailure FakeBackend::lastOpenFailure()
{
    std::lock_guard guard(state_->lock);
    if (!state_->refuseOpen)
        return {};
    return { "fake card", "refused by the test" };
}

// Only one output may be open at a time. The device id and the seconds of lead-ahead are ignored.
std::unique_ptr<OutputBuffer> FakeBackend::openOutput(
    const std::string& id, const DeviceFormat& format, uint32_t bufferBytes, double)
{
    std::lock_guard guard(state_->lock);
    if (state_->refuseOpen || state_->outputOpen)
        return nullptr;
    state_->outputOpen = true;
    state_->outputFormat = format;
    // The ring starts zero-filled, so unwritten parts play back as zero bytes, and `heard` is
    // cleared so that it holds only this stream.
    state_->outputRing.assign(bufferBytes, 0);
    state_->playCursor = 0;
    state_->playing = false;
    state_->lost = false;
    state_->heard.clear();
    return std::make_unique<FakeOutput>(state_);
}

std::unique_ptr<CaptureBuffer> FakeBackend::openCapture(
    const std::string& id, const DeviceFormat& format, uint32_t bufferBytes)
{
    std::lock_guard guard(state_->lock);
    if (state_->refuseOpen || state_->captureOpen)
        return nullptr;
    state_->captureOpen = true;
    state_->captureFormat = format;
    state_->captureRing.assign(bufferBytes, 0);
    state_->captureCursor = 0;
    state_->captured = 0;
    return std::make_unique<FakeCapture>(state_);
}

void FakeBackend::advance(int64_t frames)
{
    std::lock_guard guard(state_->lock);
    State& s = *state_;
    // The output moves only while it is open, playing, not stalled and not lost.
    if (s.outputOpen && s.playing && !s.stalled && !s.lost) {
        const uint32_t frameBytes = s.outputFormat.blockAlign();
        const auto size = static_cast<uint32_t>(s.outputRing.size());
        // The loop also ends once playback stops at the ring's end. With a 16-byte ring, 4-byte
        // frames, the cursor at 8 and no looping, `advance(3)` hears bytes 8–15, wraps the cursor
        // to 0 and stops, so the third frame is never played.
        for (int64_t i = 0; i < frames && s.playing; ++i) {
            s.heard.insert(
                s.heard.end(), s.outputRing.begin() + s.playCursor, s.outputRing.begin() + s.playCursor + frameBytes);
            s.playCursor += frameBytes;
            if (s.playCursor >= size) {
                s.playCursor = 0;
                if (!s.looping)
                    s.playing = false;
            }
        }
    }
    // Capture ignores `stalled` and `lost`.
    if (s.captureOpen && s.capturing) {
        const int32_t bits = s.captureFormat.bits;
        const uint32_t frameBytes = s.captureFormat.blockAlign();
        const auto size = static_cast<uint32_t>(s.captureRing.size());
        for (int64_t i = 0; i < frames; ++i) {
            float samples[2];
            for (int32_t c = 0; c < 2; ++c)
                samples[c] = s.signal ? s.signal(s.captured, c) : 0.0f;
            floatsToDevice(samples, 2, bits, s.captureRing.data() + s.captureCursor);
            // The cursor wraps and overwrites the oldest data. With a 32-byte ring and 8-byte
            // frames, cursor 24 moves to 0.
            s.captureCursor = (s.captureCursor + frameBytes) % size;
            ++s.captured;
        }
    }
}

void FakeBackend::setDevices(std::vector<BackendDevice> outputs, std::vector<BackendDevice> captures, std::string id)
{
    std::lock_guard guard(state_->lock);
    state_->outputs = std::move(outputs);
    state_->captures = std::move(captures);
    state_->defaultId = std::move(id);
}

void FakeBackend::setEmulated(bool emulated)
{
    std::lock_guard guard(state_->lock);
    state_->emulated = emulated;
}

void FakeBackend::setRefuseOpen(bool refuse)
{
    std::lock_guard guard(state_->lock);
    state_->refuseOpen = refuse;
}

void FakeBackend::setStalled(bool stalled)
{
    std::lock_guard guard(state_->lock);
    state_->stalled = stalled;
}

// Affects only the output. `restore` reads `restorable`, and `cursors`, `lock`, `play` and
// `advance` all check `lost`.
void FakeBackend::loseBuffer(bool restorable)
{
    std::lock_guard guard(state_->lock);
    state_->lost = true;
    state_->restorable = restorable;
}

void FakeBackend::setCaptureSignal(std::function<float(int64_t, int32_t)> signal)
{
    std::lock_guard guard(state_->lock);
    state_->signal = std::move(signal);
}

std::vector<uint8_t> FakeBackend::heard()
{
    std::lock_guard guard(state_->lock);
    return state_->heard;
}

std::vector<float> FakeBackend::heardFloats()
{
    std::lock_guard guard(state_->lock);
    const int32_t bits = state_->outputFormat.bits;
    // There is one float per sample, counted as heard bytes divided by bytes per sample: 12 bytes
    // at 16 bits give 6 floats. The format used is that of the last `openOutput`.
    std::vector<float> floats(state_->heard.size() / (bits / 8));
    deviceToFloats(state_->heard.data(), static_cast<int64_t>(floats.size()), bits, floats.data());
    return floats;
}

DeviceFormat FakeBackend::outputFormat()
{
    std::lock_guard guard(state_->lock);
    return state_->outputFormat;
}

bool FakeBackend::outputOpen()
{
    std::lock_guard guard(state_->lock);
    return state_->outputOpen;
}

bool FakeBackend::outputPlaying()
{
    std::lock_guard guard(state_->lock);
    return state_->playing;
}

int64_t FakeBackend::capturedFrames()
{
    std::lock_guard guard(state_->lock);
    return state_->captured;
}
