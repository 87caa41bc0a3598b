// A sound's journal is read back at start-up from the user's state folder,
// after a crash that may have left anything there: the reader must refuse
// every record that is not whole and consistent, and what it accepts must
// build without touching memory it does not own.
#include "document/document_context.h"
#include "document/journal_record.h"
#include "document/journal_recovery.h"
#include "document/sound_document.h"
#include "support/test_engine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JournalRecord record;
    std::string error;
    if (!decodeJournal(data, size, record, error))
        return 0;
    // Stores are files that are not there: only records of silence and the
    // views over it build; the others must fail cleanly.
    // One context for the run: its store is a file of its own.
    static TestDocuments documents;
    std::map<std::string, RegionRef> takenOver;
    std::unique_ptr<SoundDocument> document
        = rebuildDocument(documents, record, "/nonexistent", "", takenOver, error);
    if (document) {
        std::vector<float> samples(2 * 4096);
        SoundDocument::Reader reader(*document);
        reader.read(samples.data(), 0, 4096);
        reader.read(samples.data(), document->length() / 2, 4096);
    }
    return 0;
}
