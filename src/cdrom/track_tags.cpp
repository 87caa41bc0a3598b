/*
 * Splits the album and title lines at " / " and writes the parts, the number and the disc's
 * optional fields into the track's info table.
 */
#include "cdrom/track_tags.h"

#include <string>

namespace {

// "Artist / Name": takes the artist off the front of text when it has one.
void splitArtist(std::string& text, std::string& artist)
{
    constexpr char separator[] = " / ";
    size_t split = text.find(separator);
    if (split == std::string::npos)
        return;
    artist = text.substr(0, split);
    // Removes the artist and the three-byte separator: "A / B / C" gives artist "A" and text "B /
    // C".
    text.erase(0, split + sizeof separator - 1);
}

} // namespace

void tagTrack(InfoTable& info, const Cddb::DiscInfo& disc, const DiscTrack& track)
{
    std::string album = disc.album, albumArtist;
    splitArtist(album, albumArtist);
    // artist starts as the album's artist and is replaced only when the title carries its own.
    std::string title = track.title, artist = albumArtist;
    splitArtist(title, artist);
    info.Set(InfoItem::Album, album.c_str());
    info.Set(InfoItem::Artist, artist.c_str());
    info.Set(InfoItem::Title, title.c_str());
    info.Set(InfoItem::TrackNumber, std::to_string(track.number).c_str());
    if (!disc.genre.empty())
        info.Set(InfoItem::Genre, disc.genre.c_str());
    if (!disc.year.empty())
        info.Set(InfoItem::Date, disc.year.c_str());
}
