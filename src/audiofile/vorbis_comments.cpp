/*
 * Turns the information items into "NAME=value" comments and back through one table that pairs
 * each item with a field name. Writing walks the table in order and emits each item once, under
 * its first name. Reading looks up the comment's name in the table and sets that item only while
 * it is still empty, so the first comment a file gives for an item wins.
 */
#include "audiofile/vorbis_comments.h"

#include "audiofile/cue_list.h"

#include <cctype>

namespace {

struct Field {
    int item;
    const char* name;
};
// Reading takes the first name of an item as well as any later one; writing
// uses the first. URL goes as CONTACT, the field meant for where to reach
// the makers.
constexpr Field fields[] = { { InfoItem::Title, "TITLE" }, { InfoItem::Artist, "ARTIST" },
    { InfoItem::Album, "ALBUM" }, { InfoItem::Date, "DATE" }, { InfoItem::Genre, "GENRE" },
    { InfoItem::Description, "COMMENT" }, { InfoItem::Description, "DESCRIPTION" },
    { InfoItem::TrackNumber, "TRACKNUMBER" }, { InfoItem::Copyright, "COPYRIGHT" }, { InfoItem::Tool, "ENCODER" },
    { InfoItem::Url, "CONTACT" }, { InfoItem::Isrc, "ISRC" } };

// Only the comment's side is upper-cased, since the table names already are: "title" matches
// TITLE, while "TITL" and "TITLES" fail on length.
bool sameField(std::string_view name, const char* field)
{
    size_t i = 0;
    for (; i < name.size() && field[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != field[i])
            return false;
    return i == name.size() && field[i] == 0;
}

} // namespace

std::vector<std::string> vorbisCommentsOf(Oap::InfoList& info)
{
    std::vector<std::string> comments;
    // Bit n is set once item n has been written, so DESCRIPTION is skipped after COMMENT has
    // carried the same item.
    int written = 0; // items done, as bits
    for (const Field& field : fields) {
        const char* text = info.Get(field.item);
        if (!text || !*text || (written & (1 << field.item)))
            continue;
        written |= 1 << field.item;
        comments.push_back(std::string(field.name) + "=" + text);
    }
    return comments;
}

void readVorbisComment(std::string_view comment, Oap::InfoList& info)
{
    size_t equals = comment.find('=');
    // A comment with no "=" or with an empty value is ignored; "ARTIST=" leaves the item
    // untouched.
    if (equals == std::string_view::npos || equals + 1 == comment.size())
        return;
    std::string_view name = comment.substr(0, equals);
    for (const Field& field : fields) {
        if (!sameField(name, field.name))
            continue;
        const char* stored = info.Get(field.item);
        if (!stored || !*stored)
            info.Set(field.item, std::string(comment.substr(equals + 1)).c_str());
        return;
    }
}
