/*
 * Declares the table of FFmpeg entry points that the audio code calls through, rather than linking
 * them directly. One list macro names every function. MediaLibrary expands that list into one
 * pointer field per name, each typed from the FFmpeg headers and null until filled. mediaLibrary()
 * yields the filled table or null, and media() is the shorthand callers use once they have seen it
 * non-null.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
}

// FFmpeg's container and resampling libraries, with the codec functions
// the system decoders use, loaded when an unrecognised file is first
// probed: a plain WAVE open never pays for them.
#define OSTREVAN_MEDIA_FUNCTIONS(F)                                                                                    \
    F(av_channel_layout_copy)                                                                                          \
    F(av_channel_layout_default)                                                                                       \
    F(av_channel_layout_uninit)                                                                                        \
    F(av_dict_free)                                                                                                    \
    F(av_dict_get)                                                                                                     \
    F(av_dict_set)                                                                                                     \
    F(av_find_best_stream)                                                                                             \
    F(av_frame_alloc)                                                                                                  \
    F(av_frame_free)                                                                                                   \
    F(av_frame_unref)                                                                                                  \
    F(av_log_set_level)                                                                                                \
    F(av_packet_alloc)                                                                                                 \
    F(av_packet_free)                                                                                                  \
    F(av_packet_unref)                                                                                                 \
    F(av_probe_input_format3)                                                                                          \
    F(av_read_frame)                                                                                                   \
    F(av_strerror)                                                                                                     \
    F(avcodec_alloc_context3)                                                                                          \
    F(avcodec_find_decoder)                                                                                            \
    F(avcodec_free_context)                                                                                            \
    F(avcodec_open2)                                                                                                   \
    F(avcodec_parameters_to_context)                                                                                   \
    F(avcodec_receive_frame)                                                                                           \
    F(avcodec_send_packet)                                                                                             \
    F(avformat_alloc_context)                                                                                          \
    F(avformat_close_input)                                                                                            \
    F(avformat_find_stream_info)                                                                                       \
    F(avformat_open_input)                                                                                             \
    F(avio_open2)                                                                                                      \
    F(swr_alloc_set_opts2)                                                                                             \
    F(swr_convert)                                                                                                     \
    F(swr_free)                                                                                                        \
    F(swr_get_out_samples)                                                                                             \
    F(swr_init)

// Holds nothing but the pointers, one per list entry in list order; callers only get it through a
// const pointer or reference, so they read the table and never change it.
struct MediaLibrary {
// decltype(&::name) takes the pointer type from the function's declaration at global scope in the
// included headers. The signature therefore always follows the headers the code is built against,
// and a listed name they do not declare fails to compile.
#define OSTREVAN_MEDIA_POINTER(name) decltype(&::name) name = nullptr;
    // Adding a function to the table means adding one line to the list above. The helper macro is
    // undefined right after, so its name reaches no file that includes this header.
    OSTREVAN_MEDIA_FUNCTIONS(OSTREVAN_MEDIA_POINTER)
#undef OSTREVAN_MEDIA_POINTER
};

// The libraries, loaded on the first call; null when any is missing, in
// which case the system decoders recognise nothing.
const MediaLibrary* mediaLibrary();

// The loaded libraries; only after mediaLibrary() answered them.
inline const MediaLibrary& media()
{
    // Dereferences without a check and calls mediaLibrary() again on each use. A null answer there
    // makes this undefined, so callers must test mediaLibrary() first.
    return *mediaLibrary();
}
