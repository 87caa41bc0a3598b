#pragma once

#include "audiofile/wave_record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The system's audio compression service as the WAVE type uses it: streams
// between a compressed WAVE record and plain samples, the sizes a stream
// predicts, and the records it can write. On Linux the service is a small
// bridge over FFmpeg (ffmpeg_codec.cpp); an engine's file-type choices may
// name another (file_type_choices.h), as tests do with a fake.

class CompressionStream {
public:
    virtual ~CompressionStream() = default;
    // Destination bytes that sourceBytes convert to, or the source bytes
    // needed to fill destinationBytes; 0 when the stream cannot say.
    virtual uint32_t destinationSize(uint32_t sourceBytes) = 0;
    virtual uint32_t sourceSize(uint32_t destinationBytes) = 0;
    // Converts whole blocks of source (all of it when end is set, flushing
    // the stream). False when the conversion failed.
    virtual bool convert(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination, uint32_t destinationBytes,
        bool end, uint32_t& sourceUsed, uint32_t& destinationUsed)
        = 0;
    // Forgets the stream's state, as after a seek.
    virtual void reset() = 0;
};

class CompressionService {
public:
    virtual ~CompressionService() = default;
    // Null when no codec converts between the two records.
    virtual std::unique_ptr<CompressionStream> open(const WaveRecord& source, const WaveRecord& destination) = 0;
    // The records of the formats the service can both encode and decode.
    virtual std::vector<WaveRecord> formats() = 0;
    virtual std::string tagName(int tag) = 0;
    virtual std::string details(const WaveRecord& record) = 0;
};
