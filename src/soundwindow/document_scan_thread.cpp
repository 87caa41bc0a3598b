/*
 * Runs a derived class's work on one lasting thread, one pass for each begin. begin registers
 * holder_ with the document, clears the cancel flag and marks the thread busy. run does the work
 * without the lock, unregisters, then marks itself idle and signals. cancel and the holder's stop
 * set the flag and wait for idle.
 */
#include "soundwindow/document_scan_thread.h"

#include "base/errors.h"

DocumentScanThread::DocumentScanThread(SoundDocument& document)
    : document_(document)
    , holder_(*this)
{
    thread_ = std::thread([this] { run(); });
}

DocumentScanThread::~DocumentScanThread()
{
    terminate();
}

void DocumentScanThread::terminate()
{
    // A second call returns at once, so both the derived destructor and this one can call it.
    if (!thread_.joinable())
        return;
    // Work in progress is cancelled and waited out before terminate_ is set.
    cancel();
    {
        std::lock_guard lock(lock_);
        terminate_ = true;
    }
    signal_.notify_all();
    thread_.join();
}

void DocumentScanThread::Holder::stop()
{
    owner_.cancel_.store(true, std::memory_order_relaxed);
    owner_.waitIdle();
}

void DocumentScanThread::cancel()
{
    cancel_.store(true, std::memory_order_relaxed);
    waitIdle();
}

void DocumentScanThread::waitIdle()
{
    std::unique_lock lock(lock_);
    signal_.wait(lock, [this] { return idle_; });
}

bool DocumentScanThread::begin()
{
    // The document refused another reader: nothing is started.
    if (!document_.registerReader(&holder_))
        return false;
    {
        std::lock_guard lock(lock_);
        cancel_.store(false, std::memory_order_relaxed);
        idle_ = false;
        work_ = true;
    }
    signal_.notify_all();
    return true;
}

void DocumentScanThread::run()
{
    std::unique_lock lock(lock_);
    for (;;) {
        signal_.wait(lock, [this] { return work_ || terminate_; });
        if (terminate_)
            return;
        work_ = false;
        lock.unlock();
        try {
            work();
        } catch (const Oerr::Exception&) {
            // An unreadable document leaves the rest of the results as they are.
        }
        // Unregistered before idle_ is set, so a waiter never sees the thread idle while it is
        // still a reader.
        document_.unregisterReader(&holder_);
        lock.lock();
        idle_ = true;
        signal_.notify_all();
    }
}
