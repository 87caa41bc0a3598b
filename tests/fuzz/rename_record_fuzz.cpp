// A dead program's workspace may hold anything where its rename records
// were: the parser must refuse what is not a whole record, and the check
// that decides what may be renamed must hold on whatever it accepts.
#include "base/rename_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<RecordedRename> record = parseRenameRecord(bytes);
    if (!record)
        return 0;
    if (record->linked.empty())
        std::abort();
    if (isOurRename(*record)) {
        // Only an "ovt…tmp" name, beside its target when it has one.
        std::string_view linked = record->linked;
        std::string_view name = linked.substr(linked.rfind('/') == std::string_view::npos ? 0 : linked.rfind('/') + 1);
        if (!name.starts_with("ovt") || !name.ends_with(".tmp"))
            std::abort();
    }
    return 0;
}
