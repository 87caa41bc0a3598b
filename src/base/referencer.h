#pragma once

#include <memory>

// The host's shared handle on a plug-in object: a std::shared_ptr whose
// deleter lets go of the object through its own release operation, because
// an object made by a module may only be destroyed by that module. Copies
// share the object; the last one to go releases it, from whichever thread.
template <typename T>
class Referencer {
public:
    Referencer() = default;
    // Takes over the caller's object; null makes an empty handle.
    explicit Referencer(T* object)
    {
        if (object)
            shared_ = std::shared_ptr<T>(object, &releaseObject);
    }

    void reset() noexcept { shared_.reset(); }

    T* get() const noexcept { return shared_.get(); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    int useCount() const noexcept { return static_cast<int>(shared_.use_count()); }

private:
    static void releaseObject(T* object)
    {
        if constexpr (requires { object->Release(); })
            object->Release();
        else
            object->release();
    }

    std::shared_ptr<T> shared_;
};
