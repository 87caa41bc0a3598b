#pragma once

#include "devices/audio_backend.h"

#include <pulse/pulseaudio.h>

#include <memory>

// The connection to the sound server: a context on libpulse's threaded main
// loop. The loop's thread runs every callback with the loop's lock held;
// every other thread takes the lock (LoopLock) before it touches the
// context or a stream.
struct PulseConnection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    // A connection whose context is ready, or none when no server answers.
    static std::shared_ptr<PulseConnection> open();
    ~PulseConnection();
    bool alive() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); }
};

// Holds the main loop's lock; never taken on the loop's own thread, whose
// callbacks run with it held.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop);
    ~LoopLock();
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Marks a callback's body: it runs on the loop's thread with the lock held.
struct InCallback {
    InCallback();
    ~InCallback();
};

// With the loop locked: lets go of the lock until signalled.
void waitLoop(pa_threaded_mainloop* loop);
void signalLoop(pa_threaded_mainloop* loop);
// With the loop locked: waits until the operation is done (or the server
// gone). Its callback signals the loop.
void complete(pa_threaded_mainloop* loop, pa_operation* operation);

// What went wrong in the last open on this thread.
AudioBackend::OpenFailure& pulseOpenFailure();
