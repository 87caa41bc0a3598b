#pragma once

#include "cdrom/cddb.h"
#include "cdrom/cddb_answer.h"
#include "cdrom/disc_lookup.h"

#include <string>

// One HTTP/1.0 GET to the track database server over a plain socket: the
// command line's fetch, blocking, each wait bounded by the timeout, its
// answer read as HttpAnswer reads the editor's.
namespace Cddb {

constexpr int fetchTimeoutMilliseconds = 30000;

// `request` follows the address's path (the query part).
DiscLookup::Fetched fetchOverConnection(
    const Address& address, const std::string& request, int timeoutMilliseconds = fetchTimeoutMilliseconds);

} // namespace Cddb
