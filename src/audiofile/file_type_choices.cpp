/*
 * Picks the engine's compression service: the one set, else FFmpeg's bridge.
 */
#include "audiofile/file_type_choices.h"

#include "audiofile/ffmpeg_codec.h"

CompressionService& FileTypeChoices::compressionService() const
{
    return compression ? *compression : ffmpegCompressionService();
}
