/*
 * Tests the CDDB fetch over HTTP against a one-shot loopback server. The same answer cases run
 * through fetchOverConnection on a real socket and through HttpAnswer fed in pieces, so both
 * readers agree on status, Content-Length, the body limit and line splitting. Other tests check
 * the exact GET request sent and that a port with no listener reports cannotConnect.
 */
#include "cdrom/cddb_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A server on the loopback that answers one connection with `answer`
// after reading the request, and closes it; stopped with the test.
class OneAnswerServer {
public:
    explicit OneAnswerServer(std::string answer)
    {
        // The address is zeroed apart from family and host, so port 0 lets the system choose a
        // free port, which getsockname reads back.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // The thread accepts one connection and reads until the blank line that ends the request
        // headers, or until the peer closes. It then stores the request and sends the whole
        // answer, looping because send may write only part of it.
        thread_ = std::thread([this, answer = std::move(answer)] {
            int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            char buffer[4096];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            request_ = request;
            for (size_t sent = 0; sent < answer.size();) {
                // With MSG_NOSIGNAL, a client that has hung up does not raise SIGPIPE in the test
                // process; the send fails and the loop stops.
                ssize_t written = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (written <= 0)
                    break;
                sent += static_cast<size_t>(written);
            }
            ::close(connection);
        });
    }
    // Shutting the listener down lets a thread still waiting in accept return, so join cannot hang
    // when no client came.
    ~OneAnswerServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        // request() may already have joined the thread, and joining twice would throw.
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    // Only the path is given; the fetch appends the query to it directly, as the GET line in
    // SendsOneGetWithThePathAndHost shows.
    Cddb::Address address() const { return { "127.0.0.1", port_, "/~cddb/cddb.cgi" }; }
    // What the fetch sent, once it is over.
    std::string request()
    {
        // Joining makes sure request_ has been written before it is read. This works only once per
        // server.
        thread_.join();
        return request_;
    }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string request_;
};

struct AnswerCase {
    const char* name;
    std::string answer;
    bool ok;
    std::vector<std::string> lines;
};

// The answers a fetch must read, and those it must refuse.
std::vector<AnswerCase> answerCases()
{
    // The body is 34 bytes: 32 characters plus CR LF, which the first case's Content-Length
    // matches.
    const std::string body = "200 rock 15021a03 Artist / Album\r\n";
    // Lines come without their CR LF or LF. A Content-Length of 3 keeps only "200" and ignores the
    // rest. The header name matches in any case, and a body with no usable length runs to the
    // close.
    return {
        { "a body of its given length", "HTTP/1.0 200 OK\r\nContent-Length: 34\r\n\r\n" + body, true,
            { "200 rock 15021a03 Artist / Album" } },
        { "a body to the close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body + "more\n", true,
            { "200 rock 15021a03 Artist / Album", "more" } },
        { "a length shorter than what came", "HTTP/1.0 200 OK\r\ncontent-length: 3\r\n\r\n" + body, true, { "200" } },
        { "a length that is no number counts as unknown", "HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\n" + body, true,
            { "200 rock 15021a03 Artist / Album" } },
        { "a status other than 200", "HTTP/1.0 404 Not Found\r\n\r\n" + body, false, {} },
        { "a header too short to hold a status line", "\r\n\r\n" + body, false, {} },
        { "a status line cut before its code", "HTTP/1.0\r\n\r\n" + body, false, {} },
        { "a body cut before its given length", "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n" + body, false, {} },
        { "no header's end", "HTTP/1.0 200 OK\r\nContent-Length: 34\r\n", false, {} },
        { "a body past its limit", "HTTP/1.0 200 OK\r\n\r\n" + std::string(Cddb::bodyLimit + 1, 'a'), false, {} },
    };
}

// The command line's fetch reads them as the editor's does.
TEST(CddbConnection, AnswersAreReadByTheSameRulesAsTheEditors)
{
    for (const AnswerCase& c : answerCases()) {
        OneAnswerServer server(c.answer);
        DiscLookup::Fetched fetched = Cddb::fetchOverConnection(server.address(), "?cmd=x", 10000);
        EXPECT_EQ(fetched.ok, c.ok) << c.name;
        // A server answered in every case, so even a refused answer must not count as
        // cannotConnect.
        EXPECT_FALSE(fetched.cannotConnect) << c.name;
        EXPECT_EQ(fetched.lines, c.lines) << c.name;
    }
}

// However the network cuts an answer, it reads the same: here a byte at a
// time (the body-limit case in blocks, to stay quick), the connection
// closing after the last.
TEST(HttpAnswer, AnAnswerReadsTheSameInAnyPieces)
{
    for (const AnswerCase& c : answerCases()) {
        Cddb::HttpAnswer answer;
        // Pieces are one byte long, except that answers over 100000 bytes are fed in 4096-byte
        // blocks.
        size_t piece = c.answer.size() > 100000 ? 4096 : 1;
        // Feeding stops as soon as the state leaves Reading, so an answer completed or refused
        // early gets no more bytes.
        for (size_t at = 0; at < c.answer.size() && answer.state() == Cddb::HttpAnswer::State::Reading; at += piece)
            answer.take(c.answer.data() + at, std::min(piece, c.answer.size() - at));
        // closed() marks the end of the connection, which is what completes a body that has no
        // given length.
        answer.closed();
        EXPECT_EQ(answer.state() == Cddb::HttpAnswer::State::Complete, c.ok) << c.name;
        // Lines are compared for refused answers too, where they must be empty.
        EXPECT_EQ(answer.lines(), c.lines) << c.name;
    }
}

TEST(CddbConnection, SendsOneGetWithThePathAndHost)
{
    OneAnswerServer server("HTTP/1.0 200 OK\r\n\r\n210 ok\r\n");
    DiscLookup::Fetched fetched = Cddb::fetchOverConnection(server.address(), "?cmd=cddb+query+15021a03", 10000);
    EXPECT_TRUE(fetched.ok);
    // Path and query are joined with nothing between them, the version is HTTP/1.0, and the only
    // header is a Host header without a port.
    EXPECT_EQ(server.request(), "GET /~cddb/cddb.cgi?cmd=cddb+query+15021a03 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(CddbConnection, NoServerIsACannotConnect)
{
    Cddb::Address address;
    {
        // The server is destroyed before the fetch, so nothing listens on its port any more.
        OneAnswerServer closed("");
        address = closed.address();
    }
    DiscLookup::Fetched fetched = Cddb::fetchOverConnection(address, "?cmd=x", 10000);
    EXPECT_FALSE(fetched.ok);
    EXPECT_TRUE(fetched.cannotConnect);
}

} // namespace
