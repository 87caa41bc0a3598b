#pragma once

#include "base/file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The codec layer between a file type and its sample data: a byte source or
// sink on the file, and a decoder or encoder between the stored bytes and
// interleaved 32-bit float samples. Failures raise Oerr::Exception.

class CodecReader {
public:
    virtual ~CodecReader() = default;
    virtual void open() = 0;
    virtual void close() = 0;
    // Byte offset from the start of the sample data; false when refused.
    virtual bool seek(int64_t offset) = 0;
    // Bytes read, fewer only at the end of the data.
    virtual int64_t read(void* buffer, int64_t bytes) = 0;
    virtual void rename(const std::string& oldPath, const std::string& newPath) = 0;
};

// A reader of a file it opens by its path. A rename moves the file under
// the open descriptor, which goes on reading it: nothing is closed, so a
// failed rename leaves the reader as it was, and a file that took the new
// name in between is never read instead.
class NamedFileReader : public CodecReader {
public:
    void close() override { file_.close(); }
    void rename(const std::string& oldPath, const std::string& newPath) final;

protected:
    explicit NamedFileReader(std::string path)
        : path_(std::move(path))
    {
    }
    // Opens path_ for reading with errors raised; CannotOpen when it cannot.
    void openByPath();

    File file_;
    std::string path_;
};

// A region of a file: start offset and length. A negative length means up
// to the end of the file; an empty region stays empty, so an empty "data"
// chunk never reads the chunks after it as samples.
class CodecFileReader final : public NamedFileReader {
public:
    CodecFileReader(std::string path, int64_t start, int64_t length);

    void open() override;
    bool seek(int64_t offset) override;
    int64_t read(void* buffer, int64_t bytes) override;

    int64_t length() const { return length_; }

private:
    int64_t length_;
    int64_t start_;
    int64_t position_ = 0; // absolute file position
};

class CodecWriter {
public:
    virtual ~CodecWriter() = default;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual int64_t write(const void* buffer, int64_t bytes) = 0;
};

// Writes through the file type's own output file, which also carries the
// header the type writes and patches around the sample data.
class CodecFileWriter final : public CodecWriter {
public:
    explicit CodecFileWriter(File& file)
        : file_(file)
    {
    }
    void open() override { }
    void close() override { }
    int64_t write(const void* buffer, int64_t bytes) override;

private:
    File& file_;
};

class AudioCodec {
public:
    virtual ~AudioCodec() = default;
    int channels() const { return channels_; }

protected:
    AudioCodec(int channels, int bufferSize);

    int channels_;
    int bufferSize_; // bytes in each buffer; 0 means none
    std::vector<float> samples_;
    std::vector<uint8_t> bytes_;
};

class AudioDecoder : public AudioCodec {
public:
    virtual void open() { reader_->open(); }
    virtual void close() { reader_->close(); }
    // Frames delivered, 0 at the end.
    virtual int read(float* buffer, int frames) = 0;
    virtual void seek(int64_t frame) = 0;
    virtual void rename(const std::string& oldPath, const std::string& newPath) { reader_->rename(oldPath, newPath); }

    int64_t position() const { return position_; }
    CodecReader& reader() { return *reader_; }

protected:
    AudioDecoder(std::unique_ptr<CodecReader> reader, int channels, int bufferSize)
        : AudioCodec(channels, bufferSize)
        , reader_(std::move(reader))
    {
    }

    std::unique_ptr<CodecReader> reader_;
    int64_t position_ = 0;
};

class AudioEncoder : public AudioCodec {
public:
    virtual void open() { writer_->open(); }
    virtual void close() { writer_->close(); }
    // Frames taken.
    virtual int write(const float* buffer, int frames) = 0;

protected:
    AudioEncoder(std::unique_ptr<CodecWriter> writer, int channels, int bufferSize)
        : AudioCodec(channels, bufferSize)
        , writer_(std::move(writer))
    {
    }

    std::unique_ptr<CodecWriter> writer_;
};

// The buffer size of encoders and of sequential and wide decoders.
constexpr int codecBufferBytes = 32768;
