#pragma once

#include "storage/link_sequence.h"
#include "storage/region.h"

#include <cstdint>
#include <utility>

// The edit list: an ordered list of counted region references whose frames,
// one region after another, are the sound. Edits split, insert and drop
// links; no sample is ever copied, and copying an edit list only adds
// references to the same regions.
class VirtualStorage {
public:
    using RegionLink = ::RegionLink;
    using Links = LinkSequence;
    using LinkIterator = LinkSequence::iterator;

    VirtualStorage() = default;
    VirtualStorage(const VirtualStorage& other) : links_(other.links_) {}
    // Takes the other's links; counts as an edit of this list, so readers
    // caching a link of the old list look again.
    VirtualStorage& operator=(const VirtualStorage& other)
    {
        links_ = other.links_;
        edited();
        return *this;
    }
    virtual ~VirtualStorage() = default;

    int64_t length() const { return links_.frames(); }
    const Links& links() const { return links_; }
    // Changes with every edit, so that a cached link is known to be stale.
    uint64_t generation() const { return generation_; }

    // The first link that ends after position and the frame where it starts;
    // at or past the end, the end of the list and length().
    std::pair<LinkIterator, int64_t> locate(int64_t position) const { return links_.locate(position); }
    // The link that starts exactly at position, splitting one if needed.
    LinkIterator splitAt(int64_t position);
    // Inserts region (the list takes a reference of its own) before position;
    // returns the frames inserted.
    int64_t insertRegion(Region* region, int64_t position);
    // Removes frames [start, end); an end past the sound removes to its end.
    void removeRange(int64_t start, int64_t end);
    void replaceRange(Region* region, int64_t start, int64_t end);
    // Keeps only frames [start, end).
    void cropRange(int64_t start, int64_t end);
    void clear();

protected:
    void edited() { ++generation_; }

    Links links_;

private:
    uint64_t generation_ = 0;
};
