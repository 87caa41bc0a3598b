#pragma once

#include <mutex>

// An effect's settings, which the page sets while a preview reads them on
// another thread: both go through the lock, once per block, and the lock is
// held for no more than the copy.
template <typename Settings> class LockedSettings {
public:
    LockedSettings() = default;
    explicit LockedSettings(const Settings& initial)
        : settings_(initial)
    {
    }

    Settings get() const
    {
        std::lock_guard hold(lock_);
        return settings_;
    }
    void set(const Settings& settings)
    {
        std::lock_guard hold(lock_);
        settings_ = settings;
    }

private:
    mutable std::mutex lock_;
    Settings settings_ {};
};
