/*
 * Keeps ten file names, newest first. remove and add shift entries within the fixed array, and
 * read and write move the array to and from values "0" to "9" of a settings key.
 */
#include "app/recent_files.h"

#include "config/settings_key.h"

void RecentFiles::remove(const std::string& name)
{
    if (name.empty())
        return;
    for (int i = 0; i < slotCount; ++i) {
        if (names_[i] != name)
            continue;
        // Every copy is removed. The shift moves later names up, and --i checks the same slot
        // again, so two adjacent duplicates both go.
        for (int j = i; j + 1 < slotCount; ++j)
            names_[j] = names_[j + 1];
        names_[slotCount - 1].clear();
        --i;
    }
}

void RecentFiles::add(const std::string& name)
{
    if (name.empty())
        return;
    remove(name);
    // Because remove ran first, the name appears only once. The shift then drops whatever was in
    // the tenth slot.
    for (int j = slotCount - 1; j > 0; --j)
        names_[j] = names_[j - 1];
    names_[0] = name;
}

void RecentFiles::read(SettingsKey& key)
{
    std::array<std::string, slotCount> stored;
    int filled = 0;
    // Empty slotCount in the store close up, so the menu never shows a gap.
    for (int i = 0; i < slotCount; ++i) {
        std::string name = key.readText(std::to_string(i), "");
        if (!name.empty())
            stored[filled++] = name;
    }
    names_ = stored;
}

void RecentFiles::write(SettingsKey& key) const
{
    // All ten values are written, including empty ones, so a shorter list overwrites older
    // leftovers.
    for (int i = 0; i < slotCount; ++i)
        key.writeText(std::to_string(i), names_[i]);
}
