/*
 * A service set through setCompressionService replaces the FFmpeg one until it is reset to null; a
 * separate flag, on at start, says whether compressed formats are offered.
 */
#include "audiofile/compression.h"

#include "audiofile/ffmpeg_codec.h"

namespace {

CompressionService* replacement = nullptr;
bool offered = true;

} // namespace

CompressionService& compressionService()
{
    return replacement ? *replacement : ffmpegCompressionService();
}

void setCompressionService(CompressionService* service)
{
    replacement = service;
}

bool compressedFormatsOffered()
{
    return offered;
}

void offerCompressedFormats(bool offer)
{
    offered = offer;
}
