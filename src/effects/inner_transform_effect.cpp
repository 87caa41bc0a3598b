/*
 * Linking the effect also builds and links an inner transform. Reading, reset and position then go
 * to the inner transform under innerLock_, or to the effect's own source when there is none.
 */
#include "effects/inner_transform_effect.h"

bool InnerTransformEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from) || !from)
        return false;
    rebuild();
    return true;
}

void InnerTransformEffect::rebuild()
{
    if (!source)
        return;
    std::unique_ptr<Ofx::Transform> inner = makeInner();
    // The inner transform is made before the lock is taken. Only the link and the swap hold it,
    // and a failed link leaves passthrough.
    std::lock_guard hold(innerLock_);
    if (inner && !inner->link(source))
        inner.reset();
    inner_ = std::move(inner);
}

void InnerTransformEffect::reset()
{
    std::lock_guard hold(innerLock_);
    if (inner_)
        inner_->reset();
    else
        EditorEffect::reset();
}

double InnerTransformEffect::position()
{
    std::lock_guard hold(innerLock_);
    return inner_ ? inner_->position() : EditorEffect::position();
}

int32_t InnerTransformEffect::read(float* buffer, int32_t count)
{
    std::lock_guard hold(innerLock_);
    if (inner_)
        return inner_->read(buffer, count);
    return source ? source->read(buffer, count) : 0;
}
