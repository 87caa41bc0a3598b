#pragma once

#include "devices/pulse_connection.h"

#include <string>

// With the loop locked: a recording stream from the device (empty: the
// server's default) into our looping buffer of the given bytes, or none
// when the server refuses it.
std::unique_ptr<CaptureBuffer> openPulseCapture(std::shared_ptr<PulseConnection> connection, const std::string& id,
    const DeviceFormat& format, uint32_t bufferBytes);
