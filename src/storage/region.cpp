#include "storage/region.h"

#include <algorithm>

std::pair<RegionRef, RegionRef> Region::split(int64_t position)
{
    return { part(0, position), part(position, length() - position) };
}

int32_t Region::clampToLength(int64_t position, int32_t count) const noexcept
{
    int64_t available = length() - position;
    if (position < 0 || available <= 0 || count <= 0)
        return 0;
    return static_cast<int32_t>(std::min<int64_t>(count, available));
}
