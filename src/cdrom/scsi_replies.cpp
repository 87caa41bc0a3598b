/*
 * Decodes drive answers to READ TOC, MODE SENSE and INQUIRY into plain values. The TOC and speed
 * parsers first clamp their view to the smaller of the delivered bytes and the answer's own length
 * field, and then work only inside that view.
 */
#include "cdrom/scsi_replies.h"

#include <algorithm>

namespace {

int read16(const uint8_t* at)
{
    return at[0] << 8 | at[1];
}

// The bytes an answer holds: what came, and no more than its own length
// field (counting the field itself) says.
int answered(const uint8_t* data, int length, int lengthField)
{
    if (length < lengthField)
        return 0;
    // The length field counts only the bytes after itself, so its own size is added: a TOC header
    // of 0x00 0x12 means 18 + 2 = 20 bytes.
    int declared = (lengthField == 2 ? read16(data) : data[0]) + lengthField;
    return std::min(declared, length);
}

} // namespace

std::optional<Toc> parseToc(const uint8_t* data, int length)
{
    int size = answered(data, length, 2);
    if (size < 4)
        return std::nullopt;
    Toc toc;
    toc.firstTrack = data[2];
    toc.lastTrack = data[3];
    // Descriptors are 8 bytes each after the 4-byte header, and a trailing partial descriptor is
    // dropped.
    for (int at = 4; at + 8 <= size; at += 8) {
        const uint8_t* descriptor = data + at;
        TocEntry entry;
        entry.control = descriptor[1] & 0x0F;
        entry.track = descriptor[2];
        entry.minutes = descriptor[5];
        entry.seconds = descriptor[6];
        entry.frames = descriptor[7];
        toc.entries.push_back(entry);
    }
    return toc;
}

std::optional<int64_t> parseFirstSessionLeadOut(const uint8_t* data, int length)
{
    int size = answered(data, length, 2);
    for (int at = 4; at + 11 <= size; at += 11) {
        const uint8_t* entry = data + at;
        // Full TOC entries are 11 bytes: byte 0 is the session, byte 3 the point, and bytes 8 to
        // 10 the minute, second and frame. 60:02:10 gives 270000 + 150 + 10 = 270160.
        if (entry[0] == 1 && entry[3] == 0xA2)
            return entry[8] * 4500LL + entry[9] * 75LL + entry[10];
    }
    return std::nullopt;
}

int parseMaximumSpeed(const uint8_t* data, int length)
{
    int size = answered(data, length, 1);
    if (size < 4)
        return 0;
    // Header byte 3 counts the block descriptor bytes, so the page starts after them.
    int page = 4 + data[3];
    if (page + 10 > size || (data[page] & 0x3F) != 0x2A)
        return 0;
    return read16(data + page + 8);
}

std::string parseInquiryName(const uint8_t* data, int length)
{
    std::string name;
    for (int at = 8; at < 36 && at < length; ++at) {
        char c = static_cast<char>(data[at]);
        name += c >= 0x20 && c < 0x7F ? c : ' ';
    }
    return name;
}
