// libFuzzer target for one of the program's file types, chosen when it is
// built (FUZZ_TYPE, FUZZ_EXTENSION): any bytes as such a file, opened with
// cue and information lists attached, read to the end, with a seek on the
// way. Headerless types take a format from the first two bytes: its code
// and the data offset.
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "base/referencer.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fixturePath()
{
    return "/tmp/ostrevan-fuzz-" + std::to_string(::getpid()) + "." FUZZ_EXTENSION;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fixturePath();
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile(FUZZ_TYPE));
    Referencer<Oap::Format> format;
    if (file->Flags() & Oap::Headerless) {
        if (size < 2)
            return 0;
        Referencer<Oap::FormatList> list(file->Formats());
        Oap::Format* chosen = list->Get(data[0] % list->count);
        format = Referencer<Oap::Format>(chosen->Clone());
        format->SetRate(8000);
        data += 2;
        size -= 2;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    CueTable cues;
    InfoTable info;
    file->Attach(&cues, &info, nullptr); // every question takes its default, Yes
    if (file->Open(path.c_str(), format.get()) == 0) {
        std::vector<float> buffer(4096 * 2);
        int64_t total = 0;
        for (int got; (got = file->Read(buffer.data(), 4096)) > 0 && total < 4000000;)
            total += got;
        file->Seek(file->Length() / 2);
        file->Read(buffer.data(), 100);
        Oap::Format* current = file->CurrentFormat();
        current->Description();
        current->Release();
        file->Close();
    }
    file->Attach(nullptr, nullptr, nullptr);
    return 0;
}
