// libFuzzer target: any bytes as the cue sheet of a disc image; a sheet that
// parses must describe a disc the image drive can answer for.
#include "cdrom/disc_image.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes give the binary file's size in sectors.
    uint64_t sectors = data[0] | data[1] << 8;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string error;
    std::optional<DiscImage> image = parseCueSheetImage(text, "/fuzz", sectors * 2352, error);
    if (!image)
        return 0;
    if (image->tracks.empty() || image->leadOut <= image->tracks.back().sector
        || image->firstSessionLeadOut > image->leadOut)
        __builtin_trap();
    for (size_t i = 1; i < image->tracks.size(); ++i)
        if (image->tracks[i].sector <= image->tracks[i - 1].sector
            || image->tracks[i].number != image->tracks[i - 1].number + 1)
            __builtin_trap();
    return 0;
}
