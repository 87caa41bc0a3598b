#include "audiofile/compression.h"

#include "audiofile/ffmpeg_codec.h"

namespace {

CompressionService* replacement = nullptr;

} // namespace

CompressionService& compressionService()
{
    return replacement ? *replacement : ffmpegCompressionService();
}

void setCompressionService(CompressionService* service)
{
    replacement = service;
}
