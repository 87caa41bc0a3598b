/*
 * Checks that tagTrack turns a track-database disc record and one track into the items of an
 * InfoTable. Album and title lines split at their first " / " into artist and name, the track
 * number is written as text, and year and genre are set only when they are non-empty. The item
 * helper lets each check tell an absent item from an empty one.
 */
#include "cdrom/track_tags.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Gives nullopt when Get returns null, so an item that was never set compares unequal to "", while
// an item set to empty text compares equal to "".
std::optional<std::string> item(InfoTable& info, int index)
{
    const char* text = info.Get(index);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// What the track database gives, split into the items a saved track carries.
TEST(TrackTags, AlbumAndTitleLinesSplitIntoArtistAndName)
{
    // Year and genre are optional because an empty value must leave the item absent. Album, artist
    // and title are plain strings because they are always set, even when empty: an album with no
    // separator still gets an empty Artist item.
    struct Case {
        const char* name;
        const char* album;
        const char* title;
        const char* year;
        const char* genre;
        const char* expectedAlbum;
        const char* expectedArtist;
        const char* expectedTitle;
        std::optional<std::string> expectedYear;
        std::optional<std::string> expectedGenre;
    } cases[] = {
        { "the album's artist", "Artist / Album", "First", "1999", "Rock", "Album", "Artist", "First", "1999", "Rock" },
        { "a track's own artist", "Various / Sampler", "Guest / Second", "", "", "Sampler", "Guest", "Second",
            std::nullopt, std::nullopt },
        { "a slash without spaces is no artist", "Artist / Album", "A/B: C?", "2001", "", "Album", "Artist", "A/B: C?",
            "2001", std::nullopt },
        { "only the first separator splits", "A / B / C", "D / E / F", "", "Jazz", "B / C", "D", "E / F", std::nullopt,
            "Jazz" },
        { "an album without an artist", "Album", "Title", "", "", "Album", "", "Title", std::nullopt, std::nullopt },
        { "an empty artist before the separator", "Artist / Album", " / Title", "", "", "Album", "", "Title",
            std::nullopt, std::nullopt },
        { "nothing known", "", "", "", "", "", "", "", std::nullopt, std::nullopt },
    };
    // Each case tags a fresh table. A track line with its own artist wins over the album's:
    // "Various / Sampler" with "Guest / Second" gives Album "Sampler", Artist "Guest", Title
    // "Second".
    for (const Case& c : cases) {
        Cddb::DiscInfo disc;
        disc.album = c.album;
        disc.year = c.year;
        disc.genre = c.genre;
        DiscTrack track;
        track.number = 7;
        track.title = c.title;
        InfoTable info;
        tagTrack(info, disc, track);
        EXPECT_EQ(item(info, InfoItem::Album), c.expectedAlbum) << c.name;
        EXPECT_EQ(item(info, InfoItem::Artist), c.expectedArtist) << c.name;
        EXPECT_EQ(item(info, InfoItem::Title), c.expectedTitle) << c.name;
        EXPECT_EQ(item(info, InfoItem::TrackNumber), "7") << c.name;
        EXPECT_EQ(item(info, InfoItem::Date), c.expectedYear) << c.name;
        EXPECT_EQ(item(info, InfoItem::Genre), c.expectedGenre) << c.name;
    }
}

} // namespace
