// The clipboard's crossfade into a sound, every curve pair at both ends of
// the selection, against a numpy model of the crossfade rule.
#include "document/sound_document.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/required_tools.h"
#include "support/temporary_folder.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>

namespace {

// Every sound and clip here is stereo at 8000 frames per second, so one second is 8000 frames.
constexpr int rate = 8000;

// Two tones, a different one in each channel, at half scale.
Frames tones(double seconds, double left, double right)
{
    // Samples are interleaved, left then right for each frame. The frame count truncates seconds ×
    // rate, so 3.0 s gives 24000 frames.
    Frames frames { 2, {} };
    auto count = static_cast<int64_t>(seconds * rate);
    for (int64_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        frames.samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * left * t)));
        frames.samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * right * t)));
    }
    return frames;
}

std::unique_ptr<SoundDocument> documentOf(DocumentContext& documents, const Frames& frames)
{
    // Each document lives in memory, is stereo at the same rate, and has its whole content
    // inserted at frame 0. The selection end is set to the length so that a copy takes the sound
    // up to its end.
    auto document = std::make_unique<SoundDocument>(documents, 0.0, rate, 2, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(frames);
    document->insertRegion(store.get(), 0);
    document->selectionEnd = document->length();
    return document;
}

void write(const std::string& path, const std::vector<float>& samples)
{
    // The floats are written raw, four bytes each in host byte order with no header, so the model
    // can read the files directly.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
}

std::vector<float> samplesOf(SoundDocument& document)
{
    // The document is read interleaved, in chunks of up to 8192 frames, and the position advances
    // by the frame count that read returns.
    std::vector<float> samples(static_cast<size_t>(document.length()) * 2);
    SoundDocument::Reader reader(document);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(samples.data() + at * 2, at, 8192);
    return samples;
}

} // namespace

TEST(Crossfade, EveryCurvePairAtBothEndsMatchesTheModel)
{
    SKIP_WITHOUT(requirePythonModule("numpy"));
    TemporaryFolder folder;
    const Frames sound = tones(3.0, 200, 300);
    const Frames clip = tones(1.0, 1000, 1500);
    write(folder.path() + "/sound.f32", sound.samples);
    write(folder.path() + "/clip.f32", clip.samples);
    // Each case adds one line to this list. The line holds the case's name, end flag, curve
    // numbers, selection before and after, the crossfade length and the rate, and the model pairs
    // it with the file written under that name.
    std::ofstream cases(folder.path() + "/cases.txt");
    const double seconds = 0.25;
    // The selection covers frames 8000 to 16000, and the crossfade lasts 0.25 s, which is 2000
    // frames.
    const int64_t start = rate, end = 2 * rate;
    // Two ends × three fade-out curves × three fade-in curves make 18 cases. Each case gets a
    // fresh set of documents, so one case's clipboard cannot reach the next.
    for (bool atEnd : { false, true })
        for (int fadeOut : { 0, 1, 2 })
            for (int fadeIn : { 0, 1, 2 }) {
                std::string name = std::string(atEnd ? "end" : "start") + "-" + std::to_string(fadeOut) + "-"
                    + std::to_string(fadeIn);
                TestDocuments documents;
                documentOf(documents, clip)->copyToClipboard();
                auto document = documentOf(documents, sound);
                document->selectionStart = start;
                document->selectionEnd = end;
                ASSERT_TRUE(document->crossfadeClipboard(seconds, fadeOut, fadeIn, atEnd)) << name;
                EXPECT_STREQ(document->undoName(), "Crossfade");
                write(folder.path() + "/" + name + ".f32", samplesOf(*document));
                // atEnd is written as 0 or 1, the stream's default form for a bool.
                cases << name << ' ' << atEnd << ' ' << fadeOut << ' ' << fadeIn << ' ' << start << ' ' << end << ' '
                      << seconds << ' ' << rate << " 2 " << document->selectionStart << ' ' << document->selectionEnd
                      << '\n';
            }
    // Closing the file flushes the case list before the model script opens it.
    cases.close();
    // Both macros are string literals joined to the rest at compile time. A nonzero status from
    // the check fails the test.
    std::string command = std::string(OSTREVAN_SYSTEM_PYTHON " " CROSSFADE_MODEL " check ") + folder.path();
    EXPECT_EQ(std::system(command.c_str()), 0) << "the crossfades differ from the model (listed above)";
}

// A crossfade longer than the selection or the clipboard's sound would have
// to drop or repeat audio: it is refused and the sound stays as it was.
TEST(Crossfade, LongerThanTheSelectionOrTheClipboardIsRefused)
{
    struct Case {
        const char* name;
        double clipSeconds;
        int64_t start, end;
        double seconds;
        bool done;
    };
    // A 0.5 s crossfade needs 4000 frames from both the selection and the clip. A selection of
    // 3000 frames or a clip of 2000 frames is too short, while exactly 4000 of either still fits.
    const Case table[] = {
        { "fits", 1.0, 8000, 16000, 0.5, true },
        { "the whole selection", 1.0, 8000, 12000, 0.5, true },
        { "the whole clipboard", 0.5, 8000, 16000, 0.5, true },
        { "selection too short", 1.0, 8000, 11000, 0.5, false },
        { "clipboard too short", 0.25, 8000, 16000, 0.5, false },
    };
    for (const Case& c : table)
        for (bool atEnd : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (atEnd ? " at the end" : " at the start"));
            TestDocuments documents;
            documentOf(documents, tones(c.clipSeconds, 1000, 1500))->copyToClipboard();
            auto document = documentOf(documents, tones(3.0, 200, 300));
            document->selectionStart = c.start;
            document->selectionEnd = c.end;
            std::vector<float> before = samplesOf(*document);
            // Curves 1 and 1 are used throughout, so only the lengths decide the outcome.
            EXPECT_EQ(document->crossfadeClipboard(c.seconds, 1, 1, atEnd), c.done);
            if (c.done) {
                auto clipFrames = static_cast<int64_t>(c.clipSeconds * rate);
                // A completed crossfade leaves a length of 24000 + clip − 4000, whatever the
                // length of the selection. For the first row that is 24000 + 8000 − 4000 = 28000.
                // The new selection spans exactly the clip's frames.
                EXPECT_EQ(document->length(), 3 * rate + clipFrames - 4000);
                EXPECT_EQ(document->selectionEnd - document->selectionStart, clipFrames);
            } else {
                // A refused crossfade must leave the samples and the selection unchanged.
                EXPECT_EQ(samplesOf(*document), before);
                EXPECT_EQ(document->selectionStart, c.start);
                EXPECT_EQ(document->selectionEnd, c.end);
            }
        }
}
