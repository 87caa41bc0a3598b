#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

// FFmpeg's codec library, loaded when a compressed format is first used:
// linked in, its many dependencies would cost every start of the program
// tens of milliseconds, and a plain WAVE file never needs it.
#define OSTREVAN_FFMPEG_FUNCTIONS(F)                                                                                   \
    F(av_channel_layout_copy)                                                                                          \
    F(av_channel_layout_default)                                                                                       \
    F(av_frame_alloc)                                                                                                  \
    F(av_frame_free)                                                                                                   \
    F(av_frame_get_buffer)                                                                                             \
    F(av_frame_unref)                                                                                                  \
    F(av_log_set_level)                                                                                                \
    F(av_mallocz)                                                                                                      \
    F(av_new_packet)                                                                                                   \
    F(av_opt_set_int)                                                                                                  \
    F(av_packet_alloc)                                                                                                 \
    F(av_packet_free)                                                                                                  \
    F(av_packet_unref)                                                                                                 \
    F(avcodec_alloc_context3)                                                                                          \
    F(avcodec_find_decoder)                                                                                            \
    F(avcodec_find_encoder_by_name)                                                                                    \
    F(avcodec_flush_buffers)                                                                                           \
    F(avcodec_free_context)                                                                                            \
    F(avcodec_open2)                                                                                                   \
    F(avcodec_receive_frame)                                                                                           \
    F(avcodec_receive_packet)                                                                                          \
    F(avcodec_send_frame)                                                                                              \
    F(avcodec_send_packet)

struct FfmpegLibrary {
#define OSTREVAN_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    OSTREVAN_FFMPEG_FUNCTIONS(OSTREVAN_FFMPEG_POINTER)
#undef OSTREVAN_FFMPEG_POINTER
};

// The library, loaded on the first call; null when it is not installed, in
// which case the compressed formats are simply not available.
const FfmpegLibrary* ffmpegLibrary();

// The loaded library; only after ffmpegLibrary() answered it.
inline const FfmpegLibrary& ffmpeg()
{
    return *ffmpegLibrary();
}
