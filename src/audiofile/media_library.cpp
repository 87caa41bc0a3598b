#include "audiofile/media_library.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

void* openMajor(const char* name, int major)
{
    return ::dlopen((std::string(name) + ".so." + std::to_string(major)).c_str(), RTLD_NOW);
}

// Exactly the major versions we were built against: their interfaces are
// the ones the declarations describe.
const MediaLibrary* load()
{
    static MediaLibrary library;
    void* const handles[] = {
        openMajor("libavformat", LIBAVFORMAT_VERSION_MAJOR),
        openMajor("libavcodec", LIBAVCODEC_VERSION_MAJOR),
        openMajor("libavutil", LIBAVUTIL_VERSION_MAJOR),
        openMajor("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
    };
    for (void* handle : handles)
        if (!handle)
            return nullptr;
    bool complete = true;
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = ::dlsym(handle, name))
                return symbol;
        complete = false;
        return nullptr;
    };
#define OSTREVAN_MEDIA_RESOLVE(name) library.name = reinterpret_cast<decltype(library.name)>(find(#name));
    OSTREVAN_MEDIA_FUNCTIONS(OSTREVAN_MEDIA_RESOLVE)
#undef OSTREVAN_MEDIA_RESOLVE
    if (!complete)
        return nullptr;
    // Unrecognised files are trial-opened: the libraries' complaints about
    // them on standard error would only be noise.
    library.av_log_set_level(AV_LOG_QUIET);
    return &library;
}

} // namespace

const MediaLibrary* mediaLibrary()
{
    static std::once_flag once;
    static const MediaLibrary* loaded = nullptr;
    std::call_once(once, [] { loaded = load(); });
    return loaded;
}
