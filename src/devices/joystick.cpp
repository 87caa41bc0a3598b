/*
 * Reads Linux joystick events without blocking and keeps the latest state of the first two axes
 * and buttons, with axes scaled through scaled(). poll() returns false until open() succeeds. Each
 * call drains every event waiting, and reopens the path once if the device has disappeared.
 */
#include "devices/joystick.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

Joystick::Joystick(std::string path)
    : path_(std::move(path))
{
}

Joystick::~Joystick()
{
    close();
}

bool Joystick::open()
{
    // Closing first lets open() run again on an open joystick without leaking the old descriptor.
    close();
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0;
}

void Joystick::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int32_t Joystick::scaled(int32_t raw)
{
    // Raw 32767 gives value 10000, beyond 2500 and spread 10000. Raw 16384 gives value 5000, which
    // lies inside the dead zone and returns 0. Each unit past the dead zone counts four times,
    // since 10000 / 2500 is 4.
    const int64_t value = std::clamp<int64_t>(raw, -32767, 32767) * range / 32767;
    const int64_t beyond = std::abs(value) - deadZone;
    if (beyond <= 0)
        return 0;
    const int64_t spread = beyond * range / (range - deadZone);
    return static_cast<int32_t>(value < 0 ? -spread : spread);
}

bool Joystick::poll()
{
    if (fd_ < 0)
        return false;
    for (;;) {
        js_event events[16];
        const ssize_t got = ::read(fd_, events, sizeof events);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == ENODEV) {
            // Unplugged: one more try, then control is given up.
            if (reopened_ || !open())
                return false;
            // reopened_ is never cleared, so over the object's life the device is reopened at most
            // once.
            reopened_ = true;
            continue;
        }
        // This is the only exit after events were read: a read that returned events loops back for
        // more, so every waiting event is handled first.
        if (got <= 0)
            return got == 0 || errno == EAGAIN; // nothing waiting (or a FIFO without its writer)
        for (ssize_t n = 0; n < got / static_cast<ssize_t>(sizeof(js_event)); ++n) {
            const js_event& event = events[n];
            // Events flagged as initial state are taken like live ones, so the position starts
            // from the device's state at opening.
            const int type = event.type & ~JS_EVENT_INIT;
            if (type == JS_EVENT_AXIS && event.number < 2)
                (event.number == 0 ? position_.x : position_.y) = scaled(event.value);
            else if (type == JS_EVENT_BUTTON && event.number < 2)
                position_.buttons[event.number] = event.value != 0;
        }
    }
}
