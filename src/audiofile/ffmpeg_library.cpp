#include "audiofile/ffmpeg_library.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

std::string sharedObject(const char* name, int major)
{
    return std::string(name) + ".so." + std::to_string(major);
}

// Exactly the major versions we were built against: their interfaces are
// the ones the declarations describe.
const FfmpegLibrary* load()
{
    static FfmpegLibrary library;
    void* util = ::dlopen(sharedObject("libavutil", LIBAVUTIL_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_GLOBAL);
    void* codec = ::dlopen(sharedObject("libavcodec", LIBAVCODEC_VERSION_MAJOR).c_str(), RTLD_NOW);
    if (!util || !codec)
        return nullptr;
    bool complete = true;
#define OSTREVAN_FFMPEG_RESOLVE(name)                                                                                  \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(codec, #name));                                  \
    if (!library.name)                                                                                                 \
        library.name = reinterpret_cast<decltype(library.name)>(::dlsym(util, #name));                               \
    complete = complete && library.name;
    OSTREVAN_FFMPEG_FUNCTIONS(OSTREVAN_FFMPEG_RESOLVE)
#undef OSTREVAN_FFMPEG_RESOLVE
    if (!complete)
        return nullptr;
    // A damaged stream reaches the user as our error code; the library's own
    // messages on standard error would only repeat it, once per block.
    library.av_log_set_level(AV_LOG_FATAL);
    return &library;
}

} // namespace

const FfmpegLibrary* ffmpegLibrary()
{
    static std::once_flag once;
    static const FfmpegLibrary* loaded = nullptr;
    std::call_once(once, [] { loaded = load(); });
    return loaded;
}
