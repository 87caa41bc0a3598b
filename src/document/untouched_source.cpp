/*
 * Decides whether every frame of a sound is still read unprocessed from files that share one
 * integer encoding. encodingOf follows part regions to their source and reads a stored file's
 * current format. untouchedIntegerEncoding folds those answers over the sound's links.
 */
#include "document/untouched_source.h"

#include "audiofile/integer_encoding.h"
#include "base/referencer.h"
#include "storage/audio_file_storage.h"
#include "storage/virtual_storage.h"

#include <optional>

using SampleScale::IntegerEncoding;

namespace {

// Silence has no encoding of its own (no value) and goes with any.
std::optional<IntegerEncoding> encodingOf(Region* region)
{
    RegionShape shape = region->shape();
    while (shape.kind == RegionShape::Part) {
        region = shape.source;
        shape = region->shape();
    }
    if (shape.kind == RegionShape::Silence)
        return std::nullopt;
    auto* file = shape.kind == RegionShape::Store ? dynamic_cast<AudioFileStorage*>(region) : nullptr;
    if (!file)
        return IntegerEncoding::None;
    Referencer<Oap::Format> format(file->currentFormat());
    return format ? integerEncodingOf(*format) : IntegerEncoding::None;
}

} // namespace

IntegerEncoding untouchedIntegerEncoding(const VirtualStorage& sound)
{
    std::optional<IntegerEncoding> found;
    for (const RegionLink& link : sound.links()) {
        std::optional<IntegerEncoding> encoding = encodingOf(link.region());
        if (!encoding)
            continue;
        // Links of E, silence, E give E; E then F, or any region that is not a file, give None at
        // once.
        if (*encoding == IntegerEncoding::None || (found && *encoding != *found))
            return IntegerEncoding::None;
        found = encoding;
    }
    // No links, or only silence, also give None.
    return found.value_or(IntegerEncoding::None);
}
