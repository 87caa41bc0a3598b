#pragma once

#include "cdrom/cddb.h"
#include "cdrom/disc_lookup.h"

#include <string>

// One HTTP/1.0 GET to the track database server over a plain socket: the
// command line's fetch, blocking, each wait bounded by the timeout. The
// answer is untrusted and read by the editor's rules: the status line must
// say 200, the header may take headerLimit bytes, a Content-Length that is
// not a positive number counts as unknown, and a body beyond bodyLimit
// fails the fetch.
namespace Cddb {

constexpr long long bodyLimit = 1 << 20;
constexpr long long headerLimit = 64 * 1024;
constexpr int fetchTimeoutMilliseconds = 30000;

// `request` follows the address's path (the query part).
DiscLookup::Fetched fetchOverConnection(
    const Address& address, const std::string& request, int timeoutMilliseconds = fetchTimeoutMilliseconds);

} // namespace Cddb
