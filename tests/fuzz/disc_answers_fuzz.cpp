// libFuzzer target: any bytes as a drive's answer (table of contents,
// session lead-out, capabilities page, inquiry) or as a track database
// server's lines (query answer, entry, server address). The first byte
// chooses the reader; the rest is given in a buffer of exactly its size, so
// a read past the answer is caught. What a query answer offers must be
// usable in the next request.
#include "cdrom/cddb.h"
#include "cdrom/cddb_answer.h"
#include "cdrom/scsi_replies.h"
#include "text_lines.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int length = static_cast<int>(size - 1);
    auto answer = std::make_unique<uint8_t[]>(size - 1);
    std::copy(data + 1, data + size, answer.get());
    const std::string text(reinterpret_cast<const char*>(answer.get()), size - 1);
    switch (data[0] % 8) {
    case 0:
        if (auto toc = parseToc(answer.get(), length))
            for (const TocEntry& entry : toc->entries)
                if (entry.sector() < 0)
                    __builtin_trap();
        break;
    case 1:
        parseFirstSessionLeadOut(answer.get(), length);
        break;
    case 2:
        if (parseMaximumSpeed(answer.get(), length) < 0)
            __builtin_trap();
        break;
    case 3:
        if (parseInquiryName(answer.get(), length).size() > 28)
            __builtin_trap();
        break;
    case 4: {
        const Cddb::QueryAnswer query = Cddb::parseQueryAnswer(linesOf(text));
        for (const Cddb::Match& match : query.matches)
            if (!Cddb::validCategory(match.category) || !Cddb::validIdentifier(match.identifier))
                __builtin_trap();
        break;
    }
    case 5: {
        const size_t tracks = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
        const Cddb::DiscInfo info = Cddb::parseEntry(linesOf(text), tracks);
        if (info.titles.size() > tracks)
            __builtin_trap();
        break;
    }
    case 6:
        if (auto address = Cddb::parseAddress(text))
            if (address->host.empty() || address->path.empty() || address->path[0] != '/')
                __builtin_trap();
        break;
    default: {
        // The HTTP answer in pieces of the size the next byte says, as the
        // network might cut it; a complete answer keeps to its limits.
        if (text.empty())
            break;
        const size_t piece = static_cast<uint8_t>(text[0]) + 1;
        Cddb::HttpAnswer http;
        for (size_t at = 1; at < text.size() && http.state() == Cddb::HttpAnswer::State::Reading; at += piece)
            http.take(text.data() + at, std::min({ piece, text.size() - at, http.room() }));
        if (http.closed() == Cddb::HttpAnswer::State::Complete) {
            const long long body = static_cast<long long>(http.bodySize());
            if (body > Cddb::bodyLimit || (http.contentLength() > 0 && body != http.contentLength()))
                __builtin_trap();
            http.lines();
        }
    }
    }
    return 0;
}
