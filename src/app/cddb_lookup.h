#pragma once

#include "cdrom/cddb.h"
#include "cdrom/disc_lookup.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The editor's lookup of a disc in the track database (DiscLookup's rule),
// its choice among several matches shown as text, and the local cache of
// what was found.
struct CddbLookup {
    using Fetched = DiscLookup::Fetched;
    // Fetches the request (after the server's path) showing the CD status
    // text `status` while it runs.
    std::function<Fetched(const std::string& request, int status)> fetch;
    // The index of the match chosen among several, or -1 for none. The
    // texts are "[category] title", to be shown as plain text.
    std::function<int(const std::vector<QString>& choices)> choose;
    std::string version = "0.1";

    struct Outcome {
        bool found = false;
        QString message; // empty when there is nothing to show
        Cddb::DiscInfo info;
    };
    Outcome run(uint32_t identifier, const DiscTracks& tracks) const;
};

// The title cache (cdrom's title_cache) as the editor names it.
QString cddbCacheFolder();
std::optional<Cddb::DiscInfo> readCddbCache(uint32_t identifier, size_t tracks);
bool writeCddbCache(uint32_t identifier, const Cddb::DiscInfo& info);

// A fetch over the network through a modal window with Cancel, as the
// grabber makes it; `server` is "host[:port]/path".
CddbLookup::Fetched fetchWithWindow(
    const std::string& server, const std::string& request, int status, class QWidget* parent);
