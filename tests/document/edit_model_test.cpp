/*
 * Runs 1500 random edits, undos and redos on a stereo document and repeats each one on a plain
 * model of two vectors. After every step, the document's frames and selection must equal the
 * model's. The model functions mirror delete, trim, copy, paste, silence and mute, for both
 * channels or for one selected channel. The test keeps its own undo and redo deques of whole model
 * snapshots, and the document's canUndo and canRedo must agree with whether those deques are
 * empty. The generator is seeded with 555, so every run repeats the same steps.
 */
#include "document/sound_document.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/temporary_store_folder.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// The document as plain arrays: both channels, selection, cue positions.
struct Model {
    std::vector<float> left, right;
    int64_t selectionStart = 0, selectionEnd = 0;
    // −1 means both channels are selected, 1 means left alone, and any other value picks right.
    int channelSelection = -1;

    int64_t length() const { return static_cast<int64_t>(left.size()); }
    bool single() const { return channelSelection != -1; }
    // −1 also maps to right here, so callers check single() before using this.
    std::vector<float>& selected() { return channelSelection == 1 ? left : right; }
    std::vector<float>& other() { return channelSelection == 1 ? right : left; }
};

// A mono clip keeps its samples in left only, and paste puts them into either channel.
struct Clip {
    int channels = 0;
    std::vector<float> left, right; // right unused when mono
    int64_t length() const { return static_cast<int64_t>(left.size()); }
};

template <typename T>
void eraseRange(std::vector<T>& values, int64_t start, int64_t end)
{
    values.erase(values.begin() + start, values.begin() + end);
}

template <typename T>
void insertAt(std::vector<T>& values, int64_t at, const std::vector<T>& inserted)
{
    values.insert(values.begin() + at, inserted.begin(), inserted.end());
}

// Deleting from one channel shortens only that channel, then pads its end with zeros back to the
// other channel's length, and keeps the selection. Deleting from both channels shortens both and
// collapses the selection to its start.
void modelDelete(Model& m)
{
    int64_t s = m.selectionStart, e = m.selectionEnd;
    if (m.single()) {
        auto& channel = m.selected();
        eraseRange(channel, s, e);
        channel.resize(m.other().size(), 0.0f);
        return;
    }
    eraseRange(m.left, s, e);
    eraseRange(m.right, s, e);
    m.selectionEnd = s;
}

// Trimming one channel zeroes it outside the selection and keeps the length. Trimming both keeps
// only frames s to e and selects all of them: with s of 1000 and e of 3000, 2000 frames remain,
// selected from 0.
void modelTrim(Model& m)
{
    int64_t s = m.selectionStart, e = m.selectionEnd;
    if (m.single()) {
        auto& channel = m.selected();
        std::fill(channel.begin(), channel.begin() + s, 0.0f);
        std::fill(channel.begin() + e, channel.end(), 0.0f);
        return;
    }
    m.left = std::vector<float>(m.left.begin() + s, m.left.begin() + e);
    m.right = std::vector<float>(m.right.begin() + s, m.right.begin() + e);
    m.selectionStart = 0;
    m.selectionEnd = e - s;
}

// A one-channel selection is copied as a mono clip of that channel.
Clip modelCopy(Model& m)
{
    int64_t s = m.selectionStart, e = m.selectionEnd;
    Clip clip;
    if (m.single()) {
        clip.channels = 1;
        clip.left.assign(m.selected().begin() + s, m.selected().begin() + e);
    } else {
        clip.channels = 2;
        clip.left.assign(m.left.begin() + s, m.left.begin() + e);
        clip.right.assign(m.right.begin() + s, m.right.begin() + e);
    }
    return clip;
}

void modelPaste(Model& m, const Clip& clip, int64_t at)
{
    const auto& clipLeft = clip.left;
    // A mono clip supplies the same samples for both channels.
    const auto& clipRight = clip.channels == 2 ? clip.right : clip.left;
    if (m.single()) {
        // Pasting into one channel inserts there and pads the other channel's end with zeros to
        // match. Either way, the pasted frames become the selection.
        insertAt(m.selected(), at, m.channelSelection == 1 ? clipLeft : clipRight);
        m.other().resize(m.selected().size(), 0.0f);
    } else {
        insertAt(m.left, at, clipLeft);
        insertAt(m.right, at, clipRight);
    }
    m.selectionStart = at;
    m.selectionEnd = at + clip.length();
}

// Silence goes in at the selection start and becomes the selection. The start stays where it was.
void modelInsertSilence(Model& m, int64_t frames)
{
    int64_t at = m.selectionStart;
    std::vector<float> zeros(frames, 0.0f);
    if (m.single()) {
        insertAt(m.selected(), at, zeros);
        m.other().resize(m.selected().size(), 0.0f);
    } else {
        insertAt(m.left, at, zeros);
        insertAt(m.right, at, zeros);
    }
    m.selectionEnd = at + frames;
}

// Muting zeroes the selection in each channel, or in the selected channel alone.
void modelMute(Model& m)
{
    for (auto* channel : {&m.left, &m.right})
        if (!m.single() || channel == &m.selected())
            std::fill(channel->begin() + m.selectionStart, channel->begin() + m.selectionEnd, 0.0f);
}

Model modelOf(SoundDocument& document)
{
    Model m;
    SoundDocument::Reader reader(document);
    // The document is read as interleaved stereo, in chunks of up to 8192 frames, and then split
    // into the two vectors.
    std::vector<float> frames(static_cast<size_t>(document.length()) * 2);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(frames.data() + at * 2, at, 8192);
    for (int64_t i = 0; i < document.length(); ++i) {
        m.left.push_back(frames[2 * i]);
        m.right.push_back(frames[2 * i + 1]);
    }
    m.selectionStart = document.selectionStart;
    m.selectionEnd = document.selectionEnd;
    m.channelSelection = document.channelSelection;
    return m;
}

// ASSERT stops at the first difference and names the step and the operation.
void expectSame(SoundDocument& document, const Model& expected, int step, const char* operation)
{
    Model actual = modelOf(document);
    ASSERT_EQ(actual.left, expected.left) << "step " << step << " " << operation;
    ASSERT_EQ(actual.right, expected.right) << "step " << step << " " << operation;
    ASSERT_EQ(actual.selectionStart, expected.selectionStart) << "step " << step << " " << operation;
    ASSERT_EQ(actual.selectionEnd, expected.selectionEnd) << "step " << step << " " << operation;
}

} // namespace

// Edits, undos and redos at random; after every step the document's frames
// and selection equal the plain-array model's, including after undo and redo.
TEST(DocumentModel, RandomEditsUndosAndRedosMatchTheArrays)
{
    TestDocuments documents;
    TemporaryStoreFolder folder { documents.storage() };
    documents.undoLevels = 1000;
    std::mt19937 random(555);
    Frames start = randomFrames(2, 6000, random);
    SoundDocument document(documents, 0.0, 44100, 2, MemoryKind, {});
    {
        RegionRef store = memoryStoreOf(start);
        document.insertRegion(store.get(), 0);
    }
    Model model = modelOf(document);
    std::deque<Model> undoModels, redoModels;
    Clip clip;
    auto pick = [&](int64_t upTo) { return std::uniform_int_distribution<int64_t>(0, upTo)(random); };

    for (int step = 0; step < 1500; ++step) {
        // A fresh selection for every step, sometimes of one channel only.
        int64_t s = pick(model.length());
        int64_t e = s + pick(std::min<int64_t>(model.length() - s, 2000));
        // About one step in three selects a single channel, 1 or 2 with equal chance.
        int channelSelection = random() % 3 == 0 ? 1 + static_cast<int>(random() % 2) : -1;
        document.selectionStart = model.selectionStart = s;
        document.selectionEnd = model.selectionEnd = e;
        document.channelSelection = model.channelSelection = channelSelection;

        // New material keeps the sound long and far from silence, so that
        // every operation has something to get wrong.
        int operation = model.length() < 4000 ? 10 : static_cast<int>(pick(10));
        const char* name = "";
        // This snapshot from before the step is pushed onto the undo deque only if the step
        // changes the sound.
        Model before = model;
        bool changed = true;
        switch (operation) {
        case 0:
            name = "delete";
            document.deleteSelection(true);
            modelDelete(model);
            break;
        case 1:
            name = "trim";
            // Trims of under 1000 frames are skipped, so trimming both channels never leaves fewer
            // than 1000 frames.
            if (e - s < 1000) {
                changed = false;
                break;
            }
            document.trimToSelection(true);
            modelTrim(model);
            break;
        case 2:
            name = "copy";
            document.copyToClipboard();
            clip = modelCopy(model);
            // Copying changes only the clipboard, so no undo snapshot is recorded.
            changed = false;
            break;
        case 3:
            name = "cut";
            document.cutToClipboard(true);
            clip = modelCopy(model);
            modelDelete(model);
            break;
        case 4:
            name = "paste";
            // Paste needs a clip and stops once the sound passes 20000 frames, which bounds its
            // growth. Insert silence has the same bound.
            if (clip.length() == 0 || model.length() > 20000) {
                changed = false;
                break;
            }
            ASSERT_TRUE(document.pasteAt(s, documents.clipboard(), true));
            modelPaste(model, clip, s);
            break;
        case 5:
            name = "insert silence";
            if (model.length() > 20000) {
                changed = false;
                break;
            }
            // The silence length, 1 to 500 frames, is read back from the document's new selection
            // and passed to the model.
            document.insertSilence(1 + pick(500), true);
            modelInsertSilence(model, document.selectionEnd - document.selectionStart);
            break;
        case 6:
            name = "mute";
            document.muteSelection(true);
            modelMute(model);
            break;
        case 7:
            name = "undo";
            changed = false;
            // Undo and redo run only when the test holds a snapshot to go back to. Each moves the
            // current model onto the other deque.
            if (undoModels.empty())
                break;
            document.undoLast(false);
            redoModels.push_front(model);
            model = undoModels.front();
            undoModels.pop_front();
            break;
        case 10: {
            name = "replace with new material";
            Frames fresh = randomFrames(2, 1 + pick(3000), random);
            RegionRef store = memoryStoreOf(fresh);
            // Frames s to e are replaced by fresh stereo frames. The model leaves the selection at
            // s and e, so the document must do the same.
            document.replaceRange(store.get(), s, e, "Mouse Edit");
            eraseRange(model.left, s, e);
            eraseRange(model.right, s, e);
            std::vector<float> left, right;
            for (int64_t i = 0; i < fresh.length(); ++i) {
                left.push_back(fresh.samples[2 * i]);
                right.push_back(fresh.samples[2 * i + 1]);
            }
            insertAt(model.left, s, left);
            insertAt(model.right, s, right);
            break;
        }
        case 8:
        case 9:
            name = "redo";
            changed = false;
            if (redoModels.empty())
                break;
            document.redoLast();
            undoModels.push_front(model);
            model = redoModels.front();
            redoModels.pop_front();
            break;
        }
        // A new change discards every redo snapshot, so the document's canRedo must then be false.
        if (changed) {
            undoModels.push_front(before);
            redoModels.clear();
        }
        // The document's undo and redo availability must match the deques after every step,
        // including steps that were skipped.
        ASSERT_EQ(document.canUndo(), !undoModels.empty()) << "step " << step;
        ASSERT_EQ(document.canRedo(), !redoModels.empty()) << "step " << step;
        expectSame(document, model, step, name);
    }
}
