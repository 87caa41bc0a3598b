/*
 * Reads repeatedly until count frames arrive, the source returns 0 at its end, or a negative
 * error, which is passed straight back.
 */
#include "pipeline/transform_buffer.h"

int32_t readFully(Ofx::Transform& transform, float* buffer, int32_t count)
{
    int32_t done = 0;
    int channels = transform.channels();
    while (done < count) {
        int32_t got = transform.read(buffer + static_cast<int64_t>(done) * channels, count - done);
        if (got < 0)
            return got;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
