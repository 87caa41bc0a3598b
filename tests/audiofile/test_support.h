/*
 * Shared helpers for audio file tests that run external tools and use real files. They provide a
 * temporary directory, a way to run shell commands (sox, Python) and capture their output, raw
 * file I/O, and an Oap::Asker that replays scripted answers. They also include a loop that drains
 * an Oap::AudioFile, and a chainable Bytes builder for hand-made little-endian RIFF/WAVE fixtures.
 */
#pragma once

#include "ostrevan/audio_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh folder under /tmp for one test, removed with it.
class TempDir {
public:
    TempDir()
    {
        // A writable local array, because mkdtemp replaces the XXXXXX in place.
        char pattern[] = "/tmp/ostrevan-audiofile-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    // Removes the whole tree through the shell, with the path single-quoted.
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs a shell command and returns its standard output; fails the test on
// a non-zero exit.
inline std::vector<uint8_t> runCommand(const std::string& command)
{
    std::vector<uint8_t> out;
    // Opens the command for reading, so its standard output is what gets collected.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    // pclose returns the command's wait status, which is 0 only for a normal exit with code 0.
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

inline std::string runText(const std::string& command)
{
    std::vector<uint8_t> out = runCommand(command);
    return std::string(out.begin(), out.end());
}

// Reinterprets the bytes as native floats; any trailing bytes beyond a multiple of 4 are dropped.
inline std::vector<float> asFloats(const std::vector<uint8_t>& bytes)
{
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

// sox's own decode of a file to 32-bit float samples.
inline std::vector<float> soxDecode(const std::string& path)
{
    // -D turns off sox's dither, and "-t f32 -" writes raw 32-bit floats to standard output.
    return asFloats(runCommand("sox -D '" + path + "' -t f32 -"));
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Python with numpy and scipy, as the system has them.
constexpr const char* python = "/usr/bin/python3";

// Answers questions from a script and records them.
class ScriptedAsker final : public Oap::Asker {
public:
    explicit ScriptedAsker(std::vector<int> answers = {})
        : answers_(std::move(answers))
    {
    }
    // Records every message, returns the scripted answers in order, and falls back to the caller's
    // default once the script runs out; buttons is not used.
    int Ask(const char* message, int buttons, int defaultAnswer) override
    {
        questions.emplace_back(message);
        if (next_ < answers_.size())
            return answers_[next_++];
        return defaultAnswer;
    }
    void Release() override { }
    std::vector<std::string> questions;

private:
    std::vector<int> answers_;
    size_t next_ = 0;
};

// Reads every frame of an opened file in pieces of `piece` frames.
inline std::vector<float> readAll(Oap::AudioFile& file, int channels, int piece = 1000)
{
    std::vector<float> all;
    std::vector<float> buffer(static_cast<size_t>(piece) * channels);
    for (;;) {
        // Stops at the first result of zero or less; a negative result also fails the EXPECT_GE
        // check.
        int got = file.Read(buffer.data(), piece);
        EXPECT_GE(got, 0);
        if (got <= 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(got) * channels);
    }
    return all;
}

// Little-endian RIFF building blocks for hand-made fixtures.
struct Bytes {
    std::vector<uint8_t> data;
    // Copies exactly four characters, so text must hold at least four.
    Bytes& id(const char* text)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(text[i]));
        return *this;
    }
    Bytes& u16(uint32_t v)
    {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes& text(const std::string& s, bool terminate = true)
    {
        for (char c : s)
            data.push_back(static_cast<uint8_t>(c));
        if (terminate)
            data.push_back(0);
        return *this;
    }
    // Writes the id, the unpadded body size and the body, then a zero pad byte for odd sizes when
    // pad is set; a 5-byte body takes 8 + 5 + 1 = 14 bytes.
    Bytes& chunk(const char* name, const Bytes& body, bool pad = true)
    {
        id(name).u32(static_cast<uint32_t>(body.data.size())).raw(body.data);
        if (pad && (body.data.size() & 1))
            data.push_back(0);
        return *this;
    }
};

// The body of a PCM format chunk, without its header: format tag 1, channels, rate, byte rate,
// block align and bits. Stereo 24-bit at 48000 gives align 6 and byte rate 288000.
inline Bytes pcmFormat(int channels, int rate, int bits)
{
    int align = channels * ((bits + 7) / 8);
    return Bytes().u16(1).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
}

// "RIFF" size "WAVE" and the given chunks.
inline std::vector<uint8_t> riff(const Bytes& chunks, int64_t riffSizeDelta = 0)
{
    Bytes file;
    file.id("RIFF").u32(static_cast<uint32_t>(4 + chunks.data.size() + riffSizeDelta)).id("WAVE").raw(chunks.data);
    return file.data;
}
