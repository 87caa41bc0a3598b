// Edits on long sounds made of many links, and sequential reads through the
// document reader, against a plain copy from one array as the peer.
#include "storage/virtual_sound.h"
#include "storage/memory_storage.h"
#include "storage/region_silence.h"
#include "support/standalone_sound.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int64_t materialFrames = 10 * rate;

RegionRef randomMaterial()
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> frames(static_cast<size_t>(materialFrames) * 2);
    for (float& value : frames)
        value = sample(random);
    RegionRef store = makeRegion<MemoryStorage>(2, materialFrames, false);
    store->write(frames.data(), 0, static_cast<int32_t>(materialFrames));
    return store;
}

// A stereo sound of the given length built of `links` parts of the material.
void buildSound(VirtualSound& document, Region& material, int64_t seconds, int64_t links)
{
    int64_t total = seconds * rate;
    int64_t linkFrames = total / links;
    std::mt19937_64 random(2);
    for (int64_t i = 0; i < links; ++i) {
        int64_t length = i + 1 < links ? linkFrames : total - linkFrames * (links - 1);
        RegionRef piece;
        if (length < materialFrames) {
            int64_t from = static_cast<int64_t>(random() % static_cast<uint64_t>(materialFrames - length));
            piece = material.part(from, length);
        } else {
            // Only the edit benchmarks build links longer than the material.
            piece = makeRegion<RegionSilence>(length, 2);
        }
        document.insertRegion(piece.get(), document.length());
    }
}

// Alternating deletes and inserts at random places; reports time per edit.
void EditsOnManyLinks(benchmark::State& state)
{
    RegionRef material = randomMaterial();
    StandaloneSound document(2, rate, MemoryKind);
    buildSound(document, *material, state.range(0), state.range(1));
    std::mt19937_64 random(3);
    RegionRef piece = material->part(1000, rate / 10);
    bool insert = false;
    for (auto _ : state) {
        int64_t at = static_cast<int64_t>(random() % static_cast<uint64_t>(document.length() - rate));
        if (insert)
            document.insertRegion(piece.get(), at);
        else
            document.removeRange(at, at + rate / 10);
        insert = !insert;
    }
    state.counters["links"] = static_cast<double>(document.links().size());
    state.SetItemsProcessed(state.iterations());
}

// 10,000 edits as one batch, on sounds of one minute to ten hours.
BENCHMARK(EditsOnManyLinks)
    ->ArgNames({"seconds", "links"})
    ->Args({60, 1000})
    ->Args({3600, 1000})
    ->Args({36000, 1000})
    ->Args({3600, 10000})
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

constexpr int32_t blockFrames = 8192;
constexpr int64_t readFrames = 60 * rate;

void SequentialReads(benchmark::State& state)
{
    RegionRef material = randomMaterial();
    StandaloneSound document(2, rate, MemoryKind);
    buildSound(document, *material, 3600, state.range(0));
    VirtualSound::Reader reader(document);
    std::vector<float> buffer(blockFrames * 2);
    int64_t position = 0;
    for (auto _ : state) {
        for (int64_t done = 0; done < readFrames; done += blockFrames) {
            if (position + blockFrames > document.length())
                position = 0;
            position += reader.read(buffer.data(), position, blockFrames);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * readFrames * 8);
}
BENCHMARK(SequentialReads)->ArgName("links")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: the same bytes copied out of one contiguous array.
void SequentialCopiesFromAnArray(benchmark::State& state)
{
    std::vector<float> source(static_cast<size_t>(materialFrames) * 2, 0.5f);
    std::vector<float> buffer(blockFrames * 2);
    int64_t position = 0;
    for (auto _ : state) {
        for (int64_t done = 0; done < readFrames; done += blockFrames) {
            if (position + blockFrames > materialFrames)
                position = 0;
            std::memcpy(buffer.data(), source.data() + position * 2, blockFrames * 8);
            position += blockFrames;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * readFrames * 8);
}
BENCHMARK(SequentialCopiesFromAnArray)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
