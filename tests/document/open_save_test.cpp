/*
 * Tests opening and saving sound documents against files generated by sox and decoded by sox for
 * comparison. The fixture writes a stereo 16-bit 44100 Hz sine and a mono 24-bit 22050 Hz noise
 * file into a temporary store folder, and skips every test when sox is absent. The tests cover
 * reading in place, refusing missing, unknown or many-channel files, and saving over the
 * document's own file with and without undo history. Further checks cover documents still reading
 * a replaced file, format conversion, failed writes and failed renames, and when two opens of one
 * file share a store.
 */
#include "audiofile/test_support.h"
#include "base/errors.h"
#include "document/sound_document.h"
#include "support/error_code.h"
#include "support/fake_audio_file.h"
#include "support/temporary_store_folder.h"
#include "support/required_tools.h"
#include "support/document_frames.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace {

// Our 16-bit samples are s / 32767, sox's s / 32768: compare the integers.
std::vector<long> sixteenBit(const std::vector<float>& samples, double scale)
{
    std::vector<long> values;
    for (float sample : samples)
        values.push_back(std::lrint(sample * scale));
    return values;
}

std::unique_ptr<SoundDocument> openDocument(DocumentContext& documents, const std::string& path)
{
    // `TempFileKind` matches what the journal tests use for file-backed documents.
    return std::make_unique<SoundDocument>(documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {});
}

class DocumentFiles : public ::testing::Test {
protected:
    TestDocuments documents;
    TemporaryStoreFolder folder { documents.storage() };
    std::string sine = folder.path() + "/sine.wav";
    std::string noise = folder.path() + "/noise.wav";

    void SetUp() override
    {
        SKIP_WITHOUT(requireTool("sox"));
        // Paths are single-quoted for the shell because they come from a temporary folder.
        runText("sox -n -r 44100 -c 2 -b 16 '" + sine + "' synth 1.5 sine 440 sine 660 vol 0.5");
        runText("sox -n -r 22050 -c 1 -b 24 '" + noise + "' synth 0.5 whitenoise vol 0.3");
    }
};

} // namespace

TEST_F(DocumentFiles, OpensInPlaceWithTheFilesFormat)
{
    auto document = openDocument(documents, sine);
    EXPECT_EQ(document->channels(), 2);
    EXPECT_EQ(document->rate(), 44100);
    // The sine is 1.5 s long at 44100 Hz, which gives 66150 frames, and the whole sound is
    // selected on open.
    EXPECT_EQ(document->length(), 66150);
    EXPECT_EQ(document->selectionEnd, 66150);
    EXPECT_EQ(sixteenBit(framesOf(*document), 32767), sixteenBit(soxDecode(sine), 32768));
    // Opening reads the file where it lies, so no store file is created.
    EXPECT_EQ(folder.storeFileCount(), 0u) << "read in place, nothing copied";
    EXPECT_STREQ(document->format->TypeName(), "Wave");
}

TEST_F(DocumentFiles, AMissingOrUnknownFileIsRefused)
{
    EXPECT_EQ(codeOf([&] { openDocument(documents, folder.path() + "/missing.wav"); }), Oerr::CannotOpen);
    std::string text = folder.path() + "/notes.wav";
    writeBytes(text, {'h', 'e', 'l', 'l', 'o'});
    // `quiet` prevents a prompt while the unknown type is refused.
    SoundDocument::OpenOptions quiet;
    quiet.quiet = true;
    EXPECT_EQ(codeOf([&] { SoundDocument(documents, text, TempFileKind, nullptr, quiet); }), Oerr::TypeNotSupported);
}

// Undo survives a save unless the user chose to clear it; either way the
// sound plays on from the original, which the save replaced.
TEST_F(DocumentFiles, SavingOverItsOwnFileKeepsTheSoundAndTheHistoryAsChosen)
{
    for (bool clearUndoOnSave : { false, true }) {
        SCOPED_TRACE(clearUndoOnSave ? "history cleared" : "history kept");
        documents.clearUndoOnSave = clearUndoOnSave;
        const std::string path = folder.path() + "/own.wav";
        // Each iteration starts again from a fresh copy of the sine.
        std::filesystem::copy_file(sine, path, std::filesystem::copy_options::overwrite_existing);
        auto document = openDocument(documents, path);
        std::vector<float> original = framesOf(*document);
        document->selectionStart = 0;
        document->selectionEnd = 22050;
        // This deletes the first half second, 22050 frames.
        document->deleteSelection(true);
        std::vector<float> edited = framesOf(*document);
        ASSERT_EQ(document->saveAs(path, *document->format, true), 0);
        EXPECT_EQ(document->canUndo(), !clearUndoOnSave);
        EXPECT_FALSE(document->modified);
        // After saving over its own file, the document keeps reading its earlier audio from the
        // moved original.
        EXPECT_EQ(framesOf(*document), edited) << "still plays from the moved original";
        EXPECT_EQ(sixteenBit(soxDecode(path), 32768), sixteenBit(edited, 32767));
        if (!clearUndoOnSave) {
            document->undoLast(false);
            EXPECT_EQ(framesOf(*document), original);
            EXPECT_TRUE(document->modified);
        }
        document.reset();
        // The moved original is deleted once the last document reading it is destroyed.
        EXPECT_EQ(folder.storeFileCount(), 0u) << "the moved original goes with the last sound reading it";
    }
    // The shared setting is put back so later tests start with the default.
    documents.clearUndoOnSave = false;
}

TEST_F(DocumentFiles, AnotherDocumentReadingTheReplacedFileKeepsItsAudio)
{
    auto reading = openDocument(documents, sine);
    std::vector<float> original = framesOf(*reading);
    auto other = openDocument(documents, noise);
    // Saving the noise over the sine's path replaces the file that `reading` is reading from.
    ASSERT_EQ(other->saveAs(sine, *other->format, false), 0);
    EXPECT_EQ(framesOf(*reading), original);
    std::string copy = folder.path() + "/copy.wav";
    ASSERT_EQ(reading->saveAs(copy, *reading->format, false), 0);
    EXPECT_EQ(sixteenBit(soxDecode(copy), 32768), sixteenBit(original, 32767));
    // The sine path now holds noise, while `reading` still returns the sine.
    EXPECT_EQ(soxDecode(sine), soxDecode(noise));
    reading.reset();
    other.reset();
    EXPECT_EQ(folder.storeFileCount(), 0u);
}

// WAVE formats take any rate: the sound keeps its own; channels and sample
// size follow the format.
TEST_F(DocumentFiles, SavingConvertsToTheFormatsChannelsAndSampleSize)
{
    auto document = openDocument(documents, noise);
    auto stereo = openDocument(documents, sine);
    std::string out = folder.path() + "/converted.wav";
    // The stereo 16-bit format is applied to mono 24-bit noise. The output keeps 22050 Hz and
    // takes two channels and 16 bits.
    ASSERT_EQ(document->saveAs(out, *stereo->format, false), 0);
    EXPECT_EQ(runText("soxi -r '" + out + "'"), "22050\n");
    EXPECT_EQ(runText("soxi -c '" + out + "'"), "2\n");
    EXPECT_EQ(runText("soxi -b '" + out + "'"), "16\n");
    EXPECT_EQ(document->fileName, noise) << "a saved copy leaves the document's name";
}

// A full disk in the middle of a save: the target stays as it was.
TEST_F(DocumentFiles, AFailedSaveLeavesTheOriginalUntouched)
{
    auto document = openDocument(documents, sine);
    std::vector<uint8_t> before = readBytes(sine);
    document->selectionStart = 0;
    document->selectionEnd = 100;
    document->muteSelection(true);

    // The file size limit is lowered to 64 KiB, far below the sine's 66150 × 4 bytes of samples.
    // `SIGXFSZ` is ignored, so an oversize write fails with an error instead of killing the test.
    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    int code = document->saveAs(sine, *document->format, true);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(code, Oerr::CannotWrite);
    EXPECT_EQ(readBytes(sine), before);
    EXPECT_TRUE(document->canUndo()) << "nothing was saved, nothing is forgotten";
    EXPECT_TRUE(document->modified);
    // A failed save leaves no partly written store file behind.
    EXPECT_EQ(folder.filesStartingWith("ovt").size(), 0u);
}

TEST_F(DocumentFiles, SameFileOpenedTwiceSharesItsStore)
{
    auto first = openDocument(documents, sine);
    auto second = openDocument(documents, sine);
    // Both documents' first links point to the very same region.
    EXPECT_EQ(first->links().begin()->region(), second->links().begin()->region());
    EXPECT_EQ(second->channels(), 2);
    EXPECT_EQ(second->rate(), 44100);
}

TEST_F(DocumentFiles, SavingWithOneChannelSelectedKeepsBothChannels)
{
    auto document = openDocument(documents, sine);
    // Only channel 2 is selected, yet the saved copy must match the source on both channels.
    document->channelSelection = 2;
    std::string copy = folder.path() + "/copy.wav";
    ASSERT_EQ(document->saveAs(copy, *document->format, false), 0);
    EXPECT_EQ(soxDecode(copy), soxDecode(sine));
}

// A decoder may report any channel count; the document holds one or two.
TEST_F(DocumentFiles, MoreThanTwoChannelsAreRefused)
{
    std::string surround = folder.path() + "/three.f32";
    // This is 1200 zero bytes, that is, 100 frames of three 4-byte samples.
    writeBytes(surround, std::vector<uint8_t>(3 * 4 * 100));
    static const Oap::TypeEntry type{"Raw floats", Oap::CanRead, "f32"};
    // A one-entry module table whose factory makes a file reporting three channels, so refusal
    // comes from the document's own channel check.
    static const Oap::Interface table{1.0f, 1, &type, [](const char*) -> Oap::AudioFile* { return new RawFloatFile(3); },
                                      nullptr};
    std::vector<AudioModule> modules{{"Fake", &table, true}};
    SoundDocument::OpenOptions options;
    options.modules = &modules;
    options.quiet = true;
    EXPECT_EQ(
        codeOf([&] { SoundDocument(documents, surround, TempFileKind, nullptr, options); }), Oerr::FormatNotSupported);
}

// When the finished file cannot take the target's name, the save fails and
// says where the audio went; nothing of the document is forgotten.
TEST_F(DocumentFiles, AReplaceThatFailsIsReportedAndKeepsTheEdits)
{
    // This asker records each message and returns the default answer, so the save goes on without
    // a user.
    struct RecordingAsker : Oap::Asker {
        std::vector<std::string> told;
        int Ask(const char* message, int, int defaultAnswer) override
        {
            told.emplace_back(message);
            return defaultAnswer;
        }
    } asker;
    auto document = openDocument(documents, sine);
    document->asker = &asker;
    document->selectionEnd = 100;
    document->muteSelection(true);
    std::string occupied = folder.path() + "/occupied.wav";
    // A non-empty directory stands at the target path, so the finished file cannot be renamed onto
    // it.
    std::filesystem::create_directory(occupied);
    std::filesystem::create_directory(occupied + "/inside");
    EXPECT_EQ(document->saveAs(occupied, *document->format, true), Oerr::Cancelled);
    EXPECT_TRUE(document->canUndo());
    EXPECT_TRUE(document->modified);
    EXPECT_EQ(document->fileName, sine);
    ASSERT_FALSE(asker.told.empty());
    // `rfind` with position 0 only matches at the start, so this checks that the message begins
    // with the quoted text.
    EXPECT_EQ(asker.told.back().rfind("Cannot replace the original file.", 0), 0u) << asker.told.back();
    std::vector<std::string> saved = folder.filesStartingWith("ovt");
    ASSERT_EQ(saved.size(), 1u) << "the audio stays in the file named in the message";
    // The message names the one store file left in the folder, which holds the saved audio.
    EXPECT_NE(asker.told.back().find(saved[0]), std::string::npos);
}

// A file opened twice shares one store among the documents of one engine,
// the batch's contexts included, and never with another engine's.
TEST_F(DocumentFiles, OneFileSharesAStoreWithinAnEngineOnly)
{
    auto first = openDocument(documents, sine);
    // `worker` shares the engine of `documents`, while `elsewhere` has an engine of its own.
    DocumentContext worker = DocumentContext::sharing(documents);
    TestDocuments elsewhere;
    const struct {
        const char* name;
        DocumentContext& context;
        bool shared;
    } rows[] = {
        { "the same context", documents, true },
        { "a context sharing the engine", worker, true },
        { "another engine", elsewhere, false },
    };
    for (const auto& row : rows) {
        auto again = openDocument(row.context, sine);
        // Opening again shares the first document's region only through `documents` or `worker`.
        EXPECT_EQ(again->links().begin()->region() == first->links().begin()->region(), row.shared) << row.name;
    }
}
