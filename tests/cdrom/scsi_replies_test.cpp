#include "cdrom/disc_tracks.h"
#include "cdrom/scsi_replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

DiscTracks tracksAt(std::vector<double> starts)
{
    DiscTracks tracks;
    for (size_t i = 0; i < starts.size(); ++i) {
        DiscTrack track;
        track.number = i + 1 == starts.size() ? 0xAA : static_cast<int>(i) + 1;
        track.start = starts[i];
        tracks.push_back(track);
    }
    return tracks;
}

TEST(DiscIdentifier, FollowsTheTrackDatabaseRule)
{
    std::vector<double> sum300(11, 999.0 + 74 / 75.0); // digit sum 27 each, fractions ignored
    sum300.push_back(3.0);
    sum300.push_back(1999.0);
    struct Case {
        std::vector<double> starts; // the lead-out last
        uint32_t identifier;
    } cases[] = {
        // 2, 190, 360: digit sums 2 + 10 + 9; 538 s; 3 tracks.
        { { 2.0, 190 + 40 / 75.0, 360.0, 540.0 }, 0x15021A03 },
        // A digit sum of 300 counts as 45; 1000 s; 12 tracks.
        { sum300, 45u << 24 | 1000u << 8 | 12u },
        // No lead-out after the track: no disc.
        { { 2.0 }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(discIdentifier(tracksAt(c.starts)), c.identifier) << c.starts.size();
}

std::vector<uint8_t> tocAnswer(int declaredLength, int descriptors)
{
    std::vector<uint8_t> answer(4 + 8 * descriptors);
    answer[0] = static_cast<uint8_t>(declaredLength >> 8);
    answer[1] = static_cast<uint8_t>(declaredLength);
    answer[2] = 1;
    answer[3] = static_cast<uint8_t>(descriptors - 1);
    for (int i = 0; i < descriptors; ++i) {
        answer[4 + 8 * i + 2] = static_cast<uint8_t>(i + 1 == descriptors ? 0xAA : i + 1);
        answer[4 + 8 * i + 6] = static_cast<uint8_t>(2 + i);
    }
    return answer;
}

TEST(TocAnswer, IsReadOnlyWithinWhatCameAndWhatItDeclares)
{
    struct Case {
        int declared, descriptors, delivered;
        size_t entries;
    } cases[] = {
        { 2 + 3 * 8, 3, 4 + 3 * 8, 3 },
        { 2 + 3 * 8, 3, 4 + 2 * 8 + 5, 2 }, // cut short in the third descriptor
        { 0xFFFF, 3, 4 + 3 * 8, 3 }, // a length claiming far more than came
        { 2 + 1 * 8, 3, 4 + 3 * 8, 1 }, // declares fewer than the buffer holds
        { 2, 0, 4, 0 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> answer = tocAnswer(c.declared, c.descriptors);
        // Only what was delivered lives on the heap, so a read past it shows.
        std::vector<uint8_t> delivered(answer.begin(), answer.begin() + c.delivered);
        std::optional<Toc> toc = parseToc(delivered.data(), c.delivered);
        ASSERT_TRUE(toc);
        EXPECT_EQ(toc->entries.size(), c.entries) << c.declared << " " << c.delivered;
    }
    uint8_t header[3] = { 0, 10, 1 };
    EXPECT_FALSE(parseToc(header, 3));
}

TEST(ModeSenseAnswer, FindsThePageAfterTheBlockDescriptors)
{
    auto answer = [](int descriptorBytes, uint8_t pageCode) {
        std::vector<uint8_t> bytes(4 + descriptorBytes + 14, 0xEE);
        bytes[0] = static_cast<uint8_t>(bytes.size() - 1);
        bytes[3] = static_cast<uint8_t>(descriptorBytes);
        uint8_t* page = bytes.data() + 4 + descriptorBytes;
        page[0] = pageCode;
        page[1] = 20;
        page[8] = 0x1B;
        page[9] = 0x90; // 7056 kB/s
        return bytes;
    };
    struct Case {
        int descriptorBytes;
        uint8_t pageCode;
        int cut; // bytes delivered fewer than built
        int speed;
    } cases[] = {
        { 0, 0x2A, 0, 7056 }, { 8, 0x2A, 0, 7056 }, { 8, 0x2A | 0x80, 0, 7056 }, // the saveable bit
        { 8, 0x0E, 0, 0 }, // another page
        { 8, 0x2A, 5, 0 }, // the speed not delivered
        { 200, 0x2A, 0, 0 }, // descriptors said to run past the answer
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = answer(std::min(c.descriptorBytes, 8), c.pageCode);
        if (c.descriptorBytes > 8)
            bytes[3] = static_cast<uint8_t>(c.descriptorBytes);
        bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
        EXPECT_EQ(parseMaximumSpeed(bytes.data(), static_cast<int>(bytes.size())), c.speed) << c.descriptorBytes;
    }
}

TEST(InquiryAnswer, GivesTheNameWithUnprintablesBlank)
{
    std::string name = "VENDOR  Drive\r\nX'; --   1.0 ";
    ASSERT_EQ(name.size(), 28u);
    uint8_t answer[36] = {};
    std::memcpy(answer + 8, name.data(), 28);
    EXPECT_EQ(parseInquiryName(answer, 36), "VENDOR  Drive  X'; --   1.0 ");
    EXPECT_EQ(parseInquiryName(answer, 12), "VEND");
}

} // namespace
