/*
 * Checks the shared decoder and encoder layers with small model codecs that read from and write to
 * memory: a block decoder with fixed 4-byte blocks, a byte-stream decoder that holds bytes back,
 * one that never makes progress, and an encoder that adds a trailer on close. Each model's convert
 * overwrites its two byte counts with what it used. The layer must turn those counts into exactly
 * the asked frames, with the right values and the right position afterwards. Values equal their
 * frame or byte index, so any misplaced frame shows up as a wrong number.
 */
#include "audiofile/codecs/block_decoder.h"
#include "audiofile/codecs/sequential.h"
#include "base/errors.h"
#include "memory_codec_io.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Blocks of 4 bytes, each decoding to 3 mono frames: the block's first byte
// plus 0, 1 and 2. A simple model to check block arithmetic against.
class CountingBlockDecoder final : public BlockDecoder {
public:
    // The arguments are 1 channel, then bufferSize, then 3 and 4, the frames and bytes per block
    // that the class comment gives.
    CountingBlockDecoder(std::vector<uint8_t> data, int bufferSize)
        : BlockDecoder(std::make_unique<MemoryReader>(std::move(data)), 1, bufferSize, 3, 4)
    {
    }

protected:
    void convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool) override
    {
        // Only whole blocks are converted, each taking 4 input bytes and 12 output bytes (3
        // floats). With 10 bytes in and 40 bytes of room out, 2 blocks go through.
        int blocks = std::min(inputBytes / 4, outputBytes / 12);
        for (int b = 0; b < blocks; ++b)
            for (int j = 0; j < 3; ++j)
                output[b * 3 + j] = input[b * 4] + j;
        inputBytes = blocks * 4;
        outputBytes = blocks * 12;
    }
};

// Block b starts with b × 3, so decoded frame values equal their index: block 2 gives 6, 7 and 8.
// The 0xEE bytes never reach the output.
std::vector<uint8_t> countingBlocks(int blocks)
{
    std::vector<uint8_t> data;
    for (int b = 0; b < blocks; ++b)
        data.insert(data.end(), { static_cast<uint8_t>(b * 3), 0xEE, 0xEE, 0xEE });
    return data;
}

struct BlockReadCase {
    const char* name;
    int64_t start;
    int frames;
    int bufferSize;
    int expected; // frames delivered
};

void PrintTo(const BlockReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockDecoderRead : public testing::TestWithParam<BlockReadCase> { };

TEST_P(BlockDecoderRead, DeliversExactlyTheAskedFrames)
{
    const BlockReadCase& c = GetParam();
    CountingBlockDecoder decoder(countingBlocks(20), c.bufferSize); // 60 frames
    decoder.open();
    decoder.seek(c.start);
    // One slot beyond the asked frames keeps -1, to catch anything written past them.
    std::vector<float> out(static_cast<size_t>(c.frames) + 1, -1.0f);
    ASSERT_EQ(decoder.read(out.data(), c.frames), c.expected);
    for (int i = 0; i < c.expected; ++i)
        EXPECT_EQ(out[i], static_cast<float>(c.start + i)) << i;
    EXPECT_EQ(out[c.expected], -1.0f);
    EXPECT_EQ(decoder.position(), c.start + c.expected);
}

// PastTheEnd starts at frame 55 of 60, so only 5 come back. SmallBufferManyPasses has a buffer of
// 12, so its 50 frames take several passes.
INSTANTIATE_TEST_SUITE_P(Cases, BlockDecoderRead,
    testing::Values(BlockReadCase { "WholeBlocks", 0, 9, 4096, 9 }, BlockReadCase { "MiddleOfBlock", 4, 5, 4096, 5 },
        BlockReadCase { "OneFrameInBlock", 5, 1, 4096, 1 }, BlockReadCase { "SmallBufferManyPasses", 1, 50, 12, 50 },
        BlockReadCase { "PastTheEnd", 55, 10, 4096, 5 }, BlockReadCase { "AtTheEnd", 60, 4, 4096, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

class StuckBlockDecoder final : public BlockDecoder {
public:
    // A buffer size of 0 over four blocks.
    StuckBlockDecoder()
        : BlockDecoder(std::make_unique<MemoryReader>(countingBlocks(4)), 1, 0, 3, 4)
    {
    }

protected:
    void convert(const uint8_t*, float*, int& inputBytes, int& outputBytes, bool) override
    {
        // Consumes and produces nothing, so the read below must end with NoCodec rather than loop.
        inputBytes = 0;
        outputBytes = 0;
    }
};

TEST(BlockDecoder, CodecWithoutProgressIsNoCodec)
{
    StuckBlockDecoder decoder;
    decoder.open();
    float out[8];
    try {
        decoder.read(out, 4);
        FAIL();
    } catch (const Oerr::Exception& error) {
        EXPECT_EQ(error.code(), Oerr::NoCodec);
    }
}

// Each input byte decodes to one float of its value; a call takes at most
// `perCall` bytes and leaves an odd byte for the next call unless last.
class ByteStreamDecoder final : public SequentialDecoder {
public:
    ByteStreamDecoder(std::vector<uint8_t> data, int channels, int bufferSize, int perCall, int64_t readLimit = 0)
        : SequentialDecoder(std::make_unique<MemoryReader>(std::move(data), readLimit), channels, bufferSize)
        , perCall_(perCall)
    {
    }

protected:
    void convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last) override
    {
        // The count is bounded by the input, the output room in floats, and perCall. When this is
        // not the last call and the whole input fits, an odd count gives back one byte for the
        // next call: 7 bytes become 6.
        int n = std::min({ inputBytes, outputBytes / 4, perCall_ });
        if (!last && n == inputBytes && n % 2 == 1)
            --n;
        // The count is then trimmed to whole frames. Stereo with 7 per call gives 6.
        n -= n % channels(); // codecs produce whole frames
        for (int i = 0; i < n; ++i)
            output[i] = input[i];
        inputBytes = n;
        outputBytes = n * 4;
    }

private:
    int perCall_;
};

// Byte i holds i, so decoded values equal their stream index.
std::vector<uint8_t> rampBytes(int n)
{
    std::vector<uint8_t> data(static_cast<size_t>(n));
    std::iota(data.begin(), data.end(), 0);
    return data;
}

struct SequentialCase {
    const char* name;
    int channels;
    int bufferSize;
    int perCall;
    int64_t readLimit;
    int64_t total;
    int framesPerRead;
    int expectedFrames;
};

void PrintTo(const SequentialCase& c, std::ostream* os)
{
    *os << c.name;
}

class SequentialDecoderRead : public testing::TestWithParam<SequentialCase> { };

TEST_P(SequentialDecoderRead, DeliversTheStreamInOrderWithLeftovers)
{
    const SequentialCase& c = GetParam();
    ByteStreamDecoder decoder(rampBytes(200), c.channels, c.bufferSize, c.perCall, c.readLimit);
    decoder.setTotal(c.total);
    decoder.open();
    std::vector<float> all;
    std::vector<float> out(static_cast<size_t>(c.framesPerRead * c.channels));
    // The guard bounds the loop in case read never returns 0.
    for (int guard = 0; guard < 1000; ++guard) {
        int got = decoder.read(out.data(), c.framesPerRead);
        if (got == 0)
            break;
        all.insert(all.end(), out.begin(), out.begin() + got * c.channels);
    }
    ASSERT_EQ(static_cast<int>(all.size()), c.expectedFrames * c.channels);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<float>(i)) << i;
    EXPECT_EQ(decoder.position(), c.expectedFrames);
}

// StereoSmallCalls reads the 200 bytes as 100 frames. KnownTotalStopsEarly stops at the 123 frames
// given to setTotal, although 200 bytes are there.
INSTANTIATE_TEST_SUITE_P(Cases, SequentialDecoderRead,
    testing::Values(SequentialCase { "Mono", 1, 64, 1000, 0, 0, 7, 200 },
        SequentialCase { "StereoSmallCalls", 2, 64, 7, 0, 0, 3, 100 },
        SequentialCase { "KnownTotalStopsEarly", 1, 64, 1000, 0, 123, 10, 123 },
        SequentialCase { "OneBigRead", 1, 4096, 1000, 0, 0, 500, 200 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SequentialDecoder, SeekUsesTheByteRateAndDropsLeftovers)
{
    ByteStreamDecoder decoder(rampBytes(200), 1, 64, 1000);
    // 16 bits per frame at rate 1 gives 2 bytes per frame.
    decoder.setByteRate(16, 1);
    decoder.open();
    float out[4];
    ASSERT_EQ(decoder.read(out, 4), 4);
    // Frame 30 at 2 bytes per frame is byte 60, and the leftovers of the first read must be
    // dropped, so the next value is 60 and the position afterwards is 32.
    decoder.seek(30);
    ASSERT_EQ(decoder.read(out, 2), 2);
    EXPECT_EQ(out[0], 60.0f);
    EXPECT_EQ(decoder.position(), 32);
}

// Takes at most 100 floats per call, writes one byte per float, and on the
// last call emits one trailer byte once.
class ByteStreamEncoder final : public SequentialEncoder {
public:
    // Writes into `out` through a MemoryWriter, with 256 as the buffer size.
    ByteStreamEncoder(std::vector<uint8_t>& out, int channels)
        : SequentialEncoder(std::make_unique<MemoryWriter>(out), channels, 256)
    {
    }

protected:
    void convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last) override
    {
        // At most 100 floats per call, one byte per float.
        int n = std::min({ inputBytes / 4, outputBytes, 100 });
        for (int i = 0; i < n; ++i)
            output[i] = static_cast<uint8_t>(input[i]);
        // The trailer is written once, and only on the last call, when no floats remain and there
        // is room for it.
        if (last && n == 0 && !trailerWritten_ && outputBytes > 0) {
            output[0] = 0xFF;
            trailerWritten_ = true;
            inputBytes = 0;
            outputBytes = 1;
            return;
        }
        inputBytes = n * 4;
        outputBytes = n;
    }

private:
    bool trailerWritten_ = false;
};

TEST(SequentialEncoder, CollectsConvertsAndFlushesOnClose)
{
    std::vector<uint8_t> out;
    ByteStreamEncoder encoder(out, 2);
    encoder.open();
    std::vector<float> ramp(2 * 150);
    std::iota(ramp.begin(), ramp.end(), 0.0f);
    // 150 stereo frames are sent in pieces of 37, 37, 37, 37 and 2. The 300 floats become 300
    // bytes, and close adds the 0xFF trailer, 301 bytes in all.
    for (int start = 0; start < 150; start += 37) {
        int frames = std::min(37, 150 - start);
        ASSERT_EQ(encoder.write(ramp.data() + start * 2, frames), frames);
    }
    encoder.close();
    ASSERT_EQ(out.size(), 301u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out[i], static_cast<uint8_t>(i)) << i;
    EXPECT_EQ(out[300], 0xFF);
}

} // namespace
