// libFuzzer target: any bytes as a WAVE file, opened with cue and
// information lists attached, read to the end, with a seek on the way.
#include "audiofile/cue_list.h"
#include "audiofile/wave.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fixturePath()
{
    return "/tmp/ostrevan-fuzz-wave-" + std::to_string(::getpid()) + ".wav";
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

    CueTable cues;
    InfoTable info;
    Wave wave;
    wave.Attach(&cues, &info, nullptr); // every question takes its default, Yes
    if (wave.Open(path.c_str(), nullptr) == 0) {
        std::vector<float> buffer(4096 * 2);
        int64_t total = 0;
        for (int got; (got = wave.Read(buffer.data(), 4096)) > 0 && total < 4000000;)
            total += got;
        wave.Seek(wave.Length() / 2);
        wave.Read(buffer.data(), 100);
        Oap::Format* format = wave.CurrentFormat();
        format->Description();
        format->Release();
        wave.Close();
    }
    return 0;
}
