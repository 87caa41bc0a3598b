#pragma once

#include "audiofile/audio_module.h"
#include "audiofile/cue_list.h"
#include "audiofile/host_open.h"
#include "base/referencer.h"
#include "document/document_context.h"
#include "ostrevan/audio_file.h"
#include "ostrevan/progress.h"
#include "storage/virtual_sound.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Train;
namespace Ofx {
class Transform;
}

// The sound document: one open sound with its edit list, format, selection,
// cue points and information, undo and redo, and the readers that must be
// stopped before it changes. Edits rearrange links and never copy samples.
class SoundDocument : public VirtualSound {
public:
    // A thread that reads the document; stop returns once it no longer does.
    class ThreadHolder {
    public:
        virtual void stop() = 0;

    protected:
        ~ThreadHolder() = default;
    };

    // Who registers with the document: the threads that read its samples
    // (peak scans and the like), and the device train attached, the play or
    // record train that must stop before an edit.
    enum class ReaderKind { Thread, DeviceTrain };

    class UndoData;

    static constexpr int maxThreadHolders = 3;

    // Empty: the clipboard and undo snapshots.
    explicit SoundDocument(DocumentContext& context);
    // A new sound of silence; no store is allocated.
    SoundDocument(DocumentContext& context, double seconds, int rate, int channels, int storageKind,
        Referencer<Oap::Format> format);
    // Opens a sound file: shares the store of a file already open, else
    // opens it through the file-type modules. Failures are raised.
    struct OpenOptions {
        // Modules other than the context's (a forced input type's); not owned.
        const std::vector<AudioModule>* modules = nullptr;
        Oap::Asker* asker = nullptr;
        bool quiet = false;
        ForcedFormatSource forced;
    };
    SoundDocument(DocumentContext& context, const std::string& fileName, int storageKind, Ofx::Progress* progress,
        const OpenOptions& options);
    // A copy sharing the other's regions and context: no undo records,
    // progress or overlay.
    SoundDocument(const SoundDocument& other);
    SoundDocument& operator=(const SoundDocument&) = delete;
    ~SoundDocument() override;

    CueTable cues;
    InfoTable info;
    Oap::Asker* asker = nullptr; // not owned; none answers every question with its default
    bool modified = false;
    std::string fileName;
    Referencer<Oap::Format> format;
    Ofx::Progress* progress = nullptr; // lent by batch work

    void copyFrom(const SoundDocument& other);

    // Saves the whole sound in format under fileName, replacing an existing
    // file only once the new one is complete. With adopt the document takes
    // the saved file as its own. Answers 0 or the code of the failure; the
    // messages have been told through the asker.
    int saveAs(const std::string& fileName, Oap::Format& format, bool adopt);

    // The clipboard and the options this document shares with the others.
    DocumentContext& context() const { return context_; }

    // The document's readers, registered and stopped one way: at most three
    // threads, a refused one must not read; one device train, which takes
    // the place of any other (always accepted). Unregistering a holder that
    // is not registered does nothing; a holder may unregister from inside
    // its own stop. stopReaders stops the device train, then the threads,
    // and leaves none registered.
    bool registerReader(ThreadHolder* holder, ReaderKind kind = ReaderKind::Thread);
    void unregisterReader(ThreadHolder* holder);
    void stopReaders();
    bool hasDeviceTrain();

    // Peak scans drawing a first picture of this sound. Peak summaries,
    // which read the whole of a store, wait for them: both read the same
    // stores, and the first picture is what the user waits for.
    void beginFirstPicture() { firstPictures_.fetch_add(1, std::memory_order_relaxed); }
    void endFirstPicture() { firstPictures_.fetch_sub(1, std::memory_order_release); }
    bool drawingFirstPicture() const { return firstPictures_.load(std::memory_order_acquire) > 0; }

    void setRate(int rate);
    bool setChannels(int count);

    // Editing. `recordUndo` makes the operation one undo step.
    void copyToClipboard();
    void cutToClipboard(bool recordUndo);
    void deleteSelection(bool recordUndo);
    void deleteChannelRange(int64_t start, int64_t end, int channel);
    int64_t trimToSelection(bool recordUndo);
    bool pasteAt(int64_t position, SoundDocument& source, bool recordUndo);
    bool replaceSelection(bool recordUndo);
    bool overwriteAt(bool recordUndo);
    void replaceRange(Region* region, int64_t start, int64_t end, const char* undoName = nullptr);
    void overwriteChannel(Region* mono, int64_t position, int channel, const char* undoName = nullptr);
    void insertSilence(int64_t frames, bool recordUndo);
    void muteSelection(bool recordUndo);

    // Operations that compute new samples through a train into a new store.
    bool mixClipboard(int64_t position, float volume, bool recordUndo);
    bool crossfadeClipboard(double duration, int fadeOutCurve, int fadeInCurve, bool atEnd);
    int64_t applyTrain(Train& train);
    bool applyEffect(const char* undoName, Train& train, double progressStart, double progressEnd,
                     Ofx::Transform* head = nullptr);
    // Pumps the train; true when it failed. Failures other than a cancel are
    // told through the asker; lastError() keeps the code.
    bool runTrain(Train& train);
    int lastError() const { return lastError_; }

    // Tells the user something through the asker (an OK box).
    void tell(const std::string& message);

    // Undo and redo.
    void recordUndo(const char* name);
    std::unique_ptr<UndoData> recordCueUndo(const char* name, bool pushNow);
    void pushUndo(std::unique_ptr<UndoData> record, bool movedFromRedo);
    void undoLast(bool discard);
    void redoLast();
    void emptyUndoList();
    void emptyRedoList();
    // After a save: every step kept was made before it.
    void markHistorySaved();
    // Counts the steps taken, undone and redone, so that whoever keeps a
    // copy of the document's state can tell it changed.
    uint64_t stepCount() const { return stepCount_; }
    bool canUndo() const { return !undoList_.empty(); }
    bool canRedo() const { return !redoList_.empty(); }
    const char* undoName(size_t newest = 0) const;
    const char* redoName() const;
    void renameNewestUndo(const char* name);
    std::unique_ptr<UndoData> takeNewestUndo();

    // The duration of another sound in this sound's frames.
    int64_t framesOf(const SoundDocument& other) const;

private:
    // What an operation of two steps restores when its second step fails:
    // the links (cheap), selection, cues and the undo state.
    struct Snapshot {
        VirtualStorage links;
        int64_t selectionStart, selectionEnd;
        int32_t channelSelection;
        std::unique_ptr<CueTable> cues;
        bool modified;
        size_t undoCount;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& saved);

    bool pasteConverted(int64_t position, SoundDocument& source, bool recordUndo);
    // A progress object for a train, titled and spanning [start, end]
    // seconds: the lent one when batch work lent one, else a new window.
    Ofx::Progress* makeProgress(const char* title, double start, double end);

    void insertLinksOf(const VirtualStorage& source, int64_t position, bool convertChannels);
    void replaceLink(LinkIterator link, RegionRef replacement);
    // Replaces every link that lies outside [start, end) (or inside it) by
    // what replacement makes of its region and length.
    void replaceLinks(int64_t start, int64_t end, bool outside,
        const std::function<RegionRef(Region& region, int64_t length, int64_t position)>& replacement);
    void setSelection(int64_t start, int64_t end);

    DocumentContext& context_;
    std::deque<std::unique_ptr<UndoData>> undoList_;
    std::deque<std::unique_ptr<UndoData>> redoList_;
    int lastError_ = 0;
    uint64_t stepCount_ = 0;
    std::vector<ThreadHolder*> threadHolders_; // under holderLock_
    ThreadHolder* deviceTrain_ = nullptr; // under holderLock_
    bool stopping_ = false; // under stopLock_: stopReaders removes the holders itself
    std::mutex holderLock_;
    std::mutex stopLock_; // taken before holderLock_
    std::atomic<int> firstPictures_ { 0 };
};
