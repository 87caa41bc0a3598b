#pragma once

#include "ostrevan/audio_file.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program's cue list: named positions in seconds with an optional
// description. Entries keep their addresses while the list grows, so a
// pointer from Get stays valid until that entry is removed.
class CueTable final : public Oap::CueList {
public:
    CueTable() = default;
    CueTable(const CueTable&) = delete;
    CueTable& operator=(const CueTable&) = delete;

    Oap::CuePoint* Get(int index) override;
    bool Add(const Oap::CuePoint* cue) override;
    bool SetPosition(int index, double position) override;
    bool Set(int index, const Oap::CuePoint* cue) override;
    bool Remove(int index) override;

    void copyFrom(Oap::CueList& other);
    // Cues inside [start, start + length) go; later ones move back.
    void shiftDeleted(double start, double length);
    // Cues at or after start move forward; then the inserted cues are added
    // with their positions moved by start.
    void shiftInserted(double start, double length, Oap::CueList* inserted = nullptr);
    // By position, ascending; equal positions keep their order.
    void sort();
    void clear();

private:
    struct Entry {
        Oap::CuePoint point;
        std::string name;
        std::string text;
    };
    static constexpr int growth = 20;

    std::vector<std::unique_ptr<Entry>> entries_;
};

// The eleven information items, in the order of their indices.
namespace InfoItem {
enum : int { Album, Artist, Copyright, Description, Date, Genre, Title, Url, Tool, TrackNumber, Isrc };

struct ItemDescription {
    const char* controlName;
    int limit; // characters in the information dialog's box; 0 for no box
    char waveTag[5];
};
extern const std::array<ItemDescription, Oap::infoItemCount> items;
} // namespace InfoItem

class InfoTable final : public Oap::InfoList {
public:
    InfoTable() { count = Oap::infoItemCount; }
    const char* Get(int index) override;
    bool Set(int index, const char* text) override;

    void copyFrom(Oap::InfoList& other);
    // Whether saving to a type that cannot store information loses
    // anything: the writing tool (item 8) does not count.
    bool hasInformationToLose() const;

private:
    std::array<std::optional<std::string>, Oap::infoItemCount> texts_;
};
