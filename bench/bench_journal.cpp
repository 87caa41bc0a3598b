// What a journalled step costs on a document of 20,000 links: describing
// and encoding it on the interface thread (what the user waits for), and
// the writer's whole round trip to a synced, renamed file on disk.
#include "audiofile/save_format.h"
#include "document/document_context.h"
#include "document/journal_record.h"
#include "document/journal_writer.h"
#include "document/sound_document.h"
#include "document/undo.h"
#include "storage/temporary_files.h"
#include "support/test_engine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr int64_t linkCount = 20000;

struct Fixture {
    std::string folder;
    TestDocuments documents;
    std::unique_ptr<SoundDocument> document;

    Fixture()
    {
        char pattern[] = "/tmp/ostrevan-journal-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        documents.storage().setTemporaryFolder(folder);
        document = std::make_unique<SoundDocument>(
            documents, 0.0, 44100, 2, TempFileKind, formatFor("Wave", 2, 44100, nullptr));
        RegionRef store = document->createStorage(linkCount * 10);
        std::vector<float> samples(static_cast<size_t>(linkCount * 10 * 2), 0.25f);
        store->write(samples.data(), 0, static_cast<int32_t>(linkCount * 10));
        document->clear();
        // Every other part of the store, each a link of its own.
        for (int64_t i = 0; i < linkCount; ++i) {
            RegionRef part = store->part(i * 10, 5 + (i % 3));
            document->insertRegion(part.get(), document->length());
        }
        document->modified = true;
    }
    ~Fixture()
    {
        document.reset();
        std::filesystem::remove_all(folder);
    }
};

void describeAndEncode(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        std::vector<RegionRef> stores;
        std::vector<uint8_t> bytes = encodeJournal(describeDocument(*fixture.document, fixture.folder, stores));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["links"] = static_cast<double>(fixture.document->links().size());
}
BENCHMARK(describeAndEncode)->Unit(benchmark::kMillisecond);

void writtenToDisk(benchmark::State& state)
{
    Fixture fixture;
    JournalWriter writer(fixture.folder);
    for (auto _ : state) {
        fixture.document->selectionStart ^= 1; // a new step each time
        fixture.document->recordCueUndo("step", true);
        writer.update(*fixture.document);
        writer.waitUntilWritten();
    }
}
BENCHMARK(writtenToDisk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
