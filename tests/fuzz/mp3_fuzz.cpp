// libFuzzer target for MP3 files: any bytes go through the frame scan, the
// ID3 readers and the tag size as bytes, then as an ".mp3" file opened with
// an information list attached and decoded to the end.
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/id3_tags.h"
#include "audiofile/mpeg_format.h"
#include "base/referencer.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fixturePath()
{
    return "/tmp/ostrevan-fuzz-" + std::to_string(::getpid()) + ".mp3";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MpegFormat format;
    scanMpegFrames(data, size, format, 2);
    scanMpegFrames(data, size, format, -1);
    format.Description();
    id3v2TagSize(data, size);
    InfoTable tags;
    readId3v2(data, size, tags);
    if (size >= 128)
        readId3v1(data + size - 128, tags);

    static const std::string path = fixturePath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile("MPEG Audio"));
    InfoTable info;
    file->Attach(nullptr, &info, nullptr);
    if (file->Open(path.c_str(), nullptr) == 0) {
        std::vector<float> buffer(4096 * 2);
        int64_t total = 0;
        for (int got; (got = file->Read(buffer.data(), 4096)) > 0 && total < 4000000;)
            total += got;
        Oap::Format* current = file->CurrentFormat();
        current->Description();
        current->Release();
        file->Close();
    }
    file->Attach(nullptr, nullptr, nullptr);
    return 0;
}
