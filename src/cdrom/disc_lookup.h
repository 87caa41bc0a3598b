#pragma once

#include "cdrom/cddb.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Looking a disc up in the track database: the query, a choice among
// several matches and the read, over whatever fetches the requests (the
// editor's window with Cancel, the command line's plain connection).
struct DiscLookup {
    struct Fetched {
        bool ok = false;
        bool cancelled = false;
        bool cannotConnect = false;
        std::vector<std::string> lines;
    };
    // Fetches the request (after the server's path), showing the CD status
    // text `status` while it runs where something shows it.
    std::function<Fetched(const std::string& request, int status)> fetch;
    // The index of the match chosen among several, or -1 for none; none
    // given takes none.
    std::function<int(const std::vector<Cddb::Match>& matches)> choose;
    std::string version = "0.1";

    struct Outcome {
        bool found = false;
        std::string message; // empty when there is nothing to tell
        Cddb::DiscInfo info;
    };
    Outcome run(uint32_t identifier, const DiscTracks& tracks) const;
};
