#pragma once

#include <array>
#include <string>

class SettingsKey;

// The ten most recently closed files, newest first. Names compare exactly:
// Linux names are case-sensitive, so "A.wav" and "a.wav" are two files.
class RecentFiles {
public:
    static constexpr int slotCount = 10;

    // A file was opened: its name leaves the list and the later names move up.
    void remove(const std::string& name);
    // A file was closed or saved under a new name: it goes to the top,
    // leaving its old slot; the tenth falls off.
    void add(const std::string& name);

    const std::array<std::string, slotCount>& names() const { return names_; }

    // Values "0" to "9" of the open key ("Recent Files").
    void read(SettingsKey& key);
    void write(SettingsKey& key) const;

private:
    std::array<std::string, slotCount> names_;
};

inline constexpr const char recentFilesKey[] = "Recent Files";
