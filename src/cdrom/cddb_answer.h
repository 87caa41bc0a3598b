#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Cddb {

constexpr long long bodyLimit = 1 << 20;
constexpr long long headerLimit = 64 * 1024;

// The track database server's HTTP answer, read as it arrives by the
// editor's fetch and the command line's alike. It is untrusted: the status
// line must say 200, the header may take headerLimit bytes, a
// Content-Length that is not a positive number counts as unknown, a body
// beyond bodyLimit fails, and a body of known length ends there.
class HttpAnswer {
public:
    enum class State { Reading, Complete, Failed };

    // The most bytes the next read should take: what still fits under the
    // limits, and one more to see them broken.
    size_t room() const;
    State take(const char* bytes, size_t size);
    // The server closed the connection: the body is what came, when the
    // header did and gave no length (a body short of its length was cut).
    State closed();

    State state() const { return state_; }
    bool headerDone() const { return headerDone_; }
    long long contentLength() const { return contentLength_; } // -1 when unknown
    size_t bodySize() const { return headerDone_ ? buffer_.size() : 0; }
    // The body split into lines, once complete.
    std::vector<std::string> lines() const;

private:
    bool readHeader();

    std::string buffer_;
    bool headerDone_ = false;
    long long contentLength_ = -1;
    State state_ = State::Reading;
};

} // namespace Cddb
