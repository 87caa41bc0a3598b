#pragma once

#include "audiofile/cue_list.h"
#include "cdrom/cddb.h"
#include "cdrom/disc_tracks.h"

// The information a saved track carries from the track database's answer
// (or the titles a user typed over it): the album line "Artist / Album"
// split at its first " / ", the track's title "Artist / Title" split the
// same way (a title without an artist takes the album's), the track's
// number, and the year and genre when the disc has them. The album,
// artist, title and number are always written, empty or not.
void tagTrack(InfoTable& info, const Cddb::DiscInfo& disc, const DiscTrack& track);
