#pragma once

#include "audiofile/compression.h"

// The compression service over FFmpeg's libavcodec: IMA ADPCM (0x0011),
// Microsoft ADPCM (0x0002) and GSM 6.10 (0x0031) WAVE records, decoded to
// and encoded from 16-bit PCM.
CompressionService& ffmpegCompressionService();
