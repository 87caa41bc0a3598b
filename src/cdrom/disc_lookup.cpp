/*
 * Looks a disc up in two fetches through the fetch callback: a query built from the identifier and
 * tracks, then a read of one match. Several matches go to choose. Every failure passes through one
 * lambda that sets the message, and only a fully read entry sets found.
 */
#include "cdrom/disc_lookup.h"

#include "cdrom/cd_status.h"

DiscLookup::Outcome DiscLookup::run(uint32_t identifier, const DiscTracks& tracks) const
{
    Outcome outcome;
    // A cancel tells nothing; a server that never answered tells so
    // whatever else went wrong.
    auto fail = [&](const Fetched& fetched, std::string message) {
        if (fetched.cancelled)
            message.clear();
        else if (fetched.cannotConnect)
            message = CdStatus::text(CdStatus::CannotConnect);
        outcome.message = message;
        return outcome;
    };
    const std::string couldNot = CdStatus::text(CdStatus::CouldNotRetrieve);
    Fetched query = fetch(Cddb::queryRequest(identifier, tracks, version), CdStatus::QueryingForDisc);
    if (!query.ok)
        return fail(query, couldNot);
    Cddb::QueryAnswer answer = Cddb::parseQueryAnswer(query.lines);
    if (!answer.accepted)
        return fail(query, answer.message);
    size_t chosen = 0;
    if (answer.matches.size() > 1) {
        int index = choose ? choose(answer.matches) : -1;
        // When there is no chooser, or the index lies outside the list, the lookup ends with found
        // false and no message.
        if (index < 0 || index >= static_cast<int>(answer.matches.size()))
            return outcome;
        chosen = static_cast<size_t>(index);
    }
    const Cddb::Match& match = answer.matches[chosen];
    Fetched read
        = fetch(Cddb::readRequest(match.category, match.identifier, version), CdStatus::ReadingDiscInformation);
    if (!read.ok)
        return fail(read, couldNot);
    // The read answer's first line must start with '2' and must not have '2' as its third
    // character: "210" passes and "202" fails. On failure that line is added to the message.
    if (read.lines.empty() || read.lines[0].size() < 3 || read.lines[0][0] != '2' || read.lines[0][2] == '2')
        return fail(read, couldNot + (read.lines.empty() ? std::string() : "\n" + read.lines[0]));
    outcome.info = Cddb::parseEntry(read.lines, tracks.empty() ? 0 : tracks.size() - 1);
    outcome.found = true;
    return outcome;
}
