#pragma once

#include "audiofile/codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Byte source and sink in memory, standing in for a file region.
class MemoryReader final : public CodecReader {
public:
    // A positive readLimit caps every read at that many bytes, so a codec meets short reads; 0 or
    // less caps reads only by the bytes left.
    explicit MemoryReader(std::vector<uint8_t> data, int64_t readLimit = 0)
        : data_(std::move(data))
        , readLimit_(readLimit)
    {
    }
    void open() override { opened = true; }
    void close() override { opened = false; }
    bool seek(int64_t offset) override
    {
        if (offset < 0 || offset > static_cast<int64_t>(data_.size()))
            return false;
        position_ = offset;
        return true;
    }
    int64_t read(void* buffer, int64_t bytes) override
    {
        // Example: with 10 bytes, position 8 and a request for 5, n is 2, or 1 with a readLimit of
        // 1.
        int64_t n = std::min<int64_t>(bytes, static_cast<int64_t>(data_.size()) - position_);
        if (readLimit_ > 0)
            n = std::min(n, readLimit_);
        std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return n;
    }
    void rename(const std::string&, const std::string&) override { }

    bool opened = false;

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
    int64_t readLimit_;
};

class MemoryWriter final : public CodecWriter {
public:
    explicit MemoryWriter(std::vector<uint8_t>& out)
        : out_(out)
    {
    }
    void open() override { }
    void close() override { ++closed; }
    int64_t write(const void* buffer, int64_t bytes) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        out_.insert(out_.end(), p, p + bytes);
        return bytes;
    }
    int closed = 0;

private:
    std::vector<uint8_t>& out_;
};
