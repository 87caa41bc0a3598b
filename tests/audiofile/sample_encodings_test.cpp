/*
 * Checks the sample codecs against the reference tables in encoding_tables.inc, entirely in memory
 * through MemoryWriter and MemoryReader. Each plain sample type must encode the fixed input floats
 * to the reference bytes and decode the reference bytes to the exact reference float bit patterns,
 * in both byte orders and in mono and stereo. The µ-law and A-law codes are checked the same way,
 * and each code must also re-encode to itself. The remaining tests require the block paths,
 * encodeTo and decodeInPlace, to match the one-sample Traits rule at every position, including in
 * place, where the output bytes overwrite the float buffer they came from.
 */
#include "audiofile/codecs/law.h"
#include "audiofile/codecs/plain_codecs.h"
#include "memory_codec_io.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>

namespace {

#include "encoding_tables.inc"

// Number of input bit patterns; the expected encoded length of a case is inputCount times its
// sample size.
constexpr size_t inputCount = std::size(encodingInputs);

// Builds the floats from stored bit patterns with bit_cast, so NaN payloads, signed zeros and
// denormals reach the encoder exactly as the table holds them.
std::vector<float> inputFloats()
{
    std::vector<float> values;
    for (uint32_t bits : encodingInputs)
        values.push_back(std::bit_cast<float>(bits));
    return values;
}

// Encodes values.size() / channels whole frames, so a trailing partial frame is never written, and
// expects write() to report every one of those frames. The bytes are taken from out after close().
template <typename T, bool swap> std::vector<uint8_t> encodeWith(const std::vector<float>& values, int channels)
{
    std::vector<uint8_t> out;
    BasicEncoderOf<T, swap> encoder(std::make_unique<MemoryWriter>(out), channels);
    encoder.open();
    EXPECT_EQ(encoder.write(values.data(), static_cast<int>(values.size()) / channels),
        static_cast<int>(values.size()) / channels);
    encoder.close();
    return out;
}

// Reads framesPerRead frames per call until read() returns 0, advancing by got * channels floats
// each time. The buffer starts 16 floats beyond the sample count and is then trimmed to what was
// actually delivered.
template <typename T, bool swap>
std::vector<float> decodeWith(std::vector<uint8_t> bytes, int channels, int framesPerRead)
{
    size_t size = SampleEncoding::Traits<T>::size;
    size_t samples = bytes.size() / size;
    BasicDecoderOf<T, swap> decoder(std::make_unique<MemoryReader>(std::move(bytes)), channels);
    decoder.open();
    std::vector<float> out(samples + 16);
    size_t done = 0;
    for (;;) {
        int got = decoder.read(out.data() + done, framesPerRead);
        if (got == 0)
            break;
        done += static_cast<size_t>(got) * channels;
    }
    out.resize(done);
    return out;
}

// Reverses each whole group of size bytes and leaves a shorter tail as it is; with size 3,
// {1,2,3,4,5,6,7} becomes {3,2,1,6,5,4,7}.
std::vector<uint8_t> swapped(std::vector<uint8_t> bytes, size_t size)
{
    for (size_t i = 0; i + size <= bytes.size(); i += size)
        std::reverse(bytes.begin() + i, bytes.begin() + i + size);
    return bytes;
}

// One plain sample type's reference data together with type-erased encode and decode functions
// that choose the byte-swapping template instantiation at run time from a bool.
struct EncodingCase {
    const char* name;
    size_t size;
    // Expected bytes for inputFloats() in unswapped order, inputCount * size bytes long.
    const uint8_t* encoded;
    const uint8_t* decodeBytes;
    size_t decodeByteCount;
    // Expected float bit patterns, one for each sample in decodeBytes.
    const uint32_t* decoded;
    std::function<std::vector<uint8_t>(const std::vector<float>&, int, bool)> encode;
    std::function<std::vector<float>(std::vector<uint8_t>, int, int, bool)> decode;
};

template <typename T>
EncodingCase makeCase(
    const char* name, const uint8_t* encoded, const uint8_t* decodeBytes, size_t byteCount, const uint32_t* decoded)
{
    return { name, SampleEncoding::Traits<T>::size, encoded, decodeBytes, byteCount, decoded,
        [](const std::vector<float>& v, int c, bool swap) {
            return swap ? encodeWith<T, true>(v, c) : encodeWith<T, false>(v, c);
        },
        [](std::vector<uint8_t> b, int c, int f, bool swap) {
            return swap ? decodeWith<T, true>(std::move(b), c, f) : decodeWith<T, false>(std::move(b), c, f);
        } };
}

// Pastes the identifier into the table names. The sizeof means each decodeBytes_ table must be an
// array, not a pointer, so that the byte count comes out right.
#define ENCODING_CASE(T, ident)                                                                                        \
    makeCase<T>(#ident, encoded_##ident, decodeBytes_##ident, sizeof(decodeBytes_##ident), decoded_##ident)

std::vector<EncodingCase> encodingCases()
{
    return { ENCODING_CASE(unsigned char, unsigned_char), ENCODING_CASE(char, char), ENCODING_CASE(short, short),
        ENCODING_CASE(unsigned short, unsigned_short), ENCODING_CASE(pcm12, pcm12), ENCODING_CASE(pcmu12, pcmu12),
        ENCODING_CASE(pcm24, pcm24), ENCODING_CASE(int, int), ENCODING_CASE(float, float),
        ENCODING_CASE(double, double) };
}

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlainEncoding : public testing::TestWithParam<EncodingCase> { };

// Encodes mono only. For multi-byte types, the swapped encoder must produce the reference with
// each sample's bytes reversed; one-byte types are skipped because reversing one byte changes
// nothing.
TEST_P(PlainEncoding, EncodesToTheReferenceBytesInBothByteOrders)
{
    const EncodingCase& c = GetParam();
    std::vector<uint8_t> expected(c.encoded, c.encoded + inputCount * c.size);
    EXPECT_EQ(c.encode(inputFloats(), 1, false), expected);
    if (c.size > 1) {
        EXPECT_EQ(c.encode(inputFloats(), 1, true), swapped(expected, c.size));
    }
}

TEST_P(PlainEncoding, DecodesToTheReferenceFloatsInBothByteOrders)
{
    const EncodingCase& c = GetParam();
    std::vector<uint8_t> bytes(c.decodeBytes, c.decodeBytes + c.decodeByteCount);
    size_t samples = c.decodeByteCount / c.size;
    for (bool swap : { false, true }) {
        if (swap && c.size == 1)
            continue;
        // Mono and stereo, with reads that end inside the sample buffer.
        for (int channels : { 1, 2 }) {
            // Rounds the sample count down to whole frames; for example, 11 samples in stereo keep
            // 10.
            size_t whole = samples / channels * channels;
            std::vector<uint8_t> input(bytes.begin(), bytes.begin() + whole * c.size);
            // The swapped decoder gets input whose bytes are reversed per sample, so it must still
            // produce the unswapped reference floats.
            std::vector<float> got = c.decode(swap ? swapped(input, c.size) : input, channels, 7, swap);
            ASSERT_EQ(got.size(), whole) << c.name << " channels " << channels;
            for (size_t i = 0; i < whole; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), c.decoded[i])
                    << c.name << " sample " << i << " swap " << swap << " channels " << channels;
        }
    }
}

// Names each instance after its case, such as …/short.
INSTANTIATE_TEST_SUITE_P(Types, PlainEncoding, testing::ValuesIn(encodingCases()),
    [](const auto& info) { return std::string(info.param.name); });

// Decoding in place must survive a buffer larger than the internal block of
// the backward walk.
TEST(PlainEncoding, LongInPlaceDecodeMatchesSampleBySample)
{
    // 15000 bytes hold 5000 pcm24 samples, which is 2500 stereo frames, fetched in a single read.
    std::vector<uint8_t> bytes(3 * 5000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    std::vector<float> got = decodeWith<pcm24, false>(bytes, 2, 2500);
    ASSERT_EQ(got.size(), 5000u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], SampleEncoding::Traits<pcm24>::decode(bytes.data() + 3 * i)) << i;
}

TEST(PlainEncoding, ShortReadEndingInsideAFrameDeliversWholeFramesOnly)
{
    // Stereo 16-bit with 3 whole frames and one stray byte.
    std::vector<uint8_t> bytes = { 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7 };
    // 13 bytes make six 16-bit samples, that is three stereo frames, plus one stray byte.
    BasicDecoder<short> decoder(std::make_unique<MemoryReader>(bytes), 2);
    decoder.open();
    std::vector<float> out(8);
    // Asking for 4 frames yields only the 3 whole frames, and position() then counts frames.
    EXPECT_EQ(decoder.read(out.data(), 4), 3);
    EXPECT_EQ(decoder.position(), 3);
    EXPECT_EQ(decoder.read(out.data(), 4), 0);
    // After seeking to frame 1, a one-frame read starts at the third sample, bytes {3, 0}, which
    // is expected to decode as 3 / 32767.
    decoder.seek(1);
    EXPECT_EQ(decoder.read(out.data(), 1), 1);
    EXPECT_FLOAT_EQ(out[0], 3.0f / 32767);
    // Seeking far past the last frame must throw.
    EXPECT_THROW(decoder.seek(100), Oerr::Exception);
}

// One companding code: its encode and decode functions, encoded holding inputCount reference
// bytes, and decoded holding 256 float bit patterns indexed by byte code.
struct LawCase {
    const char* name;
    uint8_t (*encode)(float);
    float (*decode)(uint8_t);
    const uint8_t* encoded;
    const uint32_t* decoded;
};

void PrintTo(const LawCase& c, std::ostream* os)
{
    *os << c.name;
}

class LawEncoding : public testing::TestWithParam<LawCase> { };

TEST_P(LawEncoding, MatchesTheReferenceThroughTheCodecs)
{
    const LawCase& c = GetParam();
    std::vector<float> values = inputFloats();
    std::vector<uint8_t> out;
    // The encoder runs the case's function on every input sample, mono.
    BasicEncoderFn<unsigned char> encoder(std::make_unique<MemoryWriter>(out), 1, c.encode);
    encoder.write(values.data(), static_cast<int>(values.size()));
    EXPECT_EQ(out, std::vector<uint8_t>(c.encoded, c.encoded + inputCount));

    std::vector<uint8_t> all(256);
    for (int b = 0; b < 256; ++b)
        all[b] = static_cast<uint8_t>(b);
    // All 256 byte codes read as stereo give 128 frames, so one read fills decoded[b] with the
    // float for code b.
    BasicDecoderFn<unsigned char> decoder(std::make_unique<MemoryReader>(all), 2, c.decode);
    std::vector<float> decoded(256);
    ASSERT_EQ(decoder.read(decoded.data(), 128), 128);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(std::bit_cast<uint32_t>(decoded[b]), c.decoded[b]) << c.name << " byte " << b;
}

INSTANTIATE_TEST_SUITE_P(Codes, LawEncoding,
    testing::Values(LawCase { "MuLaw", Law::muLawEncode, Law::muLawDecode, muLawEncoded, muLawDecoded },
        LawCase { "ALaw", Law::aLawEncode, Law::aLawDecode, aLawEncoded, aLawDecoded },
        LawCase { "IsdnALaw", Law::isdnALawEncode, Law::isdnALawDecode, isdnALawEncoded, isdnALawDecoded }),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte code survives decode then encode: decoding gives the lower
// edge of the encoder's interval.
TEST(LawEncoding, EveryCodeReencodesToItself)
{
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<uint8_t>(b);
        if (byte != 0x7F) { // µ-law's negative zero decodes to 0.0, which encodes as 0xFF
            // Every other µ-law code must come back unchanged after decode then encode.
            EXPECT_EQ(Law::muLawEncode(Law::muLawDecode(byte)), byte) << b;
        }
        // A-law is checked for all 256 codes with no exception.
        EXPECT_EQ(Law::aLawEncode(Law::aLawDecode(byte)), byte) << b;
    }
}

} // namespace

namespace {

// Opening and saving again must keep every stored value: encoding inverts
// decoding for every integer type, so no sample drifts from save to save.
template <typename T> void expectEveryValueSurvives(int64_t step)
{
    constexpr int size = SampleEncoding::Traits<T>::size;
    // Counts every bit pattern of the stored width; for a 3-byte type that is 2^24 = 16777216.
    int64_t values = int64_t { 1 } << (8 * size);
    for (int64_t v = 0; v < values; v += step) {
        // Lays out v as little-endian bytes; patterns are only built this way up to 3 bytes.
        uint8_t stored[4] = { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0 };
        if constexpr (std::is_same_v<T, pcm12> || std::is_same_v<T, pcmu12>)
            stored[1] &= 0x0F; // 12 bits right-aligned
        // Sign-extends bit 11 into the high nibble for signed 12-bit values; for example, v =
        // 0x0800 stores 0x00, 0xF8.
        if constexpr (std::is_same_v<T, pcm12>)
            if (stored[1] & 0x08)
                stored[1] |= 0xF0;
        uint8_t again[4] = {};
        SampleEncoding::Traits<T>::encode(SampleEncoding::Traits<T>::decode(stored), again);
        // Only the first size bytes are compared, since the encoder writes just those.
        ASSERT_EQ(std::memcmp(stored, again, size), 0) << "value " << v;
    }
}

// A step of 1 visits every stored value of each integer type.
TEST(PlainEncoding, EveryStoredValueSurvivesDecodeAndEncode)
{
    expectEveryValueSurvives<unsigned char>(1);
    expectEveryValueSurvives<char>(1);
    expectEveryValueSurvives<short>(1);
    expectEveryValueSurvives<unsigned short>(1);
    expectEveryValueSurvives<pcm12>(1);
    expectEveryValueSurvives<pcmu12>(1);
    expectEveryValueSurvives<pcm24>(1);
}

} // namespace

// The block encoder of 16-bit samples works eight at a time; every sample,
// whatever its position in a block, must encode as the one-sample rule does,
// also for values the generated tables do not hold.
TEST(SampleEncodings, BlocksOf16BitSamplesFollowTheOneSampleRule)
{
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 2.5f, -2.5f,
        0.5f / 32767.0f, 1.5f / 32767.0f, -0.5f / 32767.0f, -2.5f / 32767.0f, 32767.5f / 32767.0f,
        -32768.5f / 32767.0f, 1.0f, -1.0f, 0.0f, -0.0f, 1e-40f };
    std::vector<float> values;
    // Three copies of the 19 specials (57 values in all) start at offsets 0, 3 and 6 of an
    // 8-sample block, so each special is encoded in several lanes.
    for (int round = 0; round < 3; ++round)
        for (float value : specials)
            values.push_back(value);
    std::vector<uint8_t> blocks(values.size() * 2);
    SampleEncoding::encodeTo<short, false>(values.data(), blocks.data(), static_cast<int64_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t one[2];
        SampleEncoding::Traits<short>::encode(values[i], one);
        EXPECT_EQ(blocks[2 * i], one[0]) << "sample " << i << " = " << values[i];
        EXPECT_EQ(blocks[2 * i + 1], one[1]) << "sample " << i << " = " << values[i];
    }
    // In place, as the encoders use their own buffer.
    std::vector<float> inPlace = values;
    // The output bytes overwrite the float buffer that is being read, so the in-place result must
    // match the separate one.
    SampleEncoding::encodeTo<short, false>(
        inPlace.data(), reinterpret_cast<uint8_t*>(inPlace.data()), static_cast<int64_t>(inPlace.size()));
    EXPECT_EQ(std::memcmp(inPlace.data(), blocks.data(), blocks.size()), 0);
}

namespace {

// Encodes values in blocks, in both byte orders and in place, and expects
// every sample to be what the one-sample rule makes of it.
template <typename T> void expectBlocksFollowTheOneSampleRule(const std::vector<float>& values)
{
    constexpr int size = SampleEncoding::Traits<T>::size;
    const auto count = static_cast<int64_t>(values.size());
    std::vector<uint8_t> expected(values.size() * size);
    for (size_t i = 0; i < values.size(); ++i)
        SampleEncoding::Traits<T>::encode(values[i], expected.data() + i * size);

    std::vector<uint8_t> blocks(values.size() * size);
    // Separate input and output buffers are checked first, with the float's bit pattern printed on
    // failure.
    SampleEncoding::encodeTo<T, false>(values.data(), blocks.data(), count);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(std::memcmp(blocks.data() + i * size, expected.data() + i * size, size), 0)
            << "sample " << i << " = " << values[i] << " (" << std::bit_cast<uint32_t>(values[i]) << ")";

    std::vector<float> inPlace = values;
    // In place, the float buffer is reinterpreted as the output bytes.
    SampleEncoding::encodeTo<T, false>(inPlace.data(), reinterpret_cast<uint8_t*>(inPlace.data()), count);
    EXPECT_EQ(std::memcmp(inPlace.data(), expected.data(), expected.size()), 0) << "in place";

    SampleEncoding::encodeTo<T, true>(values.data(), blocks.data(), count);
    // Reverses each sample back after the swapped encoding, so the swapped path must equal the
    // reference with its bytes reversed.
    SampleEncoding::swapBytes<size>(blocks.data(), count);
    EXPECT_EQ(std::memcmp(blocks.data(), expected.data(), expected.size()), 0) << "byte-swapped";
}

// Builds edge cases scaled to one quantization step of 1 / fullScale: non-finite values, values
// far out of range, the floats next to ±1, zeros and denormals, half steps where rounding decides
// the result, and values half a step beyond full scale.
std::vector<float> edgeValues(float fullScale)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float step = 1.0f / fullScale;
    std::vector<float> values = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        infinity, -infinity, 1e30f, -1e30f, 2.0f, -2.0f, 2.5f, -2.5f, 1.0f, -1.0f, std::nextafter(1.0f, 0.0f),
        std::nextafter(-1.0f, 0.0f), std::nextafter(1.0f, 2.0f), std::nextafter(-1.0f, -2.0f), 0.0f, -0.0f, 1e-40f,
        -1e-40f, std::numeric_limits<float>::min(), 0.5f * step, -0.5f * step, 1.5f * step, -1.5f * step, 2.5f * step,
        -2.5f * step, 1.0f - 0.5f * step, -1.0f - 0.5f * step };
    // Once more from an odd start, so that each falls in another lane.
    std::vector<float> shifted(values.begin() + 1, values.end());
    // The original 29 values plus 28 from the second element onwards, 57 in all.
    values.insert(values.end(), shifted.begin(), shifted.end());
    return values;
}

} // namespace

// The block encoder of 24-bit samples works four at a time: every stored
// value, each halfway point between two (where rounding goes to even) and
// the edges must encode as the one-sample rule does.
TEST(SampleEncodings, BlocksOf24BitSamplesFollowTheOneSampleRule)
{
    expectBlocksFollowTheOneSampleRule<pcm24>(edgeValues(SampleScale::signed24));
    // In slices of the range, each with a tail shorter than a block.
    constexpr int32_t slice = 1 << 18;
    for (int32_t start = -8388608; start <= 8388607 && !HasFatalFailure(); start += slice) {
        std::vector<float> values;
        // Each stored value contributes itself, the halfway point above it and the float just
        // below it toward zero. One slice is 3 * 262144 + 1 = 786433 values, which leaves a tail
        // of 1 after blocks of 4.
        for (int32_t v = start; v < start + slice; ++v) {
            const float x = static_cast<float>(v) / SampleScale::signed24;
            values.push_back(x);
            values.push_back((static_cast<float>(v) + 0.5f) / SampleScale::signed24);
            values.push_back(std::nextafter(x, 0.0f));
        }
        values.push_back(0.25f);
        expectBlocksFollowTheOneSampleRule<pcm24>(values);
    }
}

// The block encoder of 32-bit samples: a dense sweep over the floats of
// either sign, from the smallest to beyond full scale, and the edges.
TEST(SampleEncodings, BlocksOf32BitSamplesFollowTheOneSampleRule)
{
    std::vector<float> values = edgeValues(SampleScale::signed32);
    // The bit pattern of 4.0f bounds the sweep of patterns, which runs from zero through the
    // denormals to beyond full scale.
    const uint32_t pastFullScale = std::bit_cast<uint32_t>(4.0f);
    // Steps through bit patterns 499 at a time and adds each with both signs.
    for (uint32_t bits = 0; bits <= pastFullScale; bits += 499) {
        values.push_back(std::bit_cast<float>(bits));
        values.push_back(-std::bit_cast<float>(bits));
    }
    // Every float between 0.99 and 1.01, with both signs, densely covers the region around full
    // scale.
    for (uint32_t bits = std::bit_cast<uint32_t>(0.99f); bits <= std::bit_cast<uint32_t>(1.01f); ++bits) {
        values.push_back(std::bit_cast<float>(bits));
        values.push_back(-std::bit_cast<float>(bits));
    }
    values.push_back(-0.75f);
    expectBlocksFollowTheOneSampleRule<int>(values);
}

// Every 16-bit value decodes in blocks exactly as one at a time, in both
// byte orders, wherever it falls in a block.
TEST(SampleEncodings, BlocksOf16BitSamplesDecodeAsOneAtATime)
{
    // Since 7 is odd, i * 7 + 3 taken modulo 2^16 visits every 16-bit value once in 65536 steps.
    // The extra 5 make the count 65541, which is odd, so a tail is left after blocks of any
    // power-of-two size.
    const int64_t count = 65536 + 5;
    for (bool swap : { false, true }) {
        std::vector<float> buffer(count);
        // The stored samples fill the front half of the float buffer, which is then decoded in
        // place.
        auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
        for (int64_t i = 0; i < count; ++i) {
            auto value = static_cast<uint16_t>(i * 7 + 3);
            // The swapped layout puts the high byte first.
            bytes[2 * i] = static_cast<uint8_t>(swap ? value >> 8 : value);
            bytes[2 * i + 1] = static_cast<uint8_t>(swap ? value : value >> 8);
        }
        // Keeps a copy of the stored bytes, because decoding overwrites them.
        std::vector<uint8_t> stored(bytes, bytes + count * 2);
        if (swap)
            SampleEncoding::decodeInPlace<short, true>(buffer.data(), count);
        else
            SampleEncoding::decodeInPlace<short, false>(buffer.data(), count);
        for (int64_t i = 0; i < count; ++i) {
            uint8_t one[2] = { stored[2 * i], stored[2 * i + 1] };
            if (swap)
                std::swap(one[0], one[1]);
            ASSERT_EQ(std::bit_cast<uint32_t>(buffer[i]),
                std::bit_cast<uint32_t>(SampleEncoding::Traits<short>::decode(one)))
                << "sample " << i << (swap ? " swapped" : "");
        }
    }
}
