#pragma once

#include "devices/byte_ring.h"
#include "devices/pulse_connection.h"

#include <string>

// What both stream kinds share: our looping buffer on one side, the
// server's stream on the other, moved between them on the loop's thread.
class PulseStream {
protected:
    PulseStream(std::shared_ptr<PulseConnection> connection, pa_stream* stream, uint32_t bytes);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // With the loop locked.
    void release();
    bool gone() const;
    void cork(bool corked);
    void flush();

    std::shared_ptr<PulseConnection> connection_;
    pa_stream* stream_;
    ByteRing ring_;
};

pa_sample_spec specOf(const DeviceFormat& format);
uint32_t bytesFor(const DeviceFormat& format, double seconds);
// The state callback a new stream gets, for waitReady.
void onStreamState(pa_stream* stream, void* loop);
// With the loop locked: waits until the new stream is ready; false (and the
// stream let go) when the server refuses it.
bool waitReady(PulseConnection& connection, pa_stream*& stream, const std::string& id);
// The device a failure names: an empty id is the server's default.
std::string deviceNamed(const std::string& id);
