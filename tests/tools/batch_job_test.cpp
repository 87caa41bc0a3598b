/*
 * Tests the batch job: how an output name follows from the source path and the folder and
 * conversion settings, how entries and patterns expand into a list of files, how replaced
 * information numbers tracks, where new samples are kept while a file is saved, which outcome each
 * file ends in, and how a run splits into shares. Most tests write real wave files into a
 * temporary folder and run a BatchJob over a TestDocuments context. The expansion and share tests
 * call the static helpers and need no documents.
 */
#include "audiofile/cue_list.h"
#include "audiofile/save_format.h"
#include "document/sound_document.h"
#include "support/temporary_folder.h"
#include "tools/batch_job.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

TEST(BatchJob, OutputNamesDeriveFromTheSourceFileName)
{
    TestDocuments documents;
    // Each row is one request and the name it must give for one source; the rows with commonFolder
    // false keep the source's own folder.
    struct Case {
        const char* name;
        bool commonFolder;
        const char* folder;
        bool convertAll;
        const char* extension;
        const char* source;
        const char* output;
    } cases[] = {
        {"beside the source", false, "", false, "", "/a/b/song.wav", "/a/b/song.wav"},
        {"into a folder", true, "/out", false, "", "/a/b/song.wav", "/out/song.wav"},
        {"into a folder with its separator", true, "/out/", false, "", "/a/song.wav", "/out/song.wav"},
        {"converted", false, "", true, "aif", "/a/song.wav", "/a/song.aif"},
        {"converted, the last extension only", true, "/out", true, "aif", "/a/song.live.mp3", "/out/song.live.aif"},
        {"converted without an extension", false, "", true, "aif", "/a.b/song", "/a.b/song.aif"},
    };
    // Worked rows: a folder given with a trailing separator still gives one slash, so /out/ and
    // song.wav make /out/song.wav; conversion replaces only the last extension, so song.live.mp3
    // becomes song.live.aif; and a dot in a folder name such as /a.b is not taken for an
    // extension, so the bare song just gains .aif.
    for (const Case& c : cases) {
        BatchRequest request;
        request.settings.commonFolder = c.commonFolder;
        request.settings.folder = c.folder;
        request.settings.convertAll = c.convertAll;
        request.extension = c.extension;
        EXPECT_EQ(BatchJob(documents, request).outputName(c.source), c.output) << c.name;
    }
}

TEST(BatchJob, EntriesExpandToFilesOnceInEntryOrder)
{
    TemporaryFolder folder;
    const std::string base = folder.path() + "/";
    for (const char* name : {"b.wav", "a.wav", "c.mp3"})
        std::ofstream(base + name) << "x";
    // A folder whose name matches *.wav; the expected list leaves it out, so a pattern yields only
    // files.
    std::filesystem::create_directory(base + "sub.wav");
    // Traced against the expectation: c.mp3 comes first from its own entry, *.wav adds a.wav then
    // b.wav, the later a.wav entry adds nothing because a.wav is already listed, and gone.wav and
    // *.ogg, which match nothing on disk, add nothing.
    std::vector<std::string> files
        = BatchJob::expand({base + "c.mp3", base + "*.wav", base + "a.wav", base + "gone.wav", base + "*.ogg"});
    EXPECT_EQ(files, (std::vector<std::string>{base + "c.mp3", base + "a.wav", base + "b.wav"}));
}

// With replaced information, a track number of "##" numbers the outputs in
// the order of the expanded list; other items are written as given.
TEST(BatchJob, ReplacedInformationNumbersTracksInRunOrder)
{
    TemporaryFolder folder;
    TestDocuments documents;
    // Each source sets item 6 to its own name, so the outputs can show whether that item survives
    // the replacement.
    for (const char* name : { "b.wav", "a.wav", "c.wav" }) {
        SoundDocument sound(documents, 0.1, 8000, 1, TempFileKind, formatFor("Wave", 1, 8000, nullptr));
        sound.info.Set(6, name);
        ASSERT_EQ(sound.saveAs(folder.path() + "/" + name, *sound.format, false), 0);
    }
    std::filesystem::create_directory(folder.path() + "/out");
    // The table sets only items 0 and 9; item 6 is left unset, and the last check expects the
    // sources' item 6 to be gone from every output.
    InfoTable info;
    info.Set(0, "Альбом");
    // Two hash marks give two-digit numbers counting from 01, as the cases below expect.
    info.Set(9, "##");
    BatchRequest request;
    request.settings.commonFolder = true;
    request.settings.folder = folder.path() + "/out";
    request.settings.replaceInfo = true;
    request.info = &info;
    // c.wav is named before the pattern, so the run order is c, then a and b from the pattern,
    // with c not taken twice.
    request.entries = { folder.path() + "/c.wav", folder.path() + "/*.wav" };
    BatchJob job(documents, request);
    BatchSummary summary = job.run();
    EXPECT_EQ(summary.successes, 3);
    struct Case {
        const char* name;
        const char* track;
    } cases[] = { { "c.wav", "01" }, { "a.wav", "02" }, { "b.wav", "03" } }; // c's own entry first, then the pattern
    for (const Case& c : cases) {
        // Each output is opened again from its saved file, so the checks see what was written.
        SoundDocument output(documents, folder.path() + "/out/" + c.name, TempFileKind, nullptr, {});
        ASSERT_TRUE(output.info.Get(9)) << c.name;
        EXPECT_STREQ(output.info.Get(9), c.track) << c.name;
        ASSERT_TRUE(output.info.Get(0)) << c.name;
        EXPECT_STREQ(output.info.Get(0), "Альбом") << c.name;
        EXPECT_EQ(output.info.Get(6), nullptr) << c.name << ": the source's own title is replaced";
    }
}

// Each file's new samples are kept where the editor's storage option says:
// in memory, or in temporary files beside the documents' others.
TEST(BatchJob, NewSamplesFollowTheStorageOption)
{
    // One run with each storage kind; each run builds its own folders and context, so files left
    // by one run are never counted in the other.
    struct Case {
        const char* name;
        int storageKind;
        bool temporaryFiles;
    } cases[] = { { "in memory", MemoryKind, false }, { "in temporary files", TempFileKind, true } };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        TemporaryFolder temporary;
        TestDocuments documents;
        // New stores' temporary files go to this folder, which is the one the saving check looks
        // into.
        documents.storage().setTemporaryFolder(temporary.path());
        {
            // The source document is kept in memory and lives only inside this block, so any file
            // in the temporary folder during the run comes from the job's new samples.
            SoundDocument sound(documents, 0.1, 8000, 1, MemoryKind, formatFor("Wave", 1, 8000, nullptr));
            ASSERT_EQ(sound.saveAs(folder.path() + "/a.wav", *sound.format, false), 0) << c.name;
        }
        // A single expression step writing 0.5 over both channels, so the file gets new samples
        // before it is saved.
        BatchStep evaluation;
        evaluation.kind = BatchStep::Expression;
        evaluation.caption = evaluationCaption;
        evaluation.formula = BatchStep::Formula { "0.5", {}, false, BatchStep::Channels::Both };
        BatchRequest request;
        request.steps = { evaluation };
        request.entries = { folder.path() + "/a.wav" };
        std::filesystem::create_directory(folder.path() + "/out");
        request.settings.commonFolder = true;
        request.settings.folder = folder.path() + "/out";
        request.storageKind = c.storageKind;
        BatchJob job(documents, request);
        std::optional<bool> filesWhileSaving;
        // The step callback receives each step's text; by Saving the new samples exist, so a
        // non-empty folder at that moment shows they went to temporary files.
        job.setStep([&](const std::string& text) {
            if (text == "Saving")
                filesWhileSaving = !std::filesystem::is_empty(temporary.path());
        });
        EXPECT_EQ(job.run().successes, 1) << c.name;
        // has_value fails when no Saving step was reported at all, which would otherwise leave the
        // storage check unchecked.
        ASSERT_TRUE(filesWhileSaving.has_value()) << c.name;
        EXPECT_EQ(*filesWhileSaving, c.temporaryFiles) << c.name;
    }
}

// Each file ends in one outcome: done when written, skipped with
// skipDone when its output exists, failed with its first error line
// otherwise; the existing output is left as it was.
TEST(BatchJob, EachFileEndsInOneOutcome)
{
    // Rows: with an existing output, skipDone skips it even when overwrite is set as well; without
    // skipDone the file fails unless overwrite is set. Only a new or overwritten output loses the
    // earlier bytes.
    struct Case {
        const char* name;
        bool outputExists;
        bool skipDone;
        bool overwrite;
        BatchFileStatus status;
        const char* messagePart;
        bool outputKept;
    } cases[] = {
        { "new output", false, false, false, BatchFileStatus::Done, "Готово.", false },
        { "new output, skipping done ones", false, true, false, BatchFileStatus::Done, "Готово.", false },
        { "existing output skipped", true, true, false, BatchFileStatus::Skipped, "exists", true },
        { "existing output skipped before overwriting", true, true, true, BatchFileStatus::Skipped, "exists", true },
        { "existing output refused", true, false, false, BatchFileStatus::Failed, "уже существует", true },
        { "existing output overwritten", true, false, true, BatchFileStatus::Done, "Готово.", false },
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        TestDocuments documents;
        {
            SoundDocument sound(documents, 0.1, 8000, 1, MemoryKind, formatFor("Wave", 1, 8000, nullptr));
            ASSERT_EQ(sound.saveAs(folder.path() + "/a.wav", *sound.format, false), 0) << c.name;
        }
        std::filesystem::create_directory(folder.path() + "/out");
        const std::string output = folder.path() + "/out/a.wav";
        // Seven known bytes at the output path; reading them back after the run tells whether the
        // file was left as it was.
        if (c.outputExists)
            std::ofstream(output) << "earlier";
        BatchStep evaluation;
        evaluation.kind = BatchStep::Expression;
        evaluation.caption = evaluationCaption;
        evaluation.formula = BatchStep::Formula { "0.5", {}, false, BatchStep::Channels::Both };
        BatchRequest request;
        request.steps = { evaluation };
        // missing.wav names no file, so expansion drops it and only a.wav reaches an outcome.
        request.entries = { folder.path() + "/a.wav", folder.path() + "/missing.wav" };
        request.settings.commonFolder = true;
        request.settings.folder = folder.path() + "/out";
        request.settings.overwrite = c.overwrite;
        request.skipDone = c.skipDone;
        BatchJob job(documents, request);
        std::vector<BatchFileOutcome> outcomes;
        job.setFinished([&](const BatchFileOutcome& outcome) { outcomes.push_back(outcome); });
        BatchSummary summary = job.run();
        ASSERT_EQ(outcomes.size(), 1u) << c.name << ": a missing entry is no file";
        EXPECT_EQ(outcomes[0].input, folder.path() + "/a.wav") << c.name;
        EXPECT_EQ(outcomes[0].output, output) << c.name;
        EXPECT_EQ(outcomes[0].status, c.status) << c.name;
        EXPECT_NE(outcomes[0].message.find(c.messagePart), std::string::npos) << c.name << ": " << outcomes[0].message;
        EXPECT_GE(outcomes[0].seconds, 0) << c.name;
        // A skipped file counts as a success: only a failed outcome leaves the count at 0.
        EXPECT_EQ(summary.successes, c.status == BatchFileStatus::Failed ? 0 : 1) << c.name;
        std::ifstream written(output);
        // If the output cannot be opened, start stays seven zero characters and the comparison is
        // false, as it is for a rewritten wave file.
        std::string start(7, '\0');
        written.read(start.data(), 7);
        EXPECT_EQ(start == "earlier", c.outputKept) << c.name;
    }
}

// Shares of a run take their files from the expanded list: between them,
// every file once.
TEST(BatchJob, SharesOfARunTakeEveryFileOnce)
{
    // Fifty distinct names, split three ways below.
    std::vector<std::string> files;
    for (int index = 0; index < 50; ++index)
        files.push_back("in/" + std::to_string(index) + ".wav");
    std::vector<std::string> joined;
    for (int number = 1; number <= 3; ++number) {
        // Shares are numbered from 1 to the count.
        std::vector<std::string> share = BatchJob::shareOf(files, { number, 3 });
        EXPECT_TRUE(std::is_sorted(share.begin(), share.end(),
            [&](const std::string& a, const std::string& b) {
                return std::find(files.begin(), files.end(), a) < std::find(files.begin(), files.end(), b);
            }))
            << "share " << number << " keeps the list's order";
        joined.insert(joined.end(), share.begin(), share.end());
    }
    // Sorting both lists turns the union check into equality: a file missing from every share, or
    // present in two, makes the lengths or contents differ.
    std::sort(joined.begin(), joined.end());
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(joined, sorted);
}

} // namespace
