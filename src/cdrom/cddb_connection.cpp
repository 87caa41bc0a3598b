/*
 * Makes one HTTP/1.0 GET over a nonblocking socket, with poll bounding each wait on its own, so
 * the whole fetch can take longer than one timeout. connectTo tries the resolved addresses in
 * turn, the request is sent in pieces, and the answer is fed to HttpAnswer, whose room sizes every
 * recv, until it is Complete or Failed. Only a failed connect sets cannotConnect; a later failure
 * returns without setting ok.
 */
#include "cdrom/cddb_connection.h"

#include <algorithm>
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Cddb {
namespace {

// Closes the socket it holds.
class Socket {
public:
    explicit Socket(int descriptor)
        : descriptor_(descriptor)
    {
    }
    // Copies are deleted so each descriptor is closed once.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// True when poll reports the descriptor ready, which includes error or hang-up states that the
// following send or recv then reveals; an interrupted poll starts again with the full timeout.
bool waitFor(int descriptor, short events, int timeoutMilliseconds)
{
    pollfd watched { descriptor, events, 0 };
    int ready;
    do
        ready = ::poll(&watched, 1, timeoutMilliseconds);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// A connected socket to one of the host's addresses, or -1.
int connectTo(const Address& address, int timeoutMilliseconds)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(address.port);
    if (::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int connected = -1;
    // Addresses are tried until one connects, at once or, after EINPROGRESS, once it turns
    // writable and SO_ERROR reads 0. Each failed socket is closed, and SOCK_CLOEXEC keeps the
    // socket out of child processes.
    for (addrinfo* entry = found; entry && connected < 0; entry = entry->ai_next) {
        int descriptor
            = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, entry->ai_protocol);
        if (descriptor < 0)
            continue;
        int error = 0;
        socklen_t size = sizeof error;
        if (::connect(descriptor, entry->ai_addr, entry->ai_addrlen) == 0
            || (errno == EINPROGRESS && waitFor(descriptor, POLLOUT, timeoutMilliseconds)
                && ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0))
            connected = descriptor;
        else
            ::close(descriptor);
    }
    ::freeaddrinfo(found);
    return connected;
}

} // namespace

DiscLookup::Fetched fetchOverConnection(const Address& address, const std::string& request, int timeoutMilliseconds)
{
    DiscLookup::Fetched fetched;
    Socket socket(connectTo(address, timeoutMilliseconds));
    if (socket.descriptor() < 0) {
        fetched.cannotConnect = true;
        return fetched;
    }
    // HTTP/1.0 has the server close the connection after answering, which closed() needs when no
    // Content-Length is given.
    std::string text = "GET " + address.path + request + " HTTP/1.0\r\nHost: " + address.host + "\r\n\r\n";
    for (size_t sent = 0; sent < text.size();) {
        if (!waitFor(socket.descriptor(), POLLOUT, timeoutMilliseconds))
            return fetched;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t written = ::send(socket.descriptor(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return fetched;
        sent += written > 0 ? static_cast<size_t>(written) : 0;
    }
    HttpAnswer answer;
    std::vector<char> block(16384);
    while (answer.state() == HttpAnswer::State::Reading) {
        if (!waitFor(socket.descriptor(), POLLIN, timeoutMilliseconds))
            return fetched;
        ssize_t got = ::recv(socket.descriptor(), block.data(), std::min(block.size(), answer.room()), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got < 0)
            return fetched;
        // A return of 0 is the peer closing; closed() then settles the state, which ends the loop.
        if (got == 0)
            answer.closed();
        else
            answer.take(block.data(), static_cast<size_t>(got));
    }
    if (answer.state() != HttpAnswer::State::Complete)
        return fetched;
    fetched.ok = true;
    fetched.lines = answer.lines();
    return fetched;
}

} // namespace Cddb
