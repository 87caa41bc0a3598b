#pragma once

#include "base/sample_scale.h"
#include "ostrevan/audio_file.h"

// The integer encoding a format's samples are stored in, for the program's
// own plain PCM formats (WAVE and the IFF forms); None for floats,
// compressed encodings, other types and plug-ins' formats, whose samples
// follow the float rules only.
SampleScale::IntegerEncoding integerEncodingOf(Oap::Format& format);
