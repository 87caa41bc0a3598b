#pragma once

#include "base/sample_scale.h"

class VirtualStorage;

// The integer encoding of the file every frame of the sound is still read
// from in place, unprocessed (cuts, deletes and silence leave samples
// untouched); None when any frame was processed, recorded or decoded into a
// store, or when the files read differ in encoding.
SampleScale::IntegerEncoding untouchedIntegerEncoding(const VirtualStorage& sound);
