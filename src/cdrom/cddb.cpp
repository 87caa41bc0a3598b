/*
 * Builds the query and read requests for the track database, checks the lines a server answers,
 * and keeps the cache file's text. A query's answer goes through splitLines and parseQueryAnswer,
 * whose matches carry only category and identifier words that passed validCategory and
 * validIdentifier on to readRequest. A read response or a cache file goes through parseEntry into
 * DiscInfo, and cacheText writes DiscInfo back in the key form parseEntry reads.
 */
#include "cdrom/cddb.h"

#include "cdrom/cd_status.h"

#include <charconv>
#include <cstdio>

namespace Cddb {

namespace {

// Ends every request; the version text goes in unchanged.
std::string hello(const std::string& version)
{
    // A fixed word where a host name would go: the machine's name is not
    // the server's business.
    return "&hello=anonymous+ostrevan+Ostrevan+" + version + "&proto=" + std::to_string(protocolLevel);
}

// Takes up to count words split at runs of spaces, not tabs; rest gets what follows, its leading
// spaces dropped. Example: "rock  1a2b3c4d  Some Album" with count 2 gives rock and 1a2b3c4d, and
// rest "Some Album".
std::vector<std::string> words(const std::string& line, size_t count, std::string* rest)
{
    std::vector<std::string> found;
    size_t at = 0;
    while (found.size() < count) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size())
            break;
        size_t end = line.find(' ', at);
        found.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    if (rest) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        *rest = line.substr(std::min(at, line.size()));
    }
    return found;
}

// title is set even when the checks then fail; parseQueryAnswer refuses the answer on a false
// return, so that title is never used.
bool matchFrom(const std::string& line, Match& match)
{
    std::vector<std::string> parts = words(line, 2, &match.title);
    if (parts.size() < 2 || !validCategory(parts[0]) || !validIdentifier(parts[1]))
        return false;
    match.category = parts[0];
    match.identifier = parts[1];
    return true;
}

} // namespace

bool validCategory(const std::string& word)
{
    if (word.empty() || word.size() > 64)
        return false;
    for (char c : word)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

bool validIdentifier(const std::string& word)
{
    if (word.size() != 8)
        return false;
    for (char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// The last entry is taken as the end, so n entries send n-1 offsets, each start times 75 rounded
// to nearest; the end is truncated, the 0.001 covering a value just below a whole number. Example:
// starts 2.0, 185.4 and 2803.2 give "+2+150+13905+2803"; no tracks give "+0+0".
std::string queryRequest(uint32_t identifier, const DiscTracks& tracks, const std::string& version)
{
    size_t count = tracks.empty() ? 0 : tracks.size() - 1;
    char head[64];
    std::snprintf(head, sizeof head, "?cmd=cddb+query+%08x+%zu+", identifier, count);
    std::string request = head;
    for (size_t i = 0; i < count; ++i)
        request += std::to_string(static_cast<long long>(tracks[i].start * 75.0 + 0.5)) + "+";
    double length = tracks.empty() ? 0.0 : tracks.back().start;
    request += std::to_string(static_cast<long long>(length + 0.001));
    return request + hello(version);
}

// Both words go in unchecked, so only words that passed validCategory and validIdentifier belong
// here.
std::string readRequest(const std::string& category, const std::string& identifier, const std::string& version)
{
    return "?cmd=cddb+read+" + category + "+" + identifier + hello(version);
}

std::optional<Address> parseAddress(const std::string& text)
{
    std::string address;
    for (char c : text)
        address += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (address.rfind("http://", 0) == 0)
        address.erase(0, 7);
    size_t slash = address.find('/');
    Address result;
    std::string host = address.substr(0, slash);
    result.path = slash == std::string::npos ? "/" : address.substr(slash);
    for (char c : result.path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return std::nullopt;
    size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        unsigned port = 0;
        const char* begin = host.data() + colon + 1;
        const char* end = host.data() + host.size();
        auto [stop, failure] = std::from_chars(begin, end, port);
        if (failure != std::errc() || stop != end || begin == end || port == 0 || port > 65535)
            return std::nullopt;
        result.port = static_cast<uint16_t>(port);
        host.erase(colon);
    }
    if (host.empty())
        return std::nullopt;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return std::nullopt;
    result.host = host;
    return result;
}

QueryAnswer parseQueryAnswer(const std::vector<std::string>& lines)
{
    QueryAnswer answer;
    const std::string first = lines.empty() ? std::string() : lines[0];
    // Every refusal drops matches already taken and shows the CouldNotRetrieve text, plus the
    // server's first line when it starts with a digit 1 to 9.
    auto refuse = [&] {
        answer.accepted = false;
        answer.matches.clear();
        answer.message = CdStatus::text(CdStatus::CouldNotRetrieve);
        if (!first.empty() && first[0] > '0' && first[0] <= '9')
            answer.message += "\n" + first;
        return answer;
    };
    // A code must start with 2 and not have 2 in third place: 200 and 211 pass, 202 is refused.
    if (first.size() < 3 || first[0] != '2' || first[2] == '2')
        return refuse();
    // A second digit 1 means matches on their own lines: with up to three lines only lines[1]
    // counts, otherwise every line between the first and the last, which is skipped as the list's
    // end. One bad line refuses all.
    if (first[1] == '1') {
        if (lines.size() <= 3) {
            Match match;
            if (lines.size() < 2 || !matchFrom(lines[1], match))
                return refuse();
            answer.matches.push_back(match);
        } else {
            for (size_t i = 1; i + 1 < lines.size(); ++i) {
                Match match;
                if (!matchFrom(lines[i], match))
                    return refuse();
                answer.matches.push_back(match);
            }
        }
    } else {
        // Otherwise the match follows the code and a space, as in "200 rock 1a2b3c4d Title".
        Match match;
        if (!matchFrom(first.substr(std::min<size_t>(4, first.size())), match))
            return refuse();
        answer.matches.push_back(match);
    }
    answer.accepted = true;
    return answer;
}

// Each value is appended to what its key already holds, so split lines join: "TTITLE3=Part" then
// "TTITLE3= Two" give "Part Two". Lines without '=' and unknown keys are ignored.
DiscInfo parseEntry(const std::vector<std::string>& lines, size_t tracks, size_t firstLine)
{
    DiscInfo info;
    info.titles.resize(tracks);
    for (size_t i = firstLine; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "DTITLE")
            info.album += value;
        else if (key == "DYEAR")
            info.year += value;
        else if (key == "DGENRE")
            info.genre += value;
        else if (key.rfind("TTITLE", 0) == 0) {
            // Only whole decimal digits below tracks count: "TTITLE" alone, or "TTITLE10" on a
            // ten-track disc, is dropped.
            size_t number = 0;
            const char* begin = key.data() + 6;
            const char* end = key.data() + key.size();
            auto [stop, failure] = std::from_chars(begin, end, number);
            if (failure == std::errc() && stop == end && begin != end && number < tracks)
                info.titles[number] += value;
        }
    }
    return info;
}

std::string cacheFileName(uint32_t identifier)
{
    char name[9];
    std::snprintf(name, sizeof name, "%08X", identifier);
    return name;
}

// A final line feed adds no empty line, an empty body gives no lines, and blank lines inside stay
// as empty strings.
std::vector<std::string> splitLines(const std::string& body)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        std::string line = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end == std::string::npos ? body.size() : end + 1;
    }
    return lines;
}

std::string cacheText(uint32_t identifier, const DiscInfo& info)
{
    // One line per value whatever was typed into it.
    auto line = [](const std::string& key, std::string value) {
        for (char& c : value)
            if (c == '\n' || c == '\r')
                c = ' ';
        return key + "=" + value + "\n";
    };
    // parseEntry's default firstLine of 1 passes over this DDISCID line.
    std::string text = line("DDISCID", cacheFileName(identifier));
    text += line("DTITLE", info.album) + line("DYEAR", info.year) + line("DGENRE", info.genre);
    for (size_t i = 0; i < info.titles.size(); ++i)
        text += line("TTITLE" + std::to_string(i), info.titles[i]);
    return text;
}

} // namespace Cddb
