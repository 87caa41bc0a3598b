/*
 * Runs a device's worker thread and the command handshake that the public setters use. The thread
 * waits in poll on a periodic timerfd and an eventfd. Each timer expiry calls onTick and each
 * posted command calls onCommand, both under lock_, and the tick count is then published to
 * waitTicks. A caller holding postLock_ and lock_ stores a request in post, signals the eventfd,
 * releases lock_, and waits on doneSignal_ until onCommand sets done_, so commands run one at a
 * time and in order.
 */
#include "devices/device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

Device::Device(AudioBackend& backend, int32_t tickMilliseconds)
    : backend_(backend)
    , tickPeriod_(tickMilliseconds)
{
}

Device::~Device()
{
    // A derived destructor has ended the thread already; this is the guard
    // for one that failed to.
    if (thread_.joinable()) {
        std::terminate();
    }
}

void Device::startThread()
{
    initHandles();
    thread_ = std::thread([this] { run(); });
    // Time-critical where the system allows it; an ordinary thread otherwise.
    sched_param param {};
    param.sched_priority = 10;
    pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param);
}

void Device::initHandles()
{
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    commandFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    itimerspec period {};
    // A 15 ms tick gives 0 seconds and 15000000 nanoseconds; it_value equal to the interval puts
    // the first tick one period after start.
    period.it_interval.tv_sec = tickPeriod_ / 1000;
    period.it_interval.tv_nsec = (tickPeriod_ % 1000) * 1000000L;
    period.it_value = period.it_interval;
    if (timerFd_ >= 0)
        timerfd_settime(timerFd_, 0, &period, nullptr);
}

void Device::freeHandles()
{
    if (timerFd_ >= 0)
        close(timerFd_);
    if (commandFd_ >= 0)
        close(commandFd_);
    timerFd_ = commandFd_ = -1;
}

void Device::run()
{
    pollfd waits[2] = { { timerFd_, POLLIN, 0 }, { commandFd_, POLLIN, 0 } };
    bool quit = false;
    while (!quit) {
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            break;
        uint64_t count;
        // Reading the timerfd tells whether it expired and clears its count; the eventfd read
        // empties its counter.
        bool timer = read(timerFd_, &count, sizeof count) == sizeof count;
        if (read(commandFd_, &count, sizeof count) < 0) {
            // nothing posted: the timer woke us
        }
        std::unique_lock held(lock_);
        // A failure inside a tick or a command must not end the thread.
        if (timer) {
            try {
                onTick();
            } catch (...) {
            }
        }
        if (commandPending_) {
            try {
                onCommand();
            } catch (...) {
                commandPending_ = false;
                std::lock_guard done(doneLock_);
                done_ = true;
                doneSignal_.notify_all();
            }
        }
        quit = terminated_;
        held.unlock();
        // Ticks are counted and signalled only after lock_ is released.
        if (timer) {
            ticks_.fetch_add(1, std::memory_order_acq_rel);
            std::lock_guard tick(tickLock_);
            tickSignal_.notify_all();
        }
    }
    std::lock_guard held(lock_);
    // After the loop, still under lock_, the handles, the platform device and the ring are
    // released in that order.
    freeHandles();
    closeDevice();
    freeBuffers();
}

void Device::onCommand()
{
    // A request whose value equals the current state only signals completion; ChangeMode and Quit
    // always run.
    if (request_ != state_ || request_ == ChangeMode || request_ == Quit) {
        switch (request_) {
        case RequestClosed:
            closeDevice();
            break;
        case RequestOpen:
            stopDevice();
            break;
        case RequestRunning:
            startDevice();
            break;
        case ChangeMode:
            applyMode();
            break;
        case Quit:
            if (state_ != Closed)
                closeDevice();
            terminated_ = true;
            break;
        }
    }
    commandPending_ = false;
    std::lock_guard done(doneLock_);
    done_ = true;
    doneSignal_.notify_all();
}

void Device::post(std::unique_lock<std::mutex>& held, int32_t request)
{
    // Without a running thread nothing would answer, so nothing is posted.
    if (terminated_ || !thread_.joinable())
        return;
    this->request_ = request;
    {
        std::lock_guard done(doneLock_);
        done_ = false;
    }
    commandPending_ = true;
    uint64_t one = 1;
    if (write(commandFd_, &one, sizeof one) < 0) {
        // the counter cannot overflow at one post at a time
    }
    // lock_ must be released before waiting, since onCommand runs under it; callers lock it again
    // to read the result.
    held.unlock();
    std::unique_lock done(doneLock_);
    doneSignal_.wait(done, [this] { return done_; });
}

void Device::freeBuffers()
{
    ring_.reset();
    ringSize_ = 0;
}

void Device::growRing(uint32_t bytes)
{
    // Only grows: a ring already large enough is kept, contents and all.
    if (ring_ && ringSize_ >= bytes)
        return;
    ring_.reset(new uint8_t[bytes]());
    ringSize_ = bytes;
}

void Device::clearRing()
{
    if (ring_)
        std::memset(ring_.get(), 0, ringSize_);
}

void Device::closeForChange(std::unique_lock<std::mutex>& held)
{
    // Closed before a change of device, bits or latency; the RequestOpen that follows reopens with
    // the new setting.
    if (state_ != Closed) {
        post(held, RequestClosed);
        held.lock();
    }
}

bool Device::selectDevice(const DeviceInfo& info)
{
    std::lock_guard serial(postLock_);
    std::unique_lock held(lock_);
    closeForChange(held);
    // Only a system device's info carries an id; for any other info the previous id stays.
    if (auto* os = dynamic_cast<const SystemDeviceInfo*>(&info))
        deviceId_ = os->id;
    deviceName_ = info.name;
    deviceModule_ = info.module;
    deviceDescription_ = info.description;
    post(held, RequestOpen);
    held.lock();
    return state_ == Open;
}

bool Device::setQuality(int32_t newBits)
{
    std::lock_guard serial(postLock_);
    std::unique_lock held(lock_);
    if (newBits == bits_)
        return true;
    if (newBits != 16 && newBits != 24 && newBits != 32)
        return false;
    closeForChange(held);
    bits_ = newBits;
    post(held, RequestOpen);
    held.lock();
    return state_ == Open;
}

bool Device::setLatency(double seconds)
{
    std::lock_guard serial(postLock_);
    std::unique_lock held(lock_);
    // Rounded to milliseconds and clamped before the cast so that huge values fit, then held to
    // 100–2000: 0.05 s becomes 100 ms and 0.2504 s becomes 250 ms.
    auto milliseconds = static_cast<int32_t>(std::clamp(seconds * 1000 + 0.5, 0.0, 1e6));
    milliseconds = std::clamp(milliseconds, 100, 2000);
    if (milliseconds == latency_)
        return true;
    closeForChange(held);
    latency_ = milliseconds;
    post(held, RequestOpen);
    held.lock();
    return state_ == Open;
}

double Device::latencySeconds()
{
    std::lock_guard held(lock_);
    return latency_ / 1000.0;
}

void Device::stop()
{
    std::lock_guard serial(postLock_);
    std::unique_lock held(lock_);
    post(held, RequestOpen);
}

void Device::requestClose()
{
    std::lock_guard serial(postLock_);
    std::unique_lock held(lock_);
    post(held, RequestClosed);
}

void Device::terminate()
{
    {
        std::lock_guard serial(postLock_);
        std::unique_lock held(lock_);
        post(held, Quit);
    }
    if (thread_.joinable())
        thread_.join();
}

void Device::setMode(int32_t newMode)
{
    std::lock_guard serial(postLock_);
    std::unique_lock held(lock_);
    if (newMode == mode_)
        return;
    requestedMode_ = newMode;
    post(held, ChangeMode);
}

double Device::positionSeconds()
{
    std::lock_guard held(lock_);
    return state_ == Running ? soundPosition() : 0.0;
}

int64_t Device::positionFrames()
{
    std::lock_guard held(lock_);
    if (state_ != Running)
        return -1;
    return static_cast<int64_t>(soundPosition() * rate_);
}

bool Device::copyRecentFrames(float* buffer)
{
    std::lock_guard held(lock_);
    if (!buffer || state_ != Running || !ring_)
        return false;
    copyRecent(buffer);
    return true;
}

int32_t Device::channelCount()
{
    std::lock_guard held(lock_);
    return channels_;
}

int32_t Device::state()
{
    std::lock_guard held(lock_);
    return state_;
}

int32_t Device::mode()
{
    std::lock_guard held(lock_);
    return mode_;
}

int32_t Device::latencyMilliseconds()
{
    std::lock_guard held(lock_);
    return latency_;
}

int32_t Device::bits()
{
    std::lock_guard held(lock_);
    return bits_;
}

std::string Device::deviceName()
{
    std::lock_guard held(lock_);
    return deviceName_;
}

void Device::waitTicks(uint64_t count)
{
    uint64_t until = ticks() + count;
    std::unique_lock tick(tickLock_);
    // The predicate is checked under tickLock_, which run also takes to notify: waitTicks(2) after
    // 5 ticks returns once the count reaches 7.
    tickSignal_.wait(tick, [&] { return ticks() >= until; });
}
