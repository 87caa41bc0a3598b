#pragma once

#include "cdrom/disc_tracks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The track database protocol over HTTP: the requests sent, and the
// checking of what the server answers. Server text is untrusted: only a
// lower-case category word and eight hexadecimal digits ever go back into a
// request, and the cache file is named from our own identifier only.
namespace Cddb {

constexpr int protocolLevel = 5;
constexpr char defaultServer[] = "gnudb.gnudb.org/~cddb/cddb.cgi";
// The most of a cache file read back.
constexpr long long cacheLimit = 1 << 20;

// The request path parts after the script's address.
std::string queryRequest(uint32_t identifier, const DiscTracks& tracks, const std::string& version);
std::string readRequest(const std::string& category, const std::string& identifier, const std::string& version);

// A server address "host[:port]/path" (an "http://" before it is dropped;
// the whole text lower-cased): nullopt when the host or port is unusable.
struct Address {
    std::string host;
    uint16_t port = 80;
    std::string path; // from the first "/" on, "/" when none
};
std::optional<Address> parseAddress(const std::string& text);

// A database entry a query found.
struct Match {
    std::string category;
    std::string identifier; // eight hexadecimal digits
    std::string title; // the rest of the line, for choosing
};

struct QueryAnswer {
    bool accepted = false;
    std::string message; // when refused: what to show
    std::vector<Match> matches; // one for an exact match, more to choose from
};
// The lines of a query's response.
QueryAnswer parseQueryAnswer(const std::vector<std::string>& lines);

// The fields of a read response (and of a cache file).
struct DiscInfo {
    std::string album, year, genre;
    std::vector<std::string> titles; // one per track
};
// From the second line on, every "KEY=" line adds to its key's value.
DiscInfo parseEntry(const std::vector<std::string>& lines, size_t tracks, size_t firstLine = 1);

// The cache file's name and lines.
std::string cacheFileName(uint32_t identifier);
std::string cacheText(uint32_t identifier, const DiscInfo& info);

// Splits a body at line feeds, dropping the carriage return before each.
std::vector<std::string> splitLines(const std::string& body);

// Whether the words of a server line may be used as a category and an
// identifier.
bool validCategory(const std::string& word);
bool validIdentifier(const std::string& word);

} // namespace Cddb
