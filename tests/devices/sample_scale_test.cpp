// One rule for integer samples: what a file stores, what a sound card is
// given and what the sound window reads out must agree for every value,
// also for NaN and infinities that a broken effect can leave behind.
#include "audiofile/codecs/sample_encodings.h"
#include "base/sample_scale.h"
#include "devices/sample_conversion.h"
#include "support/required_tools.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Quiet NaN and infinity stand for what a broken effect can leave in a buffer; the rows below also
// negate them, so both signs of NaN and infinity are checked.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// One row: a float sample and the integers it must become at 16 and 24 bits; the name becomes the
// test's suffix through the instantiation's name lambda.
struct ScaleCase {
    const char* name;
    float sample;
    int32_t sixteen;
    int32_t twentyFour;
};

// Takes the low bytes of the two's-complement value, lowest first; the cast to uint32_t makes the
// right shift of a negative value well defined. Example: -2 over three bytes gives FE FF FF.
std::vector<uint8_t> littleEndian(int32_t value, int bytes)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    return out;
}

class OneSample : public ::testing::TestWithParam<ScaleCase> { };

// The file's encoders, one sample and in blocks, and the device output give
// the same integers.
TEST_P(OneSample, EncodesAlikeInFilesAndOnTheDevice)
{
    // The scalar rules are checked first, so a wrong integer is told apart from a wrong byte
    // layout in the encoders below.
    const ScaleCase& row = GetParam();
    EXPECT_EQ(SampleScale::toSigned16(row.sample), row.sixteen);
    EXPECT_EQ(SampleScale::toSigned24(row.sample), row.twentyFour);

    std::vector<uint8_t> sixteen = littleEndian(row.sixteen, 2);
    std::vector<uint8_t> twentyFour = littleEndian(row.twentyFour, 3);
    // Two bytes, reused by the file encoder and the device path; each call overwrites both bytes,
    // so comparing with sixteen checks every byte either one wrote.
    std::vector<uint8_t> out(2);
    SampleEncoding::Traits<short>::encode(row.sample, out.data());
    EXPECT_EQ(out, sixteen) << "16-bit file sample";
    // Count 1 at width 16: the device path must lay out the same little-endian bytes as the file
    // encoder.
    floatsToDevice(&row.sample, 1, 16, out.data());
    EXPECT_EQ(out, sixteen) << "16-bit device sample";

    // Eight at a time goes through the block encoder.
    std::vector<float> block(8, row.sample);
    std::vector<uint8_t> blockBytes(16);
    // Eight copies fill 16 bytes; each two-byte slice must equal the single-sample bytes, so the
    // block path cannot round or saturate differently, NaN and infinities included.
    SampleEncoding::encodeTo<short, false>(block.data(), blockBytes.data(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::vector<uint8_t>(blockBytes.begin() + 2 * i, blockBytes.begin() + 2 * i + 2), sixteen)
            << "16-bit file block, sample " << i;

    // Three bytes per 24-bit sample, for both the file encoder and the device path.
    out.resize(3);
    SampleEncoding::Traits<pcm24>::encode(row.sample, out.data());
    EXPECT_EQ(out, twentyFour) << "24-bit file sample";
    floatsToDevice(&row.sample, 1, 24, out.data());
    EXPECT_EQ(out, twentyFour) << "24-bit device sample";
}

// Halves round to the even neighbour; beyond full scale saturates; NaN is
// silence and an infinity full scale.
INSTANTIATE_TEST_SUITE_P(SampleScale, OneSample,
    ::testing::Values(ScaleCase { "silence", 0.0f, 0, 0 }, ScaleCase { "negative_zero", -0.0f, 0, 0 },
        ScaleCase { "full_positive", 1.0f, 32767, 8388607 }, ScaleCase { "minus_one", -1.0f, -32767, -8388608 },
        ScaleCase { "full_negative_16_bit", -32768.0f / 32767.0f, -32768, -8388608 },
        ScaleCase { "half", 0.5f, 16384, 4194304 }, ScaleCase { "minus_half", -0.5f, -16384, -4194304 },
        ScaleCase { "one_24_bit_step", 1.0f / 8388608.0f, 0, 1 },
        ScaleCase { "half_24_bit_step_to_even", 0.5f / 8388608.0f, 0, 0 },
        ScaleCase { "one_and_a_half_24_bit_steps_to_even", 1.5f / 8388608.0f, 0, 2 },
        ScaleCase { "beyond_positive", 1.5f, 32767, 8388607 }, ScaleCase { "beyond_negative", -2.0f, -32768, -8388608 },
        ScaleCase { "far_beyond", 1e30f, 32767, 8388607 }, ScaleCase { "nan", nan, 0, 0 },
        ScaleCase { "negative_nan", -nan, 0, 0 }, ScaleCase { "infinity", infinity, 32767, 8388607 },
        ScaleCase { "negative_infinity", -infinity, -32768, -8388608 }),
    [](const auto& info) { return std::string(info.param.name); });

// Widths checked only against the scale functions and the 32-bit file encoder; unsigned encodings
// put silence at the midpoint (128, 32768).
struct OtherWidthCase {
    const char* name;
    float sample;
    int32_t unsigned8;
    int32_t signed8;
    int32_t unsigned16;
    int32_t signed32;
};

class OtherWidths : public ::testing::TestWithParam<OtherWidthCase> { };

TEST_P(OtherWidths, SilenceAndFullScale)
{
    const OtherWidthCase& row = GetParam();
    EXPECT_EQ(SampleScale::toUnsigned8(row.sample), row.unsigned8);
    EXPECT_EQ(SampleScale::toSigned8(row.sample), row.signed8);
    EXPECT_EQ(SampleScale::toUnsigned16(row.sample), row.unsigned16);
    EXPECT_EQ(SampleScale::toSigned32(row.sample), row.signed32);
    // The encoder's four bytes are copied into an int32_t as they stand and compared with the
    // row's value.
    uint8_t stored[4];
    SampleEncoding::Traits<int>::encode(row.sample, stored);
    int32_t thirtyTwo;
    std::memcpy(&thirtyTwo, stored, 4);
    EXPECT_EQ(thirtyTwo, row.signed32) << "32-bit file sample";
}

// Note the asymmetry in the rows: -1.0 gives -127 at 8 bits but negative infinity gives -128,
// while at 32 bits both give the lowest value.
INSTANTIATE_TEST_SUITE_P(SampleScale, OtherWidths,
    ::testing::Values(OtherWidthCase { "silence", 0.0f, 128, 0, 32768, 0 },
        OtherWidthCase { "full_positive", 1.0f, 255, 127, 65535, 2147483647 },
        OtherWidthCase { "full_negative", -1.0f, 0, -127, 0, -2147483647 - 1 },
        OtherWidthCase { "nan", nan, 128, 0, 32768, 0 },
        OtherWidthCase { "infinity", infinity, 255, 127, 65535, 2147483647 },
        OtherWidthCase { "negative_infinity", -infinity, 0, -128, 0, -2147483647 - 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// Captured samples decode bit for bit as the same samples read from a file,
// and every 16-bit value reads out as itself in the sound window.
TEST(SampleScale, EverySixteenBitValueDecodesAsInAFileAndReadsOutAsItself)
{
    // All 65536 values in ascending order, so index i holds the value i - 32768 and index 32768
    // holds silence.
    std::vector<uint8_t> bytes;
    for (int32_t v = -32768; v <= 32767; ++v) {
        std::vector<uint8_t> one = littleEndian(v, 2);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    std::vector<float> captured(65536);
    // One call decodes the whole buffer, as a capture block would be.
    deviceToFloats(bytes.data(), 65536, 16, captured.data());
    for (int32_t i = 0; i < 65536; ++i) {
        float fromFile = SampleEncoding::Traits<short>::decode(bytes.data() + 2 * i);
        // Bit patterns are compared rather than floats, so +0.0 against -0.0 counts as a
        // difference.
        ASSERT_EQ(std::bit_cast<uint32_t>(captured[i]), std::bit_cast<uint32_t>(fromFile)) << "value " << i - 32768;
        // Round trip: the readout of each decoded sample must give back the integer it came from.
        ASSERT_EQ(SampleScale::toSigned16(captured[i]), i - 32768) << "the readout";
    }
    EXPECT_EQ(captured[32768], 0.0f) << "silence reads 0";
}

TEST(SampleScale, TwentyFourBitCaptureDecodesAsInAFile)
{
    // The extremes and values next to zero and half scale, then a sweep in steps of 4099 that adds
    // about four thousand more values across the whole 24-bit range.
    std::vector<int32_t> values { -8388608, -8388607, -4194304, -1, 0, 1, 4194303, 8388607 };
    for (int32_t v = -8388608; v <= 8388607; v += 4099)
        values.push_back(v);
    for (int32_t v : values) {
        std::vector<uint8_t> bytes = littleEndian(v, 3);
        float captured;
        deviceToFloats(bytes.data(), 1, 24, &captured);
        float fromFile = SampleEncoding::Traits<pcm24>::decode(bytes.data());
        ASSERT_EQ(std::bit_cast<uint32_t>(captured), std::bit_cast<uint32_t>(fromFile)) << "value " << v;
        // Round trip, as for 16 bits.
        ASSERT_EQ(SampleScale::toSigned24(captured), v) << "value " << v;
    }
}

// numpy's float32 arithmetic and round-half-to-even, over a sweep that
// crosses full scale, against the device output.
TEST(SampleScale, DeviceOutputMatchesNumpy)
{
    // Without numpy the test is skipped rather than failed.
    SKIP_WITHOUT(requirePythonModule("numpy"));
    std::vector<float> samples;
    // From -1.5 to 1.5 in steps of 1e-5, crossing full scale both ways, so clipping is compared
    // too.
    for (int i = -150000; i <= 150000; ++i)
        samples.push_back(static_cast<float>(i) * (1.0f / 100000.0f));
    // (i + 0.5) / 2^23 scales back to exactly i + 0.5, halfway between two 24-bit steps, which
    // tests round-half-to-even; e.g. i = 0 must give 0 and i = 1 must give 2.
    for (int i = -300; i <= 300; ++i)
        samples.push_back((static_cast<float>(i) + 0.5f) / 8388608.0f);
    auto count = static_cast<int64_t>(samples.size());
    std::vector<uint8_t> sixteen(samples.size() * 2), twentyFour(samples.size() * 3);
    floatsToDevice(samples.data(), count, 16, sixteen.data());
    floatsToDevice(samples.data(), count, 24, twentyFour.data());

    // mkdtemp fills in the X's in place, so folder then names the directory it made.
    char folder[] = "/tmp/ostrevan-scale-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    std::string base = folder;
    // The stream is a temporary, closed at the end of the statement, so each file is complete
    // before python reads it.
    auto write = [&](const std::string& name, const void* data, size_t size) {
        std::ofstream(base + "/" + name, std::ios::binary).write(static_cast<const char*>(data), size);
    };
    write("in.f32", samples.data(), samples.size() * 4);
    write("s16", sixteen.data(), sixteen.size());
    write("s24", twentyFour.data(), twentyFour.size());
    // The rule in numpy: multiply in float32, round half to even with rint, clip. The 16-bit scale
    // is 32767 and the 24-bit one 8388608, as in the rows above; the 24-bit bytes are assembled
    // and sign-extended before comparing. The script exits 0 only if every sample matches.
    const std::string script = "import numpy as np, sys\n"
                               "d = sys.argv[1]\n"
                               "x = np.fromfile(d + '/in.f32', dtype='<f4')\n"
                               "def rule(scale, low, high):\n"
                               "    return np.clip(np.rint(x * np.float32(scale)), low, high).astype(np.int64)\n"
                               "s16 = np.fromfile(d + '/s16', dtype='<i2').astype(np.int64)\n"
                               "b = np.fromfile(d + '/s24', dtype=np.uint8).reshape(-1, 3).astype(np.int64)\n"
                               "s24 = b[:, 0] | b[:, 1] << 8 | b[:, 2] << 16\n"
                               "s24 = np.where(s24 >= 1 << 23, s24 - (1 << 24), s24)\n"
                               "ok = (s16 == rule(32767, -32768, 32767)).all() and "
                               "(s24 == rule(8388608, -8388608, 8388607)).all()\n"
                               "sys.exit(0 if ok else 1)\n";
    write("check.py", script.data(), script.size());
    // A non-zero status also results when python3 cannot run the script; the folder is removed
    // before the expectation so a failure leaves no files behind.
    int status = std::system(("/usr/bin/python3 " + base + "/check.py " + base).c_str());
    std::system(("rm -rf '" + base + "'").c_str());
    EXPECT_EQ(status, 0) << "numpy disagrees with the device output";
}

} // namespace

// Untouched integer samples moving to an encoding at least as wide: every
// value of each narrow source, decoded by the file codec and widened, must
// encode in the target's file codec as the value shifted up.
TEST(SampleScale, WideningKeepsEveryIntegerShiftedUp)
{
    using SampleScale::IntegerEncoding;
    // One widening: the source's signed range, a decoder taking a signed value and an encoder
    // returning one.
    struct Case {
        IntegerEncoding from, to;
        int32_t low, high; // the source's signed values
        float (*decode)(int32_t);
        int32_t (*encode)(float);
    };
    // Unsigned 8-bit is stored offset by 128; these lambdas shift it so every case loops over the
    // signed range -128..127.
    const auto fromUnsigned8 = [](int32_t v) { return SampleScale::fromUnsigned8(v + 128); };
    const auto toUnsigned8 = [](float x) { return SampleScale::toUnsigned8(x) - 128; };
    const Case cases[] = {
        { IntegerEncoding::Signed16, IntegerEncoding::Signed24, -32768, 32767, SampleScale::fromSigned16,
            SampleScale::toSigned24 },
        { IntegerEncoding::Signed16, IntegerEncoding::Signed32, -32768, 32767, SampleScale::fromSigned16,
            SampleScale::toSigned32 },
        { IntegerEncoding::Signed24, IntegerEncoding::Signed32, -8388608, 8388607, SampleScale::fromSigned24,
            SampleScale::toSigned32 },
        { IntegerEncoding::Unsigned8, IntegerEncoding::Signed16, -128, 127, fromUnsigned8, SampleScale::toSigned16 },
        { IntegerEncoding::Signed8, IntegerEncoding::Signed16, -128, 127, SampleScale::fromSigned8,
            SampleScale::toSigned16 },
        { IntegerEncoding::Unsigned8, IntegerEncoding::Signed8, -128, 127, fromUnsigned8, SampleScale::toSigned8 },
        { IntegerEncoding::Signed8, IntegerEncoding::Unsigned8, -128, 127, SampleScale::fromSigned8, toUnsigned8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " → " << static_cast<int>(c.to));
        ASSERT_TRUE(SampleScale::keepsIntegers(c.from, c.to));
        // Width difference in bits, e.g. 8 for 16 to 24 bits, so -1 must come out as -256.
        const int shift = SampleScale::bitsOf(c.to) - SampleScale::bitsOf(c.from);
        for (int32_t v = c.low; v <= c.high; ++v) {
            const float widened = SampleScale::widened(c.decode(v), c.from, c.to);
            // The shift is done on uint32_t so negative values shift without undefined behaviour;
            // e.g. -32768 widened from 16 to 32 bits must give the lowest int32 value.
            ASSERT_EQ(c.encode(widened), static_cast<int32_t>(static_cast<uint32_t>(v) << shift)) << "value " << v;
        }
    }
    // Narrowing, equal encodings and floats are left to the float rules.
    EXPECT_FALSE(SampleScale::keepsIntegers(IntegerEncoding::Signed24, IntegerEncoding::Signed16));
    EXPECT_FALSE(SampleScale::keepsIntegers(IntegerEncoding::Signed16, IntegerEncoding::Signed16));
    EXPECT_FALSE(SampleScale::keepsIntegers(IntegerEncoding::None, IntegerEncoding::Signed24));
    EXPECT_FALSE(SampleScale::keepsIntegers(IntegerEncoding::Signed16, IntegerEncoding::None));
}
