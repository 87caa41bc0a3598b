#pragma once

#include "devices/pulse_connection.h"

#include <string>

// What a playback stream is made with, kept to make it again.
struct PlaybackSetup {
    std::string id;
    pa_sample_spec spec;
    pa_buffer_attr attributes;
};

// With the loop locked: a playback stream through our looping buffer of
// the given bytes, or none when the server refuses it. A stream starts as
// soon as a few milliseconds are queued; its play cursor comes from the
// stream's timing information and its underruns from the server's notices.
std::unique_ptr<OutputBuffer> openPulseOutput(
    std::shared_ptr<PulseConnection> connection, PlaybackSetup setup, uint32_t bufferBytes);
