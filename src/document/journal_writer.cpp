/*
 * Keeps one journal file for each modified document, written on a thread of its own. update
 * compares a document with what it last saw and, on a change, hands an encoded record under lock_;
 * when the document is unmodified, and in forget, an empty record is handed instead, meaning
 * delete. run takes pending records one by one and writes each outside the lock. write syncs the
 * record's store files first, then writes a ".new" file, syncs it and renames it over the journal.
 * The record's stores are held in written_ until a newer record replaces them. update and forget
 * use seen_ without the lock, so calls to them must not overlap.
 */
#include "document/journal_writer.h"

#include "document/journal_record.h"
#include "document/sound_document.h"
#include "storage/file_storage.h"

#include <fcntl.h>
#include <unistd.h>

JournalWriter::JournalWriter(std::string folder) : folder_(std::move(folder)), thread_([this] { run(); }) {}

JournalWriter::~JournalWriter()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // run stops only once pending_ is empty, so joining waits until every handed record has been
    // written.
    thread_.join();
}

std::string JournalWriter::pathOf(int id) const
{
    // For example, folder "/w" and id 3 give "/w/document-3.journal".
    return folder_ + "/document-" + std::to_string(id) + ".journal";
}

void JournalWriter::update(const SoundDocument& document)
{
    auto [entry, added] = seen_.try_emplace(&document);
    Seen& seen = entry->second;
    // Ids come from a counter and are never reused, so a forgotten document's journal name is not
    // taken by another document.
    if (added)
        seen.id = nextId_++;
    bool same = !added && seen.steps == document.stepCount() && seen.generation == document.generation()
        && seen.modified == document.modified && seen.fileName == document.fileName && seen.cues == document.cues.count;
    if (same)
        return;
    // A journal exists only if the document was modified when last seen. A document that has just
    // been saved therefore hands an empty record, which deletes its journal.
    bool hadRecord = !added && seen.modified;
    seen.steps = document.stepCount();
    seen.generation = document.generation();
    seen.modified = document.modified;
    seen.fileName = document.fileName;
    seen.cues = document.cues.count;
    if (!document.modified) {
        if (hadRecord)
            hand(seen.id, {});
        return;
    }
    Pending pending;
    // describeDocument fills pending.stores with the regions the record names, keeping them alive
    // until the record is on disk.
    pending.bytes = encodeJournal(describeDocument(document, folder_, pending.stores));
    hand(seen.id, std::move(pending));
}

void JournalWriter::forget(const SoundDocument& document)
{
    auto entry = seen_.find(&document);
    if (entry == seen_.end())
        return;
    int id = entry->second.id;
    seen_.erase(entry);
    hand(id, {});
}

void JournalWriter::hand(int id, Pending pending)
{
    {
        std::lock_guard guard(lock_);
        pending_[id] = std::move(pending); // a newer record makes an unwritten one moot
    }
    changed_.notify_all();
}

void JournalWriter::waitUntilWritten()
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return pending_.empty() && !writing_; });
}

void JournalWriter::run()
{
    std::unique_lock guard(lock_);
    for (;;) {
        // Once stopping_ is set, the loop still writes whatever is pending and leaves only when
        // nothing is left.
        changed_.wait(guard, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty())
            break;
        auto next = pending_.begin();
        int id = next->first;
        Pending pending = std::move(next->second);
        pending_.erase(next);
        writing_ = true;
        // The lock is released while writing, so update can hand newer records meanwhile.
        guard.unlock();
        write(id, pending);
        guard.lock();
        writing_ = false;
        changed_.notify_all();
    }
    guard.unlock();
    // The stores of the last records are released only after the thread has finished.
    written_.clear();
}

void JournalWriter::write(int id, Pending& pending)
{
    std::string path = pathOf(id);
    // An empty record means delete the journal and release the stores it named.
    if (pending.bytes.empty()) {
        ::unlink(path.c_str());
        written_.erase(id);
        return;
    }
    // The frames first: a record on disk never names frames that are not.
    for (const RegionRef& store : pending.stores)
        if (auto* file = dynamic_cast<FileStorage*>(store.get()))
            file->syncOnce();
    std::string temporary = path + ".new";
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;
    const uint8_t* at = pending.bytes.data();
    size_t left = pending.bytes.size();
    while (left > 0) {
        ssize_t done = ::write(descriptor, at, left);
        if (done <= 0)
            break;
        at += done;
        left -= static_cast<size_t>(done);
    }
    // The new file counts only if every byte was written and fdatasync succeeded. Otherwise the
    // old journal stays as it was.
    bool complete = left == 0 && ::fdatasync(descriptor) == 0;
    ::close(descriptor);
    if (!complete || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    // Syncing the folder makes the rename itself survive a crash.
    int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // The older record is replaced: the stores only it named may go.
    written_[id] = std::move(pending.stores);
}
