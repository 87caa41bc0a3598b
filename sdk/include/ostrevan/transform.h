#pragma once

#include <cstdint>

namespace Ofx {

// A pull-driven stream unit: asked to read n frames, it reads them from its
// source (the transform before it in the chain), processes them in place and
// tells how many it delivered. Frames are interleaved 32-bit floats.
//
// Effect modules derive from this class, so the order of the virtual
// operations is fixed and an object is destroyed only through destroy.
// Every operation is defined here, inline, so a module needs nothing but
// this header.
class Transform {
public:
    virtual ~Transform() = default;
    virtual void destroy() { delete this; }

    // Stores the source and takes over its channel mask, channel count and
    // rate. A transform that cannot work on that source answers false.
    virtual bool link(Transform* from)
    {
        source = from;
        if (from) {
            mask = from->channelMask();
            channelCount = from->channels();
            sampleRate = from->rate();
        }
        return true;
    }

    virtual int32_t channels() { return channelCount; }
    // Channels this transform works on: 1 left, 2 right, −1 all.
    virtual int32_t channelMask() { return mask; }
    virtual int32_t rate() { return sampleRate; }

    // Rewinds the stream to its start.
    virtual void reset()
    {
        if (source)
            source->reset();
    }
    // Seconds: the time of the next frame delivered, of the first frame and
    // of the end (−1 when the stream has no end, as for a device).
    virtual double position() { return source ? source->position() : 0.0; }
    virtual double startTime() { return source ? source->startTime() : 0.0; }
    virtual double endTime() { return source ? source->endTime() : 0.0; }

    // Delivers up to count frames (never more than 8192 are asked for) into
    // buffer: the number delivered, 0 at the end, or −n for error n of the
    // shared error table. Fewer frames than asked do not mean the end.
    // The buffer also has room for what any transform upstream delivers in
    // a wider format, so a mono-to-stereo step reads its source into it.
    virtual int32_t read(float* buffer, int32_t count) = 0;

    virtual bool seek(double seconds) { return false; }

    // 0 when transform is this one or lies upstream of it, −1 otherwise.
    virtual int32_t chainQuery(Transform* transform, int32_t flag)
    {
        if (transform == this)
            return 0;
        return source ? source->chainQuery(transform, flag) : -1;
    }

    Transform* source = nullptr; // not owned: the train owns every transform
    int32_t mask = -1;
    int32_t channelCount = 2;
    int32_t sampleRate = 44100;
};

} // namespace Ofx
