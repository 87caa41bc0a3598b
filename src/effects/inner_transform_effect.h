#pragma once

#include "effects/editor_effect.h"

#include <memory>
#include <mutex>

// An effect that does its work through one inner transform linked to the
// effect's source, and forwards reading, rewinding and time to it.
// The page replaces the inner transform while a preview reads the effect on
// another thread: both hold the lock.
class InnerTransformEffect : public EditorEffect {
public:
    using EditorEffect::EditorEffect;

    bool link(Ofx::Transform* from) override;
    void reset() override;
    double position() override;
    int32_t read(float* buffer, int32_t count) override;

protected:
    // The transform for the current settings and source; none passes the
    // source through.
    virtual std::unique_ptr<Ofx::Transform> makeInner() = 0;
    // Makes and links a new inner transform when the effect has a source.
    void rebuild();

    std::mutex innerLock_;

private:
    std::unique_ptr<Ofx::Transform> inner_;
};
