#pragma once

#include <atomic>
#include <utility>

// The host's shared handle on a plug-in object: copies share one holder,
// and the last one lets go of the object through its own release operation,
// because an object made by a module may only be destroyed by that module.
template <typename T>
class Referencer {
public:
    Referencer() = default;
    // Takes over the caller's object; null makes an empty handle.
    explicit Referencer(T* object) : holder_(object ? new Holder{object, {1}} : nullptr) {}
    Referencer(const Referencer& other) noexcept : holder_(other.holder_) { retain(); }
    Referencer(Referencer&& other) noexcept : holder_(std::exchange(other.holder_, nullptr)) {}
    Referencer& operator=(Referencer other) noexcept
    {
        std::swap(holder_, other.holder_);
        return *this;
    }
    ~Referencer() { reset(); }

    void reset() noexcept
    {
        Holder* holder = std::exchange(holder_, nullptr);
        if (holder && holder->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            releaseObject(holder->object);
            delete holder;
        }
    }

    T* get() const noexcept { return holder_ ? holder_->object : nullptr; }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    int useCount() const noexcept { return holder_ ? holder_->count.load() : 0; }

private:
    struct Holder {
        T* object;
        std::atomic<int> count;
    };

    void retain() noexcept
    {
        if (holder_)
            holder_->count.fetch_add(1, std::memory_order_relaxed);
    }

    static void releaseObject(T* object)
    {
        if constexpr (requires { object->Release(); })
            object->Release();
        else
            object->release();
    }

    Holder* holder_ = nullptr;
};
