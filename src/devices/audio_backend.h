#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the device threads need of the platform's sound output and capture:
// a looping output buffer with a play cursor that the platform advances, and
// a looping capture buffer with a read cursor. ALSA provides them in
// alsa_backend.cpp; the tests' fake card (tests/support/fake_backend.cpp)
// provides them over a clock the tests step.

// Two channels at rate, 16, 24 (three little-endian bytes) or 32 bits (float).
struct DeviceFormat {
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t bits = 16;

    int32_t blockAlign() const { return channels * bits / 8; }
    int32_t bytesPerSecond() const { return blockAlign() * rate; }
};

// The one or two pieces of a looping buffer that a range of bytes covers.
struct BufferRegions {
    uint8_t* first = nullptr;
    uint32_t firstBytes = 0;
    uint8_t* second = nullptr;
    uint32_t secondBytes = 0;
};

class OutputBuffer {
public:
    virtual ~OutputBuffer() = default;
    virtual uint32_t bytes() const = 0;
    // False when the status cannot be read.
    virtual bool status(bool& playing, bool& lost) = 0;
    // Brings a lost buffer back (reopening the device); false when it cannot.
    virtual bool restore() = 0;
    // play: the byte now being heard; write: the first byte the platform has
    // not yet taken, where writing is safe.
    virtual bool cursors(uint32_t& play, uint32_t& write) = 0;
    virtual bool setPosition(uint32_t offset) = 0;
    virtual bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) = 0;
    virtual bool unlock(const BufferRegions& regions) = 0;
    virtual bool play(bool looping) = 0;
    virtual bool stop() = 0;
    // Times the platform ran out of data since the buffer was made.
    virtual uint64_t underruns() const { return 0; }
};

class CaptureBuffer {
public:
    virtual ~CaptureBuffer() = default;
    // May be more than was asked for.
    virtual uint32_t bytes() const = 0;
    virtual bool status(bool& capturing) = 0;
    // The byte after the newest captured one.
    virtual bool readCursor(uint32_t& cursor) = 0;
    virtual bool lock(uint32_t offset, uint32_t bytes, BufferRegions& regions) = 0;
    // The pieces have been read: the platform may capture over them.
    virtual bool unlock(const BufferRegions& regions) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    // Frames the platform captured but had no room for (or lost to an
    // overrun of its own) since the buffer was made.
    virtual uint64_t overrunFrames() const { return 0; }
};

// One device as the platform lists it; an empty id is the system's default.
struct BackendDevice {
    std::string id;
    std::string description;
    std::string module;
};

struct OutputCaps {
    int32_t maxRate = 0; // 0 when the device cannot be opened
    bool certified = false;
    bool emulated = false;
};

struct CaptureCaps {
    bool opened = false;
    bool certified = false;
    bool emulated = false;
    // Bit 3 × r + b: rate r (44100, 48000, 88200, 96000) at size b (16, 24, 32).
    uint32_t formats = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::vector<BackendDevice> outputDevices() = 0;
    virtual std::vector<BackendDevice> captureDevices() = 0;
    // The id of the device that the default entry reaches now, or empty.
    virtual std::string defaultDevice(bool capture) = 0;
    virtual OutputCaps outputCaps(const std::string& id) = 0;
    virtual CaptureCaps captureCaps(const std::string& id) = 0;
    // True when the device can be opened at all.
    virtual bool probe(const std::string& id, bool capture) = 0;
    // After a probe or open on this thread failed: the device's name as the
    // platform knows it, and the platform's reason, for the user.
    struct OpenFailure {
        std::string device;
        std::string reason;
    };
    virtual OpenFailure lastOpenFailure() { return {}; }
    // A looping buffer of bufferBytes in format; aheadSeconds is how much the
    // engine keeps queued, so that the platform queues less than that of it.
    // None when the device refuses.
    virtual std::unique_ptr<OutputBuffer> openOutput(
        const std::string& id, const DeviceFormat& format, uint32_t bufferBytes, double aheadSeconds)
        = 0;
    virtual std::unique_ptr<CaptureBuffer> openCapture(
        const std::string& id, const DeviceFormat& format, uint32_t bufferBytes)
        = 0;
};
