// libFuzzer target: a stored step list's step as anyone with the user's
// settings file could write it. The first byte chooses an effect step (the
// next byte one of the editor's effects, the rest its "NAME=VALUE" lines) or
// an edit step (the rest its record: an edit of the document, a formula or a
// crossfade). A step that reads must describe itself, store again and read
// back to the same stored form.
#include "effects/builtin_effects.h"
#include "tools/step_list.h"
#include "text_lines.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool sameStoredForm(const StoredBatchStep& a, const StoredBatchStep& b)
{
    return a.kind == b.kind && a.caption == b.caption && a.preset == b.preset && a.record == b.record
        && a.settings == b.settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    StoredBatchStep stored;
    if (data[0] % 2 == 0) {
        const auto effects = builtinEffects();
        stored.kind = StoredBatchStep::Effect;
        stored.caption = builtinEffectLocation(*effects[data[1] % effects.size()]);
        stored.settings = linesOf(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    } else {
        stored.kind = StoredBatchStep::Edit;
        stored.caption = "Edit";
        stored.record.assign(data + 1, data + size);
        editStepDescription(stored.record);
    }
    std::optional<BatchStep> step = batchStepFrom(stored);
    if (!step)
        return 0;
    stepDescription(*step);
    const StoredBatchStep again = storedStepOf(*step);
    std::optional<BatchStep> reread = batchStepFrom(again);
    if (!reread || !sameStoredForm(storedStepOf(*reread), again))
        __builtin_trap();
    return 0;
}
