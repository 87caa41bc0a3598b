/*
 * Builds, copies and tears down sound documents, and keeps their readers and undo history. Before
 * any undo, redo or teardown changes the links, stopReaders stops the registered readers; readers
 * join through registerReader and leave through unregisterReader, guarded by two locks and a
 * stopping mark. Every step pushed, undone or redone raises stepCount_, and pushUndo keeps the
 * undo list newest first within the context's undoLevels. snapshot and restore let a two-step
 * operation roll back its links, selection, cues and newer undo records.
 */
#include "document/sound_document.h"

#include "document/undo.h"
#include "storage/region_silence.h"

#include <algorithm>
#include <utility>

SoundDocument::SoundDocument(DocumentContext& context)
    : VirtualSound(context.storage(), 1, 44100, TempFileKind)
    , context_(context)
{
}

SoundDocument::SoundDocument(DocumentContext& context, double seconds, int rate, int channels, int storageKind,
    Referencer<Oap::Format> newFormat)
    : VirtualSound(context.storage(), channels, rate, storageKind)
    , format(std::move(newFormat))
    , context_(context)
{
    // Rounded to the nearest frame: 1.5 s at 44100 Hz is 66150 frames.
    auto frames = static_cast<int64_t>(seconds * rate + 0.5);
    RegionRef silence = makeRegion<RegionSilence>(frames, channels);
    insertRegion(silence.get(), 0);
    // The format takes the sound's rate and channels in place of its own.
    if (format) {
        format->SetRate(rate);
        format->SetChannels(channels);
    }
}

SoundDocument::SoundDocument(const SoundDocument& other)
    : VirtualSound(other.storage(), other.channels(), other.rate(), other.storageKind())
    , context_(other.context_)
{
    // Only what copyFrom carries is taken; the undo and redo lists start empty.
    copyFrom(other);
}

SoundDocument::~SoundDocument()
{
    // Readers are stopped before any undo record is released.
    stopReaders();
    emptyRedoList();
    emptyUndoList();
}

void SoundDocument::copyFrom(const SoundDocument& other)
{
    if (this == &other)
        return;
    VirtualStorage::operator=(other);
    channels_ = other.channels_;
    rate_ = other.rate_;
    storageKind_ = other.storageKind_;
    fileName = other.fileName;
    selectionStart = other.selectionStart;
    selectionEnd = other.selectionEnd;
    channelSelection = other.channelSelection;
    modified = other.modified;
    // Reading another list changes nothing in it; its interface is not const.
    auto& source = const_cast<SoundDocument&>(other);
    cues.copyFrom(source.cues);
    info.copyFrom(source.info);
    // Cloned, so a change to this format never reaches the other's; moduleName is set by hand, as
    // saveAs does after a Clone.
    format = Referencer<Oap::Format>(other.format ? other.format->Clone() : nullptr);
    if (format)
        format->moduleName = other.format->moduleName;
}

bool SoundDocument::registerReader(ThreadHolder* holder, ReaderKind kind)
{
    std::lock_guard lock(holderLock_);
    // A new device train takes the place of the previous one, which is not stopped here.
    if (kind == ReaderKind::DeviceTrain) {
        deviceTrain_ = holder;
        return true;
    }
    // Threads are capped at maxThreadHolders, three; the refused one gets false and must not read.
    if (static_cast<int>(threadHolders_.size()) >= maxThreadHolders)
        return false;
    threadHolders_.push_back(holder);
    return true;
}

void SoundDocument::unregisterReader(ThreadHolder* holder)
{
    std::unique_lock stop(stopLock_);
    // The stopper removes holders itself; waiting for it here would deadlock
    // a holder that unregisters from inside its own stop.
    if (stopping_)
        return;
    // Taking holderLock_ before letting go of stopLock_ makes a stopper that starts now wait on
    // holderLock_ until this erase is done. Erasing an absent holder does nothing.
    std::lock_guard lock(holderLock_);
    stop.unlock();
    if (deviceTrain_ == holder)
        deviceTrain_ = nullptr;
    std::erase(threadHolders_, holder);
}

bool SoundDocument::hasDeviceTrain()
{
    std::lock_guard lock(holderLock_);
    return deviceTrain_ != nullptr;
}

void SoundDocument::stopReaders()
{
    // The stopper takes the device train and the threads out of the lists
    // and stops them holding no lock: a holder may unregister from its own
    // stop (the device train does) or as its thread ends, and the mark makes
    // it leave the lists alone meanwhile. Holders register only on the
    // thread that edits, which is this one.
    {
        std::lock_guard stop(stopLock_);
        stopping_ = true;
    }
    // Clears the mark on every way out, including an exception thrown by a stop.
    struct ClearStopping {
        std::mutex& stopLock;
        bool& stopping;
        ~ClearStopping()
        {
            std::lock_guard stop(stopLock);
            stopping = false;
        }
    } clear { stopLock_, stopping_ };
    ThreadHolder* train;
    std::vector<ThreadHolder*> holders;
    {
        std::lock_guard lock(holderLock_);
        train = std::exchange(deviceTrain_, nullptr);
        holders = std::exchange(threadHolders_, {});
    }
    if (train)
        train->stop();
    // Threads stop newest first.
    for (auto holder = holders.rbegin(); holder != holders.rend(); ++holder)
        (*holder)->stop();
}

void SoundDocument::setRate(int rate)
{
    rate_ = rate;
    // The format's rate changes only when it accepts any rate.
    if (format && (format->Flags() & Oap::AnyRate))
        format->SetRate(rate);
}

bool SoundDocument::setChannels(int count)
{
    // channels_ is set even when the format refuses the count; false reports the refusal.
    channels_ = count;
    return !format || format->SetChannels(count) == 0;
}

int64_t SoundDocument::framesOf(const SoundDocument& other) const
{
    // Rounded to the nearest frame in integers, where a double product can
    // fall a frame short of a whole ratio.
    if (other.rate() <= 0)
        return 0;
    // Doubling both sides adds half a frame for rounding, and 128-bit products keep length times
    // rate from overflowing. For example, 441 frames at 44100 Hz in a 48000 Hz document give
    // (42336000 + 44100) / 88200 = 480.
    return static_cast<int64_t>((static_cast<__int128>(other.length()) * rate() * 2 + other.rate())
        / (static_cast<__int128>(other.rate()) * 2));
}

// Undo and redo

void SoundDocument::recordUndo(const char* name)
{
    pushUndo(std::make_unique<UndoEdit>(name, *this), false);
}

std::unique_ptr<SoundDocument::UndoData> SoundDocument::recordCueUndo(const char* name, bool pushNow)
{
    auto record = std::make_unique<UndoCueChange>(name, *this);
    if (!pushNow)
        return record;
    pushUndo(std::move(record), false);
    return nullptr;
}

void SoundDocument::pushUndo(std::unique_ptr<UndoData> record, bool movedFromRedo)
{
    // Counted before the levels check, so with undo off a step still counts and marks the document
    // modified.
    ++stepCount_;
    // A new step ends the redo path; a record moved from redo keeps the steps still left to redo.
    if (!movedFromRedo)
        emptyRedoList();
    modified = true;
    int levels = context_.undoLevels;
    if (levels < 1)
        return;
    undoList_.push_front(std::move(record));
    // Newest at the front, so the oldest records beyond undoLevels are dropped from the back.
    while (undoList_.size() > static_cast<size_t>(levels))
        undoList_.pop_back();
}

void SoundDocument::undoLast(bool discard)
{
    if (undoList_.empty())
        return;
    stopReaders();
    std::unique_ptr<UndoData> record = std::move(undoList_.front());
    undoList_.pop_front();
    ++stepCount_;
    record->undo(*this);
    // Undoing a step made before a save leaves a state that differs from the saved file.
    if (record->crossedSave)
        modified = true;
    // With discard the record is dropped and cannot be redone.
    if (!discard)
        redoList_.push_front(std::move(record));
}

void SoundDocument::redoLast()
{
    if (redoList_.empty())
        return;
    stopReaders();
    std::unique_ptr<UndoData> record = std::move(redoList_.front());
    redoList_.pop_front();
    record->redo(*this);
    // pushUndo counts the step and keeps the rest of the redo list.
    pushUndo(std::move(record), true);
}

void SoundDocument::markHistorySaved()
{
    for (auto* list : { &undoList_, &redoList_ })
        for (std::unique_ptr<UndoData>& record : *list)
            record->crossedSave = true;
}

void SoundDocument::emptyUndoList()
{
    undoList_.clear();
}

void SoundDocument::emptyRedoList()
{
    redoList_.clear();
}

const char* SoundDocument::undoName(size_t newest) const
{
    // Null when undo is off or fewer than newest + 1 records exist.
    if (context_.undoLevels < 1 || newest >= undoList_.size())
        return nullptr;
    return undoList_[newest]->undoName.c_str();
}

const char* SoundDocument::redoName() const
{
    return redoList_.empty() ? nullptr : redoList_.front()->undoName.c_str();
}

void SoundDocument::renameNewestUndo(const char* name)
{
    if (context_.undoLevels > 0 && !undoList_.empty())
        undoList_.front()->undoName = name;
}

std::unique_ptr<SoundDocument::UndoData> SoundDocument::takeNewestUndo()
{
    if (undoList_.empty())
        return nullptr;
    // The caller owns the record; stepCount and modified stay as they are.
    std::unique_ptr<UndoData> record = std::move(undoList_.front());
    undoList_.pop_front();
    return record;
}

SoundDocument::Snapshot SoundDocument::snapshot() const
{
    auto savedCues = std::make_unique<CueTable>();
    // CueTable::copyFrom takes a non-const source; the copy only reads it.
    savedCues->copyFrom(const_cast<CueTable&>(cues));
    return {*this, selectionStart, selectionEnd, channelSelection, std::move(savedCues), modified, undoList_.size()};
}

void SoundDocument::restore(const Snapshot& saved)
{
    VirtualStorage::operator=(saved.links);
    selectionStart = saved.selectionStart;
    selectionEnd = saved.selectionEnd;
    channelSelection = saved.channelSelection;
    cues.copyFrom(*saved.cues);
    modified = saved.modified;
    // Records pushed since the snapshot are the newest, at the front, and are dropped.
    while (undoList_.size() > saved.undoCount)
        undoList_.pop_front();
}
