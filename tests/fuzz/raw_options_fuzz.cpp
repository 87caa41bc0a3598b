// libFuzzer target: any bytes as the stored options of a raw file, read
// into a raw object; a layout it takes must describe itself, open a small
// file and write one.
#include "audiofile/raw_file.h"
#include "config/settings_stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The process id in the name keeps parallel fuzzing jobs that share /tmp from overwriting each
// other's fixture files; name supplies the suffix that tells the input file from the output file.
std::string fixturePath(const char* name)
{
    return "/tmp/ostrevan-fuzz-raw-" + std::to_string(::getpid()) + name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once per process by the lambda: 3000 bytes following i * 37 + 11, wrapped to a byte,
    // give Open a small file with varied content to read with whatever layout the options
    // describe.
    static const std::string in = [] {
        std::string path = fixturePath(".in");
        FILE* out = std::fopen(path.c_str(), "wb");
        std::vector<uint8_t> bytes(3000);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 37 + 11);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        return path;
    }();
    static const std::string written = fixturePath(".out");

    Raw raw;
    bool read = false;
    // A malformed block may throw ConfigException, or ReadConfig may return false; either ends the
    // run, so only layouts that were read reach Open and Create.
    try {
        SettingsReader stream(data, static_cast<int>(size));
        read = raw.ReadConfig(stream);
    } catch (const Obase::ConfigException&) {
        return 0;
    }
    if (!read)
        return 0;
    Oap::Format* format = raw.CurrentFormat();
    format->Description();
    format->BitRate();
    // A rate of zero is replaced with 8000, so Open and Create always receive a nonzero rate.
    if (format->Rate() == 0)
        format->SetRate(8000);
    if (raw.Open(in.c_str(), format) == 0) {
        std::vector<float> buffer(1024 * 2);
        while (raw.Read(buffer.data(), 1024) > 0) { }
    }
    Raw writer;
    if (writer.Create(written.c_str(), format) == 0) {
        float samples[8] = { 0.5f, -0.5f, 1.0f, -1.0f, 0.0f, 2.0f, -2.0f, 0.25f };
        writer.Write(samples, 4);
        writer.Finish();
    }
    // The format taken from CurrentFormat is released only after both the reader and the writer
    // have used it.
    format->Release();
    return 0;
}
