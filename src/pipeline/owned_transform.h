#pragma once

#include "ostrevan/transform.h"

#include <memory>
#include <utility>

// Lets go of a transform through its own destroy operation: for an effect
// made by a module that is the module's Release, as only the module may
// destroy its objects; for the host's own transforms it deletes them.
struct DestroyTransform {
    void operator()(Ofx::Transform* transform) const noexcept { transform->destroy(); }
};

// A transform and the sole right to destroy it.
template <typename T = Ofx::Transform> using OwnedTransform = std::unique_ptr<T, DestroyTransform>;

template <typename T, typename... Arguments> OwnedTransform<T> makeTransform(Arguments&&... arguments)
{
    return OwnedTransform<T>(new T(std::forward<Arguments>(arguments)...));
}
