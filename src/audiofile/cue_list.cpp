/*
 * Implements the cue and information lists over owned strings. Each cue lives in a heap Entry
 * whose point's name and text pointers refer to that entry's own strings, so every string change
 * is followed by repointing. count is kept equal to the number of entries. The editing helpers are
 * built on Get, Add, SetPosition and Remove. InfoTable keeps one optional string per information
 * item, and no value means the item is unset.
 */
#include "audiofile/cue_list.h"

#include <cstring>
#include <new>

namespace {

bool sameText(const std::string& stored, const char* text)
{
    return std::strcmp(stored.c_str(), text) == 0;
}

} // namespace

Oap::CuePoint* CueTable::Get(int index)
{
    if (index < 0 || index >= count)
        return nullptr;
    return &entries_[static_cast<size_t>(index)]->point;
}

bool CueTable::Add(const Oap::CuePoint* cue)
{
    if (!cue || !cue->name)
        return false;
    try {
        // Capacity grows in steps of growth entries; a failed allocation leaves the table
        // unchanged and answers false.
        if (entries_.size() == entries_.capacity())
            entries_.reserve(entries_.capacity() + growth);
        auto entry = std::make_unique<Entry>();
        // The point refers to the still-empty strings, so the entry is consistent before Set fills
        // it.
        entry->point.name = entry->name.c_str();
        entry->point.text = entry->text.c_str();
        entries_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // count rises before Set because Set rejects an index at or past count; if Set fails, the new
    // entry is dropped again and count restored.
    ++count;
    if (!Set(count - 1, cue)) {
        entries_.pop_back();
        --count;
        return false;
    }
    return true;
}

bool CueTable::Set(int index, const Oap::CuePoint* cue)
{
    if (index < 0 || index >= count || !cue || !cue->name)
        return false;
    Entry& entry = *entries_[static_cast<size_t>(index)];
    // A null description is stored as an empty string, and an unchanged string is moved back into
    // place rather than copied.
    const char* text = cue->text ? cue->text : "";
    try {
        // Copies are made before either is stored, so a failed copy leaves
        // the entry as it was.
        std::string name = sameText(entry.name, cue->name) ? std::move(entry.name) : std::string(cue->name);
        std::string description = sameText(entry.text, text) ? std::move(entry.text) : std::string(text);
        entry.name = std::move(name);
        entry.text = std::move(description);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Repointed after every assignment, since the strings' buffers may have changed.
    entry.point.name = entry.name.c_str();
    entry.point.text = entry.text.c_str();
    entry.point.position = cue->position;
    return true;
}

bool CueTable::SetPosition(int index, double position)
{
    if (index < 0 || index >= count)
        return false;
    entries_[static_cast<size_t>(index)]->point.position = position;
    return true;
}

bool CueTable::Remove(int index)
{
    if (index < 0 || index >= count)
        return false;
    // Destroys the entry, so pointers from Get into it end here, and later entries move down one
    // index.
    entries_.erase(entries_.begin() + index);
    --count;
    return true;
}

void CueTable::clear()
{
    while (count > 0)
        Remove(count - 1);
}

void CueTable::copyFrom(Oap::CueList& other)
{
    // A self-copy is skipped because clear would empty the source first. Failed Adds are skipped,
    // so the copy can be shorter.
    if (&other == this)
        return;
    clear();
    for (int i = 0; i < other.count; ++i)
        Add(other.Get(i));
}

void CueTable::shiftDeleted(double start, double length)
{
    double end = start + length;
    // Walks backwards so that a Remove does not shift an unvisited entry into the current index.
    // Example: start 10 and length 5 remove a cue at 12, move one at 15 to 10 and leave one at 9.
    for (int i = count - 1; i >= 0; --i) {
        double position = entries_[static_cast<size_t>(i)]->point.position;
        if (position >= start && position < end)
            Remove(i);
        else if (position >= end)
            SetPosition(i, position - length);
    }
}

void CueTable::shiftInserted(double start, double length, Oap::CueList* inserted)
{
    for (int i = 0; i < count; ++i) {
        double position = entries_[static_cast<size_t>(i)]->point.position;
        if (position >= start)
            SetPosition(i, position + length);
    }
    // Example: start 10 and length 5 move a cue at 10 to 15, and an inserted cue at 2 is added at
    // 12.
    if (!inserted)
        return;
    for (int i = 0; i < inserted->count; ++i) {
        const Oap::CuePoint* cue = inserted->Get(i);
        if (!cue)
            continue;
        Oap::CuePoint moved = *cue;
        moved.position += start;
        Add(&moved);
    }
}

void CueTable::sort()
{
    // Neighbours swap only when strictly out of order, so equal positions
    // keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 1; i < entries_.size(); ++i) {
            if (entries_[i - 1]->point.position > entries_[i]->point.position) {
                // Whole entries swap, so indices change but each point keeps its address.
                std::swap(entries_[i - 1], entries_[i]);
                swapped = true;
            }
        }
    }
}

namespace InfoItem {
// Must follow the InfoItem enum order, since both index the same items.
const std::array<ItemDescription, Oap::infoItemCount> items = { {
    { "Album", 200, "IPRD" },
    { "Artist", 200, "IART" },
    { "Copyright", 200, "ICOP" },
    { "Description", 500, "ICMT" },
    { "Date", 100, "ICRD" },
    { "Genre", 200, "IGNR" },
    { "Title", 200, "INAM" },
    { "URL", 200, "iurl" },
    { "Tool", 0, "ISFT" },
    { "TrackNumber", 7, "itrk" },
    { "ISRC", 100, "isrc" },
} };
} // namespace InfoItem

const char* InfoTable::Get(int index)
{
    if (index < 0 || index >= Oap::infoItemCount)
        return nullptr;
    const auto& text = texts_[static_cast<size_t>(index)];
    return text ? text->c_str() : nullptr;
}

bool InfoTable::Set(int index, const char* text)
{
    if (index < 0 || index >= Oap::infoItemCount)
        return false;
    auto& stored = texts_[static_cast<size_t>(index)];
    // Null clears the item; equal text is kept without copying.
    if (!text) {
        stored.reset();
        return true;
    }
    if (stored && *stored == text)
        return true;
    try {
        stored = std::string(text);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void InfoTable::copyFrom(Oap::InfoList& other)
{
    if (&other == this)
        return;
    // A null from the other list clears the item here too.
    for (int i = 0; i < Oap::infoItemCount; ++i)
        Set(i, other.Get(i));
}

bool InfoTable::hasInformationToLose() const
{
    for (int i = 0; i < Oap::infoItemCount; ++i)
        if (i != InfoItem::Tool && texts_[static_cast<size_t>(i)] && !texts_[static_cast<size_t>(i)]->empty())
            return true;
    return false;
}
