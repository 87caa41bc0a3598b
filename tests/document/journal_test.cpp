/*
 * Checks that an edited sound document survives a crash through its journal: the document is
 * described as a record, encoded to bytes, decoded and rebuilt, and the result must match in
 * frames, cues, selection, name and format. The `Journals` fixture plays both sides. `stores` is
 * the dead program's workspace that records point into, and `own` receives the store files a
 * rebuild takes over. `takenOver` is shared by every rebuild in one test, so a store named by two
 * records is taken only once. Other tests cover refusal of truncated or inconsistent records, of
 * missing, memory-only or changed sources, the background journal writer, and how abandoned
 * workspaces are found.
 */
#include "audiofile/save_format.h"
#include "document/journal_record.h"
#include "document/journal_recovery.h"
#include "document/journal_writer.h"
#include "document/sound_document.h"
#include "storage/workspace.h"
#include "support/temporary_store_folder.h"
#include "support/document_frames.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A sound whose every sample tells where it came from.
std::unique_ptr<SoundDocument> rampDocument(DocumentContext& documents, int channels, int64_t frames, int kind)
{
    // The document is cleared and then refilled from a fresh store, so its whole content is
    // exactly the ramp written below.
    auto document = std::make_unique<SoundDocument>(
        documents, 0.0, 44100, channels, kind, formatFor("Wave", channels, 44100, nullptr));
    RegionRef store = document->createStorage(frames);
    // Samples are interleaved, so the buffer holds frames × channels floats while the store write
    // below counts frames.
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 100003) / 100003.0f * (i % 2 ? -1.0f : 1.0f);
    store->write(samples.data(), 0, static_cast<int32_t>(frames));
    document->clear();
    document->insertRegion(store.get(), 0);
    // The whole sound starts selected.
    document->selectionStart = 0;
    document->selectionEnd = document->length();
    return document;
}

// The default of -1 is what these tests pass when no single channel is chosen; 1 and 2 pick one
// channel of a stereo sound.
void select(SoundDocument& document, int64_t start, int64_t end, int channels = -1)
{
    document.selectionStart = start;
    document.selectionEnd = end;
    document.channelSelection = channels;
}

void addCue(SoundDocument& document, double position, const char* name)
{
    Oap::CuePoint cue{position, name, "a description"};
    document.cues.Add(&cue);
}

// `document` is null when the rebuild was refused, and `error` then says why.
struct Rebuilt {
    std::unique_ptr<SoundDocument> document;
    std::string error;
};

class Journals : public ::testing::Test {
protected:
    TestDocuments documents;
    TemporaryStoreFolder stores { documents.storage() }; // the dead program's workspace
    TemporaryFolder own; // ours
    // Keyed by a string and kept for the whole test, so two rebuilt documents sharing a store
    // reuse one taken-over region rather than moving the file twice.
    std::map<std::string, RegionRef> takenOver;

    // `kept` only has to live through `describeDocument`. On a failed decode an empty record is
    // returned, so the rebuild that follows fails visibly instead of working from a half-filled
    // record.
    JournalRecord roundTrip(SoundDocument& document)
    {
        std::vector<RegionRef> kept;
        std::vector<uint8_t> bytes = encodeJournal(describeDocument(document, stores.path(), kept));
        JournalRecord record;
        std::string error;
        EXPECT_TRUE(decodeJournal(bytes.data(), bytes.size(), record, error)) << error;
        return error.empty() ? record : JournalRecord();
    }

    Rebuilt rebuild(const JournalRecord& record)
    {
        Rebuilt result;
        result.document = rebuildDocument(documents, record, stores.path(), own.path(), takenOver, result.error);
        return result;
    }
};

// Each case edits a fresh 20000-frame ramp with the given channel count, using the context for the
// clipboard and for making a second document.
struct EditCase {
    const char* name;
    int channels;
    std::function<void(SoundDocument&, DocumentContext&)> edit;
};

const EditCase editCases[] = {
    {"untouched", 2, [](SoundDocument&, DocumentContext&) {}},
    {"cut", 2,
        [](SoundDocument& d, DocumentContext&) {
            select(d, 1000, 5000);
            d.cutToClipboard(true);
        }},
    {"cut and pasted twice", 2,
        [](SoundDocument& d, DocumentContext& c) {
            select(d, 1000, 5000);
            d.cutToClipboard(true);
            d.pasteAt(7000, c.clipboard(), true);
            d.pasteAt(10, c.clipboard(), true);
        }},
    {"right channel deleted", 2,
        [](SoundDocument& d, DocumentContext&) {
            // Only channel 2 loses frames 2000–9000, so the two channels end up with different
            // link layouts.
            select(d, 2000, 9000, 2);
            d.deleteSelection(true);
        }},
    {"left channel pasted into", 2,
        [](SoundDocument& d, DocumentContext& c) {
            select(d, 100, 900, 1);
            d.copyToClipboard();
            // An empty selection at 3000 on channel 2 places the copied left-channel audio into
            // the right channel only.
            select(d, 3000, 3000, 2);
            d.pasteAt(3000, c.clipboard(), true);
        }},
    {"mono pasted into stereo", 2,
        [](SoundDocument& d, DocumentContext& c) { d.pasteAt(700, *rampDocument(c, 1, 3000, TempFileKind), true); }},
    {"stereo pasted into mono", 1,
        [](SoundDocument& d, DocumentContext& c) { d.pasteAt(700, *rampDocument(c, 2, 3000, TempFileKind), true); }},
    {"silence and mute", 1,
        [](SoundDocument& d, DocumentContext&) {
            // An empty selection makes this an insertion of 777 silent frames at frame 500 rather
            // than a replacement.
            select(d, 500, 500);
            d.insertSilence(777, true);
            select(d, 4000, 4100);
            d.muteSelection(true);
        }},
    {"cues", 2,
        [](SoundDocument& d, DocumentContext&) {
            addCue(d, 0.05, "first");
            // A non-ASCII name checks that cue text survives the encoding byte for byte.
            addCue(d, 0.2, "второй");
        }},
};

TEST_F(Journals, EditedDocumentsComeBackWithTheirFramesCuesAndSelection)
{
    for (const EditCase& test : editCases) {
        SCOPED_TRACE(test.name);
        auto document = rampDocument(documents, test.channels, 20000, TempFileKind);
        test.edit(*document, documents);
        // The selection is set to a known value after the edit so it can be compared after the
        // rebuild; stereo documents also select channel 2.
        select(*document, 123, 4567, document->channels() == 2 ? 2 : -1);
        document->fileName = "/music/take 1.wav";
        Rebuilt rebuilt = rebuild(roundTrip(*document));
        ASSERT_TRUE(rebuilt.document) << rebuilt.error;
        SoundDocument& back = *rebuilt.document;
        EXPECT_EQ(back.channels(), document->channels());
        EXPECT_EQ(back.rate(), 44100);
        EXPECT_EQ(framesOf(back), framesOf(*document));
        EXPECT_EQ(back.selectionStart, 123);
        EXPECT_EQ(back.selectionEnd, 4567);
        EXPECT_EQ(back.channelSelection, document->channelSelection);
        EXPECT_EQ(back.fileName, "/music/take 1.wav");
        // A rebuilt document always counts as modified, because its audio is not in any saved
        // file.
        EXPECT_TRUE(back.modified);
        EXPECT_STREQ(back.format->TypeName(), "Wave");
        ASSERT_EQ(back.cues.count, document->cues.count);
        for (int i = 0; i < back.cues.count; ++i) {
            EXPECT_EQ(back.cues.Get(i)->position, document->cues.Get(i)->position);
            EXPECT_STREQ(back.cues.Get(i)->name, document->cues.Get(i)->name);
            EXPECT_STREQ(back.cues.Get(i)->text, document->cues.Get(i)->text);
        }
    }
}

TEST_F(Journals, TakenOverStoresMoveIntoTheNewWorkspaceAndDieWithTheirDocuments)
{
    auto document = rampDocument(documents, 2, 5000, TempFileKind);
    auto other = rampDocument(documents, 2, 3000, TempFileKind);
    select(*document, 0, 1000);
    document->copyToClipboard();
    // Pasting the first document's frames puts a region of its store into the second document, so
    // the two records name one shared store.
    other->pasteAt(0, documents.clipboard(), true); // the two share a store
    JournalRecord first = roundTrip(*document);
    JournalRecord second = roundTrip(*other);
    std::vector<float> expected = framesOf(*other);
    // The dead program's files are all that is left of the documents.
    for (const std::string& name : stores.filesStartingWith("ovt"))
        std::filesystem::create_hard_link(name, name + ".kept");
    documents.clipboard().clear();
    document.reset();
    other.reset();
    // Dropping the five characters of ".kept" gives each surviving link back its original name, as
    // if the program had died without cleaning up.
    for (const std::string& name : stores.filesStartingWith("ovt"))
        std::filesystem::rename(name, name.substr(0, name.size() - 5));
    {
        Rebuilt a = rebuild(first);
        Rebuilt b = rebuild(second);
        ASSERT_TRUE(a.document && b.document) << a.error << b.error;
        EXPECT_EQ(framesOf(*b.document), expected);
        // Rebuilding moves every store out of the dead workspace into `own`, one file per distinct
        // store: two here, since the shared store is taken only once.
        EXPECT_EQ(stores.storeFileCount(), 0u);
        EXPECT_EQ(own.filesStartingWith("ovt").size(), 2u);
        // Clearing the map and letting `a` and `b` go out of scope releases the last references,
        // and the moved files must be deleted with them.
        takenOver.clear();
    }
    EXPECT_EQ(own.filesStartingWith("ovt").size(), 0u);
}

TEST_F(Journals, ARecordCutShortAtAnyByteIsRefused)
{
    auto document = rampDocument(documents, 2, 20000, TempFileKind);
    select(*document, 1000, 2000);
    document->cutToClipboard(true);
    addCue(*document, 0.1, "cue");
    std::vector<RegionRef> kept;
    std::vector<uint8_t> bytes = encodeJournal(describeDocument(*document, stores.path(), kept));
    // Every proper prefix, from zero bytes up to one byte short of the whole record, must fail
    // with an error message; only the full length may decode.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        JournalRecord record;
        std::string error;
        EXPECT_FALSE(decodeJournal(cut.data(), cut.size(), record, error)) << size;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(Journals, DamagedTablesAreRefusedBeforeAnythingIsBuilt)
{
    struct Damage {
        const char* name;
        std::function<void(JournalRecord&)> apply;
    };
    // Each damage edits a valid record before encoding, so the encoding is well formed and only
    // the decoder's consistency checks can reject it. Setting `source` to `nodes.size()` makes the
    // last node refer to its own index or later, and 99 or 12345 are indices beyond the tables.
    const Damage damages[] = {
        {"a view of a later region", [](JournalRecord& r) { r.nodes.back().source = static_cast<uint32_t>(r.nodes.size()); }},
        {"a region past its source", [](JournalRecord& r) { r.nodes.back().offset = int64_t{1} << 62; }},
        {"a store that is not listed", [](JournalRecord& r) { r.nodes.front().source = 99; }},
        {"a link to a missing region", [](JournalRecord& r) { r.links.push_back(12345); }},
        {"a channel of a mono store", [](JournalRecord& r) { r.stores.front().channels = 1; }},
        {"three channels", [](JournalRecord& r) { r.channels = 3; }},
        {"links longer than any sound, together",
            [](JournalRecord& r) {
                // Four links all name this appended node, so its 2^51 taken four times comes to
                // 2^53. The check has to be on the total, since each link alone could pass.
                r.nodes.push_back({RegionShape::Silence, 0, 0, 0, 0, int64_t{1} << 51, 0, 2});
                r.links.assign(4, static_cast<uint32_t>(r.nodes.size() - 1));
            }},
    };
    auto document = rampDocument(documents, 2, 20000, TempFileKind);
    select(*document, 1000, 2000);
    document->cutToClipboard(true);
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::vector<RegionRef> kept;
        JournalRecord record = describeDocument(*document, stores.path(), kept);
        damage.apply(record);
        std::vector<uint8_t> bytes = encodeJournal(record);
        JournalRecord back;
        std::string error;
        EXPECT_FALSE(decodeJournal(bytes.data(), bytes.size(), back, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(Journals, AMissingStoreOrMemoryOnlyFramesAreReportedNotBuilt)
{
    auto onFile = rampDocument(documents, 2, 3000, TempFileKind);
    JournalRecord record = roundTrip(*onFile);
    // Renaming with a ".gone" suffix leaves the record naming store files that no longer exist.
    for (const std::string& name : stores.filesStartingWith("ovt"))
        std::filesystem::rename(name, name + ".gone");
    Rebuilt missing = rebuild(record);
    EXPECT_FALSE(missing.document);
    EXPECT_NE(missing.error.find("missing"), std::string::npos) << missing.error;

    // `MemoryKind` frames have no file behind them, so the record cannot point at anything, and
    // the rebuild must say so instead of building.
    auto inMemory = rampDocument(documents, 2, 3000, MemoryKind);
    Rebuilt memory = rebuild(roundTrip(*inMemory));
    EXPECT_FALSE(memory.document);
    EXPECT_NE(memory.error.find("memory"), std::string::npos) << memory.error;
}

TEST_F(Journals, AFileReadInPlaceMustBeUnchanged)
{
    std::string path = own.path() + "/source.wav";
    {
        // The block ends before the file is reopened, so the document that wrote it is gone by
        // then.
        auto made = rampDocument(documents, 2, 4000, TempFileKind);
        Referencer<Oap::Format> format = formatFor("Wave", 2, 44100, nullptr);
        ASSERT_EQ(made->saveAs(path, *format, false), 0);
    }
    JournalRecord record;
    std::vector<float> expected;
    {
        SoundDocument opened(documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions{});
        select(opened, 100, 200);
        opened.deleteSelection(true);
        expected = framesOf(opened);
        record = roundTrip(opened);
    }
    ASSERT_EQ(record.stores.size(), 1u);
    EXPECT_EQ(record.stores[0].kind, JournalRecord::Store::SourceFile);
    Rebuilt same = rebuild(record);
    ASSERT_TRUE(same.document) << same.error;
    EXPECT_EQ(framesOf(*same.document), expected);
    same.document.reset();

    // Removing four bytes changes the file's size, and the rebuild must detect that the source no
    // longer matches the record.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 4);
    Rebuilt changed = rebuild(record);
    EXPECT_FALSE(changed.document);
    EXPECT_NE(changed.error.find("has changed"), std::string::npos) << changed.error;
}

TEST_F(Journals, TheWriterKeepsOneRecordPerModifiedDocument)
{
    auto document = rampDocument(documents, 2, 8000, TempFileKind);
    JournalWriter writer(stores.path());
    // The writer works in the background, so each `update` is followed by `waitUntilWritten`
    // before the folder is read.
    auto journals = [&] { return readJournals(stores.path()); };

    writer.update(*document);
    writer.waitUntilWritten();
    EXPECT_TRUE(journals().empty()) << "nothing to recover in an unmodified document";

    select(*document, 100, 2100);
    document->cutToClipboard(true);
    select(*document, 10, 20);
    document->cutToClipboard(true);
    writer.update(*document);
    writer.waitUntilWritten();
    std::vector<JournalEntry> written = journals();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].error, "");
    // The two cuts have split the single region, and the record must carry exactly the document's
    // current links.
    EXPECT_EQ(written[0].record.links.size(), document->links().size());

    // Undoing the second cut leaves only the first. Cutting 100–2100 out of one region leaves two
    // links, one on each side.
    document->undoLast(false);
    writer.update(*document);
    writer.waitUntilWritten();
    written = journals();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].record.links.size(), 2u) << "the record follows the undo";
    // No `.new` file may remain once the journal has been replaced.
    EXPECT_TRUE(stores.filesStartingWith("document-1.journal.new").empty());

    // An unmodified document has nothing to recover, so its journal is removed.
    document->modified = false; // saved
    writer.update(*document);
    writer.waitUntilWritten();
    EXPECT_TRUE(journals().empty());

    document->cutToClipboard(true);
    writer.update(*document);
    // A document forgotten right after an update must not leave behind the journal that update
    // scheduled.
    writer.forget(*document);
    writer.waitUntilWritten();
    EXPECT_TRUE(journals().empty()) << "a closed document leaves no journal";
}

TEST_F(Journals, AnUnreadableJournalIsReportedAndTheOthersRead)
{
    auto document = rampDocument(documents, 1, 1000, TempFileKind);
    select(*document, 10, 20);
    document->deleteSelection(true);
    {
        // No wait is called; the journal read below exists only if destroying the writer finishes
        // its pending write.
        JournalWriter writer(stores.path());
        writer.update(*document);
    }
    std::filesystem::copy_file(stores.path() + "/document-1.journal", stores.path() + "/document-2.journal");
    // A 30-byte copy is a journal cut short, and it sits next to the intact one.
    std::filesystem::resize_file(stores.path() + "/document-2.journal", 30);
    std::vector<JournalEntry> entries = readJournals(stores.path());
    // Both files are reported in name order: the intact one with no error and the short one with
    // an error.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].error, "");
    EXPECT_NE(entries[1].error, "");
}

// The same layout written field by field by a writer of its own, apart
// from ours: a change of layout on either side shows here.
// Undo survives a save: the steps go on reading the replaced file, which
// the save gives a second name in the workspace, so that a journal written
// after the save (the program killed then) still finds the old audio.
TEST_F(Journals, UndoAfterASaveGivesBackTheFileAsItWas)
{
    // The save's renamed original goes into `stores`, which is the folder the journal's records
    // point into and the one checked for leftovers below.
    documents.storage().setWorkspaceFolder(stores.path());
    struct Case {
        const char* name;
        const char* savedAs; // null: over the source
        const char* type;
        bool clearOnSave;
    } cases[] = {
        { "saved over the source", nullptr, "Wave", false },
        { "saved as another type", "other.aif", "Apple", false },
        { "saved with the history cleared", nullptr, "Wave", true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        documents.clearUndoOnSave = test.clearOnSave;
        const std::string source = own.path() + "/source.wav";
        {
            auto made = rampDocument(documents, 2, 20000, TempFileKind);
            ASSERT_EQ(made->saveAs(source, *formatFor("Wave", 2, 44100, nullptr), false), 0);
        }
        auto opened = std::make_unique<SoundDocument>(
            documents, source, TempFileKind, nullptr, SoundDocument::OpenOptions {});
        const std::vector<float> original = framesOf(*opened);
        select(*opened, 1000, 3000);
        opened->cutToClipboard(true);
        select(*opened, 5000, 6000);
        opened->muteSelection(true);
        const std::vector<float> edited = framesOf(*opened);

        const std::string target = test.savedAs ? own.path() + "/" + test.savedAs : source;
        // With `true`, the save rewrites the document's own file, while the earlier audio stays
        // readable for undo.
        ASSERT_EQ(opened->saveAs(target, *formatFor(test.type, 2, 44100, nullptr), true), 0);
        EXPECT_FALSE(opened->modified);
        // With the history cleared there is nothing to undo. `continue` skips the rest of the
        // iteration, and the next case saves over `source` again.
        if (test.clearOnSave) {
            EXPECT_FALSE(opened->canUndo());
            continue;
        }
        // The two undos reverse the mute and then the cut.
        opened->undoLast(false);
        opened->undoLast(false);
        EXPECT_TRUE(opened->modified) << "the sound now differs from its file";
        EXPECT_EQ(framesOf(*opened), original);

        // Killed now: the journal brings the undone state back.
        Rebuilt recovered = rebuild(roundTrip(*opened));
        ASSERT_TRUE(recovered.document) << recovered.error;
        EXPECT_EQ(framesOf(*recovered.document), original);
        recovered.document.reset();

        opened->redoLast();
        opened->redoLast();
        EXPECT_EQ(framesOf(*opened), edited);
        opened.reset();
        documents.clipboard().clear(); // it holds the cut, read from the replaced file
        // Once the document and clipboard are gone, no store file with "-replaced" in its name may
        // remain.
        for (const std::string& name : stores.filesStartingWith("ovt"))
            EXPECT_EQ(name.find("-replaced"), std::string::npos) << name << " outlived its store";
        std::filesystem::remove(source);
        if (test.savedAs)
            std::filesystem::remove(target);
    }
    documents.clearUndoOnSave = false;
}

TEST(JournalLayout, RecordsWrittenApartFromOurWriterAreReadAndBuilt)
{
    TemporaryFolder seeds;
    // An external Python script writes seed records into `seeds`; a nonzero exit status fails the
    // test before any file is read.
    std::string command = std::string(OSTREVAN_SYSTEM_PYTHON) + " " JOURNAL_SEED_WRITER " " + seeds.path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct Seed {
        const char* name;
        int64_t frames; // when it builds
        size_t cues;
    };
    // The expected length of "views" is the sum of its parts, 3150 frames.
    const Seed table[] = {{"silence", 1000, 0}, {"views", 2000 + 400 + 300 + 50 + 400, 2}, {"mono", 1600, 0}};
    TestDocuments documents;
    for (const Seed& seed : table) {
        SCOPED_TRACE(seed.name);
        std::ifstream in(seeds.path() + "/" + seed.name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        JournalRecord record;
        std::string error;
        ASSERT_TRUE(decodeJournal(bytes.data(), bytes.size(), record, error)) << error;
        std::map<std::string, RegionRef> takenOver;
        // An empty destination folder is passed, and a fresh `takenOver` map is used for each seed
        // so the seeds share nothing.
        auto document = rebuildDocument(documents, record, seeds.path(), "", takenOver, error);
        ASSERT_TRUE(document) << error;
        EXPECT_EQ(document->length(), seed.frames);
        EXPECT_EQ(static_cast<size_t>(document->cues.count), seed.cues);
        EXPECT_EQ(document->fileName, "/music/take.wav");
    }
}

TEST(Workspaces, ALiveWorkspaceIsNeverTakenAndADeadOneIs)
{
    TemporaryFolder root;
    auto mine = Workspace::create(root.path());
    ASSERT_TRUE(mine);
    struct stat status;
    ASSERT_EQ(::stat(mine->folder().c_str(), &status), 0);
    // Only the owner may enter the workspace: permission bits 0700.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The live workspace of this process is never reported as abandoned.
    EXPECT_TRUE(findAbandonedWorkspaces(root.path()).empty());

    // A program that dies without cleaning up.
    pid_t child = ::fork();
    // The child creates a workspace and leaves through `_exit`, which skips destructors, so the
    // folder stays behind like that of a crashed program. Its exit code reports whether creation
    // succeeded.
    if (child == 0) {
        auto theirs = Workspace::create(root.path());
        ::_exit(theirs ? 0 : 1);
    }
    int result = 0;
    ASSERT_EQ(::waitpid(child, &result, 0), child);
    ASSERT_EQ(WEXITSTATUS(result), 0);
    std::vector<AbandonedWorkspace> dead = findAbandonedWorkspaces(root.path());
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_NE(dead[0].folder(), mine->folder());
    // `dead` still holds the found workspace, so a second search must not report it again.
    EXPECT_TRUE(findAbandonedWorkspaces(root.path()).empty()) << "held while one start looks at it";
    dead[0].remove();
    EXPECT_FALSE(std::filesystem::exists(dead[0].folder()));

    std::string folder = mine->folder();
    // Destroying the live workspace removes its folder.
    mine.reset();
    EXPECT_FALSE(std::filesystem::exists(folder)) << "a clean exit leaves nothing";
}

} // namespace
