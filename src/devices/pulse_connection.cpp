#include "devices/pulse_connection.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <pthread.h>

namespace {

// The loops' lock is taken inside libpulse, which the thread checker does
// not see into: it is told when the lock is taken and left, so that it
// knows what the lock orders.
#if defined(__SANITIZE_THREAD__)
char loopLockTag;
void lockTaken()
{
    __tsan_acquire(&loopLockTag);
}
void lockLeft()
{
    __tsan_release(&loopLockTag);
}
#else
void lockTaken()
{
}
void lockLeft()
{
}
#endif

void onContextState(pa_context*, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

} // namespace

std::shared_ptr<PulseConnection> PulseConnection::open(double patience)
{
    auto connection = std::make_shared<PulseConnection>();
    connection->loop = pa_threaded_mainloop_new();
    if (!connection->loop)
        return nullptr;
    connection->context = pa_context_new(pa_threaded_mainloop_get_api(connection->loop), "Ostrevan");
    if (!connection->context)
        return nullptr;
    pa_context_set_state_callback(connection->context, onContextState, connection->loop);
    if (pa_context_connect(connection->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    // The loop's thread moves the sound to the server: it runs ahead of
    // everything else where the system allows it, as the device threads do.
    // Asked for before the loop starts: once it runs, queueing this races
    // the loop's thread, which may run and free the request while it is
    // still being filled in.
    pa_threaded_mainloop_once_unlocked(
        connection->loop,
        [](pa_threaded_mainloop*, void*) {
            sched_param param {};
            param.sched_priority = 11;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        },
        nullptr);
    if (pa_threaded_mainloop_start(connection->loop) < 0)
        return nullptr;
    LoopLock held(connection->loop);
    AnswerDeadline deadline(*connection, patience);
    for (;;) {
        pa_context_state_t state = pa_context_get_state(connection->context);
        if (state == PA_CONTEXT_READY)
            return connection;
        if (!PA_CONTEXT_IS_GOOD(state))
            return nullptr;
        // A server that takes the connection but never answers is there:
        // falling back to another way to it would hang on it instead.
        if (deadline.passed())
            return connection;
        waitLoop(connection->loop);
    }
}

PulseConnection::~PulseConnection()
{
    if (loop)
        pa_threaded_mainloop_stop(loop);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    if (loop)
        pa_threaded_mainloop_free(loop);
}

LoopLock::LoopLock(pa_threaded_mainloop* loop)
    : loop_(loop)
{
    pa_threaded_mainloop_lock(loop_);
    lockTaken();
}

LoopLock::~LoopLock()
{
    lockLeft();
    pa_threaded_mainloop_unlock(loop_);
}

InCallback::InCallback()
{
    lockTaken();
}

InCallback::~InCallback()
{
    lockLeft();
}

void waitLoop(pa_threaded_mainloop* loop)
{
    lockLeft();
    pa_threaded_mainloop_wait(loop);
    lockTaken();
}

void signalLoop(pa_threaded_mainloop* loop)
{
    pa_threaded_mainloop_signal(loop, 0);
}

AnswerDeadline::AnswerDeadline(PulseConnection& connection, double seconds)
    : connection_(connection)
{
    pa_gettimeofday(&deadline_);
    pa_timeval_add(&deadline_, static_cast<pa_usec_t>(seconds * PA_USEC_PER_SEC));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection_.loop);
    alarm_ = api->time_new(
        api, &deadline_,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* loop) {
            InCallback held;
            signalLoop(static_cast<pa_threaded_mainloop*>(loop));
        },
        connection_.loop);
}

AnswerDeadline::~AnswerDeadline()
{
    if (alarm_) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection_.loop);
        api->time_free(alarm_);
    }
}

bool AnswerDeadline::passed()
{
    timeval now;
    pa_gettimeofday(&now);
    if (pa_timeval_cmp(&now, &deadline_) < 0)
        return false;
    connection_.unanswered.store(true, std::memory_order_release);
    return true;
}

void complete(PulseConnection& connection, pa_operation* operation)
{
    if (!operation)
        return;
    AnswerDeadline deadline(connection);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (deadline.passed()) {
            pa_operation_cancel(operation);
            break;
        }
        waitLoop(connection.loop);
    }
    pa_operation_unref(operation);
}

AudioBackend::OpenFailure& pulseOpenFailure()
{
    thread_local AudioBackend::OpenFailure lastFailure;
    return lastFailure;
}
