// libFuzzer target: any bytes as a numerical text file, probed, opened and
// read to the end; and the same bytes as the samples of a text stream of
// either kind, one or two channels, without a header.
#include "audiofile/codecs/ascii_codecs.h"
#include "audiofile/raw_file.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fixturePath()
{
    return "/tmp/ostrevan-fuzz-text-" + std::to_string(::getpid()) + ".txt";
}

void readAll(Oap::AudioFile& file)
{
    std::vector<float> buffer(4096 * 2);
    int64_t total = 0;
    for (int got; (got = file.Read(buffer.data(), 4096)) > 0 && total < 4000000;)
        total += got;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fixturePath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    Text::probe(path, data, static_cast<int>(size < 256 ? size : 256), ".txt");
    Text text;
    if (text.Open(path.c_str(), nullptr) == 0) {
        readAll(text);
        Oap::Format* format = text.CurrentFormat();
        format->Description();
        format->Release();
        text.Close();
    }
    // The samples alone, through the raw type's text layouts.
    for (int encoding : { RawFormat::AsciiFloat, RawFormat::AsciiInteger })
        for (int channels : { 1, 2 }) {
            RawFormat layout;
            layout.encoding = encoding;
            layout.channels = channels;
            layout.rate = 8000;
            Raw raw;
            if (raw.Open(path.c_str(), &layout) == 0)
                readAll(raw);
        }
    return 0;
}
