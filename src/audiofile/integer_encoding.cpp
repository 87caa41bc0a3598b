/*
 * Finds the integer sample encoding of a format by casting it to the program's WAVE and IFF format
 * classes; any other format gives None. signedByWidth rounds a sample width up to the signed
 * container it is stored in.
 */
#include "audiofile/integer_encoding.h"

#include "audiofile/aiff.h"
#include "audiofile/type_format.h"
#include "audiofile/wave.h"

using SampleScale::IntegerEncoding;

namespace {

// By container width, as the WAVE and IFF codecs choose their stored type.
IntegerEncoding signedByWidth(int bits)
{
    // For example, 12 bits give Signed16 and 20 bits give Signed24. Zero, negative widths and
    // widths over 32 give None.
    if (bits <= 0)
        return IntegerEncoding::None;
    if (bits <= 8)
        return IntegerEncoding::Signed8;
    if (bits <= 16)
        return IntegerEncoding::Signed16;
    if (bits <= 24)
        return IntegerEncoding::Signed24;
    if (bits <= 32)
        return IntegerEncoding::Signed32;
    return IntegerEncoding::None;
}

} // namespace

IntegerEncoding integerEncodingOf(Oap::Format& format)
{
    if (auto* wave = dynamic_cast<WaveFormat*>(&format)) {
        const WaveRecord& record = wave->record();
        if (record.effectiveTag() != WaveRecord::Pcm)
            return IntegerEncoding::None;
        // WAVE stores 8-bit samples offset-binary.
        return record.bits() <= 8 && record.bits() > 0 ? IntegerEncoding::Unsigned8 : signedByWidth(record.bits());
    }
    if (auto* typed = dynamic_cast<TypeFormat*>(&format)) {
        const TypeFormat::Rules* rules = &typed->rules();
        // The IFF forms are told apart by the address of their shared rules objects, so only these
        // three sub-types qualify.
        if (rules == &Aiff::rules(Aiff::SubType::Apple) || rules == &Aiff::rules(Aiff::SubType::AppleC)
            || rules == &Aiff::rules(Aiff::SubType::Amiga))
            return signedByWidth(typed->bits());
    }
    return IntegerEncoding::None;
}
