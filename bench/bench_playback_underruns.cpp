// Plays FILE through ALSA's default device at 100 ms latency while this
// (the interface) thread keeps editing another document, and prints the
// underruns counted by the engine and by the device. bench/bench_playback_underruns.sh
// runs it on a private PulseAudio null sink and compares what the sink
// played with FILE.
#include "devices/playback_control.h"
#include "devices/system_backend.h"
#include "document/sound_document.h"
#include "storage/memory_storage.h"
#include "support/test_engine.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [latency]\n", argv[0]);
        return 2;
    }
    double latency = argc > 2 ? std::atof(argv[2]) : 0.1;
    SoundDocument::OpenOptions options;
    options.quiet = true;
    TestDocuments documents;
    SoundDocument played(documents, argv[1], TempFileKind, nullptr, options);
    SoundPlayWindow window(played);

    // The document being edited: a minute of noise in memory.
    const int rate = 44100;
    const int64_t length = 60LL * rate;
    documents.undoLevels = 4;
    SoundDocument edited(documents, 0.0, rate, 2, MemoryKind, Referencer<Oap::Format>());
    {
        RegionRef store = makeRegion<MemoryStorage>(2, length, false);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
        std::vector<float> block(2 * 8192);
        for (int64_t at = 0; at < length; at += 8192) {
            auto n = static_cast<int32_t>(std::min<int64_t>(8192, length - at));
            for (int32_t i = 0; i < 2 * n; ++i)
                block[i] = sample(random);
            store->write(block.data(), at, n);
        }
        edited.insertRegion(store.get(), 0);
    }

    // The sound server's own protocol when a server answers, else ALSA.
    std::unique_ptr<AudioBackend> system = makeSystemBackend(BackendKind::Automatic);
    AudioBackend& backend = *system;
    OutputDevice output(backend);
    output.setLatency(latency);
    PlaybackControl playback(output, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
    if (!playback.playRange(window, 0, played.length()))
        return 1;

    std::mt19937 random(2);
    int64_t edits = 0;
    auto started = std::chrono::steady_clock::now();
    while (output.state() == Device::Running) {
        int64_t size = std::max<int64_t>(edited.length(), 1);
        // Selections of up to five seconds, and the document kept near its
        // first length, so that memory stays bounded over the minute.
        std::uniform_int_distribution<int64_t> at(0, size - 1);
        std::uniform_int_distribution<int64_t> span(1, 5 * rate);
        int64_t a = at(random);
        edited.selectionStart = a;
        edited.selectionEnd = std::min(size, a + span(random));
        if (edited.length() > 2 * length)
            edits = 2; // the next steps shorten it again
        switch (edits % 5) {
        case 0:
            edited.copyToClipboard();
            break;
        case 1:
            edited.pasteAt(edited.selectionStart, documents.clipboard(), true);
            break;
        case 2:
            edited.mixClipboard(edited.selectionStart, 0.5f, true);
            break;
        case 3:
            edited.deleteSelection(true);
            break;
        default:
            edited.undoLast(true);
            edited.undoLast(true);
        }
        ++edits;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%.0f ms latency: %lld edits of another document made while playing (%.1f s with the last edit)\n",
        latency * 1000, static_cast<long long>(edits), seconds);
    std::printf("underruns found by the engine: %llu\nunderruns reported by the device: %llu\n",
        static_cast<unsigned long long>(output.underruns()),
        static_cast<unsigned long long>(output.platformUnderruns()));
    return 0;
}
