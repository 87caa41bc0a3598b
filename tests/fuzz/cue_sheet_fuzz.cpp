// libFuzzer target: any bytes as a cue sheet, parsed, written and parsed again.
#include "audiofile/cue_list.h"
#include "audiofile/cue_sheet.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CueTable cues;
    parseCueSheet(text, cues);
    std::string written = cueSheetText("/fuzz/sound.wav", "Wave", cues);
    CueTable again;
    parseCueSheet(written, again);
    // Written sheets read back with the same number of cues.
    if (again.count != cues.count)
        __builtin_trap();
    return 0;
}
