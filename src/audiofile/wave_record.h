#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// A WAVE format record (WAVEFORMATEX) kept exactly as stored, little-endian:
// tag, channels, rate, average bytes per second, block alignment, bits per
// sample, extra size, extra bytes. Accessors read past a short record as
// zeros; records read from files are zero-filled to their 18-byte base.
class WaveRecord {
public:
    static constexpr int baseSize = 18;
    enum Tag : uint16_t {
        Pcm = 1,
        MsAdpcm = 2,
        IeeeFloat = 3,
        ALaw = 6,
        MuLaw = 7,
        ImaAdpcm = 0x11,
        Gsm610 = 0x31,
        Extensible = 0xFFFE
    };

    WaveRecord()
        : bytes_(baseSize, 0)
    {
    }
    explicit WaveRecord(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes))
    {
        if (bytes_.size() < baseSize)
            bytes_.resize(baseSize, 0);
    }
    static WaveRecord make(int tag, int channels, int rate, int blockAlign, int bits, int averageBytes,
        const std::vector<uint8_t>& extra = {})
    {
        WaveRecord record;
        record.bytes_.resize(baseSize + extra.size());
        record.put16(0, tag);
        record.put16(2, channels);
        record.put32(4, rate);
        record.put32(8, averageBytes);
        record.put16(12, blockAlign);
        record.put16(14, bits);
        record.put16(16, static_cast<int>(extra.size()));
        if (!extra.empty())
            std::memcpy(record.bytes_.data() + baseSize, extra.data(), extra.size());
        return record;
    }

    int tag() const { return get16(0); }
    int channels() const { return get16(2); }
    uint32_t rate() const { return get32(4); }
    uint32_t averageBytes() const { return get32(8); }
    int blockAlign() const { return get16(12); }
    int bits() const { return get16(14); }
    int extraSize() const { return get16(16); }
    const uint8_t* extra() const { return bytes_.data() + baseSize; }

    void setChannels(int channels) { put16(2, channels); }
    void setRate(uint32_t rate) { put32(4, rate); }
    void setAverageBytes(uint32_t bytes) { put32(8, bytes); }
    void setBlockAlign(int align) { put16(12, align); }
    void setExtraSize(int size) { put16(16, size); }

    // Bytes as written to a "fmt " chunk: 16 for PCM, else 18 plus extra.
    int storedSize() const { return tag() == Pcm ? 16 : baseSize + extraSize(); }
    const uint8_t* data() const { return bytes_.data(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // The tag that decides the codec: the extensible form names it in the
    // first two bytes of its sub-format identifier.
    int effectiveTag() const
    {
        if (tag() != Extensible)
            return tag();
        static const uint8_t guidTail[14]
            = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        if (extraSize() < 22 || bytes_.size() < baseSize + 22u)
            return 0;
        const uint8_t* guid = extra() + 6;
        if (std::memcmp(guid + 2, guidTail, sizeof guidTail) != 0)
            return 0;
        return guid[0] | guid[1] << 8;
    }
    static bool isBasic(int tag) { return tag == Pcm || tag == IeeeFloat || tag == ALaw || tag == MuLaw; }

    bool operator==(const WaveRecord& other) const { return bytes_ == other.bytes_; }

private:
    int get16(size_t at) const { return bytes_[at] | bytes_[at + 1] << 8; }
    uint32_t get32(size_t at) const
    {
        return static_cast<uint32_t>(bytes_[at]) | static_cast<uint32_t>(bytes_[at + 1]) << 8
            | static_cast<uint32_t>(bytes_[at + 2]) << 16 | static_cast<uint32_t>(bytes_[at + 3]) << 24;
    }
    void put16(size_t at, int value)
    {
        bytes_[at] = static_cast<uint8_t>(value);
        bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    void put32(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    std::vector<uint8_t> bytes_;
};
