/*
 * Reads an HTTP answer in pieces: take appends each block to one buffer, which holds header bytes
 * until readHeader accepts and removes the header, and only body bytes after. Call room before
 * each read, take with the bytes, closed when the peer closes, and lines once Complete; once
 * Complete or Failed, further input is ignored.
 */
#include "cdrom/cddb_answer.h"

#include "cdrom/cddb.h"

#include <charconv>

namespace Cddb {
namespace {

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

} // namespace

// Before the header ends, header and body share the buffer, so both limits count. The extra byte
// lets take see a limit broken, and the result never drops to 0, which recv would answer like a
// close. Example: 1048000 body bytes leave 577.
size_t HttpAnswer::room() const
{
    long long limit = headerDone_ ? bodyLimit : headerLimit + bodyLimit;
    long long left = limit - static_cast<long long>(buffer_.size()) + 1;
    return left > 0 ? static_cast<size_t>(left) : 1;
}

bool HttpAnswer::readHeader()
{
    // The status is checked as soon as 12 bytes are in, before the header has ended.
    if (buffer_.size() >= 12) {
        std::string status = upper(buffer_.substr(0, 12));
        if (status != "HTTP/1.1 200" && status != "HTTP/1.0 200")
            return false;
    }
    size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos)
        return static_cast<long long>(buffer_.size()) <= headerLimit;
    // A header that ends before a whole status line could say 200 is none.
    if (end < 12)
        return false;
    std::string header = upper(buffer_.substr(0, end));
    // Searched after a line break so the status line cannot match. A value counts only when its
    // digits run to the line's end and exceed 0: "0", "12abc" or a trailing space give -1.
    size_t field = header.find("\r\nCONTENT-LENGTH:");
    if (field != std::string::npos) {
        size_t at = field + 17;
        while (at < header.size() && header[at] == ' ')
            ++at;
        std::string digits = header.substr(at, 20);
        long long length = 0;
        auto [stop, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
        bool whole = failure == std::errc() && (stop == digits.data() + digits.size() || *stop == '\r');
        contentLength_ = whole && length > 0 ? length : -1;
    }
    // From here the buffer holds body bytes only.
    buffer_.erase(0, end + 4);
    headerDone_ = true;
    return true;
}

HttpAnswer::State HttpAnswer::take(const char* bytes, size_t size)
{
    if (state_ != State::Reading)
        return state_;
    buffer_.append(bytes, size);
    if (!headerDone_ && !readHeader())
        return state_ = State::Failed;
    if (!headerDone_)
        return state_;
    if (static_cast<long long>(buffer_.size()) > bodyLimit)
        return state_ = State::Failed;
    // Bytes past a known length are dropped.
    if (contentLength_ > 0 && static_cast<long long>(buffer_.size()) >= contentLength_) {
        buffer_.resize(static_cast<size_t>(contentLength_));
        state_ = State::Complete;
    }
    return state_;
}

HttpAnswer::State HttpAnswer::closed()
{
    // A body shorter than its given length was cut off on the way.
    if (state_ == State::Reading)
        state_ = headerDone_ && contentLength_ < 0 ? State::Complete : State::Failed;
    return state_;
}

std::vector<std::string> HttpAnswer::lines() const
{
    return state_ == State::Complete ? splitLines(buffer_) : std::vector<std::string>();
}

} // namespace Cddb
