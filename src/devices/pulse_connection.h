#pragma once

#include "devices/audio_backend.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <memory>

// The connection to the sound server: a context on libpulse's threaded main
// loop. The loop's thread runs every callback with the loop's lock held;
// every other thread takes the lock (LoopLock) before it touches the
// context or a stream.
struct PulseConnection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    // A connection whose context is ready; one marked unanswered when the
    // server took it but did not answer within patience seconds; none
    // without a server.
    static std::shared_ptr<PulseConnection> open(double patience = answerTimeout);
    ~PulseConnection();
    bool alive() const
    {
        return !unanswered.load(std::memory_order_acquire) && PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    }

    // A server that stops answering (frozen, or stopped by a signal) is as
    // good as gone: whoever waited longer than answerTimeout for it says so.
    static constexpr double answerTimeout = 3.0; // seconds
    std::atomic<bool> unanswered { false };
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
// With the loop locked: a time, answerTimeout (or seconds) from now, after which the
// server counts as not answering; waitLoop wakes when it comes.
class AnswerDeadline {
public:
    explicit AnswerDeadline(PulseConnection& connection, double seconds = PulseConnection::answerTimeout);
    ~AnswerDeadline();
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;
    // True once the time has come; the connection is then marked unanswered.
    bool passed();

private:
    PulseConnection& connection_;
    timeval deadline_;
    pa_time_event* alarm_;
};

// With the loop locked: waits until the operation is done, the server gone
// or the deadline passed (cancelling it). Its callback signals the loop.
void complete(PulseConnection& connection, pa_operation* operation);

// What went wrong in the last open on this thread.
AudioBackend::OpenFailure& pulseOpenFailure();
