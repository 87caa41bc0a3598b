#pragma once

#include "storage/region.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SoundDocument;

// Keeps a journal of each modified document in the workspace: after every
// completed step the interface thread describes the document, and a thread
// of its own writes the record under a temporary name, puts it and the
// stores it names on the disk and renames it over the last record, so the
// journal always holds one whole, consistent record. The stores a record
// names stay alive until a newer record replaces it on disk.
class JournalWriter {
public:
    explicit JournalWriter(std::string folder);
    ~JournalWriter(); // writes what was handed over first
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Records the document when it changed since its last record; an
    // unmodified document needs none, and its journal goes.
    void update(const SoundDocument& document);
    // The document closed: its journal goes.
    void forget(const SoundDocument& document);
    // Returns once everything handed over is on disk.
    void waitUntilWritten();

private:
    struct Seen {
        int id = 0;
        uint64_t steps = 0;
        uint64_t generation = 0;
        bool modified = false;
        std::string fileName;
        int cues = 0;
    };
    struct Pending {
        std::vector<uint8_t> bytes; // empty: remove the journal
        std::vector<RegionRef> stores;
    };
    std::string pathOf(int id) const;
    void hand(int id, Pending pending);
    void run();
    void write(int id, Pending& pending);

    const std::string folder_;
    std::map<const SoundDocument*, Seen> seen_; // the interface thread's own
    int nextId_ = 1;

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<int, Pending> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::map<int, std::vector<RegionRef>> written_; // the writer thread's own
    std::thread thread_;
};
