/*
 * Carries out edits on the link list. Each edit rests on splitAt, which makes sure a link boundary
 * falls at a given frame. The edit then inserts or erases whole links and bumps the generation, so
 * readers drop any cached iterators.
 */
#include "storage/virtual_storage.h"

#include <algorithm>

VirtualStorage::LinkIterator VirtualStorage::splitAt(int64_t position)
{
    // At or before 0, or at or past the end, no split is needed: the answer is the first link or
    // the end.
    if (position <= 0)
        return links_.begin();
    if (position >= length())
        return links_.end();
    auto [link, start] = locate(position);
    if (start == position)
        return link;
    // Example: a 100-frame link starting at 40 and split at 70 becomes links of 30 and 70 frames,
    // and the iterator to the 70-frame link is returned.
    auto [left, right] = link->region()->split(position - start);
    links_.insert(link, RegionLink(std::move(left)));
    auto rightLink = links_.insert(link, RegionLink(std::move(right)));
    links_.erase(link);
    edited();
    return rightLink;
}

int64_t VirtualStorage::insertRegion(Region* region, int64_t position)
{
    int64_t inserted = region ? region->length() : 0;
    if (inserted <= 0)
        return 0;
    auto before = splitAt(std::clamp<int64_t>(position, 0, length()));
    links_.insert(before, RegionLink(RegionRef::share(region)));
    edited();
    return inserted;
}

void VirtualStorage::removeRange(int64_t start, int64_t end)
{
    start = std::max<int64_t>(start, 0);
    end = std::min(end, length());
    if (start >= end)
        return;
    splitAt(start);
    auto last = splitAt(end);
    // Splitting at the end may have replaced the link that starts at start.
    auto link = splitAt(start);
    while (link != last)
        link = links_.erase(link);
    edited();
}

void VirtualStorage::replaceRange(Region* region, int64_t start, int64_t end)
{
    removeRange(start, end);
    insertRegion(region, start);
}

void VirtualStorage::cropRange(int64_t start, int64_t end)
{
    // The tail goes first, so start still counts from the same frame 0 when the head is removed.
    removeRange(end, length());
    removeRange(0, start);
}

void VirtualStorage::clear()
{
    links_.clear();
    edited();
}
