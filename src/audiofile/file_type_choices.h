#pragma once

#include "audiofile/compression.h"

// What one engine chooses about its built-in file types. Each object of
// those types gets a copy when it is made, so two engines in one process
// (a test's, a batch run's) never see each other's choice.
struct FileTypeChoices {
    // Whether the "System" type probes files through the system decoders;
    // the built-in module's configure switches it for the session.
    bool systemDecodersAllowed = true;
    // Whether the WAVE type lists the compression service's formats; the
    // start-up option that keeps the service out clears it. Files that are
    // already compressed still open.
    bool compressedFormatsOffered = true;
    // The service compressed WAVE records go through; null is the FFmpeg
    // bridge. Tests put a fake here.
    CompressionService* compression = nullptr;

    CompressionService& compressionService() const;
};
