#pragma once

#include <array>
#include <cstdint>

// The SCSI/MMC command blocks CD reading sends, and the sizes of their
// answers. Multi-byte numbers are big-endian.
struct CommandBlock {
    std::array<uint8_t, 16> bytes {};
    int length = 0;

    uint8_t operation() const { return bytes[0]; }
};

namespace ScsiCommand {

constexpr uint8_t testUnitReadyCode = 0x00;
constexpr uint8_t inquiryCode = 0x12;
constexpr uint8_t modeSenseCode = 0x1A;
constexpr uint8_t readTocCode = 0x43;
constexpr uint8_t setSpeedCode = 0xBB;
constexpr uint8_t readCdCode = 0xBE;

constexpr int inquiryLength = 36;
constexpr int tocLength = 804;
constexpr int fullTocLength = 2204;
constexpr int modeSenseLength = 26;
constexpr int capabilitiesPage = 0x2A;
constexpr int sectorBytes = 2352;
constexpr int sectorFrames = 588;
constexpr int leadInSectors = 150;
constexpr uint8_t leadOutTrack = 0xAA;

CommandBlock testUnitReady();
CommandBlock inquiry();
// Format 0 in MSF from track 1.
CommandBlock readToc();
// Format 2 (full TOC) of session 1.
CommandBlock readFullToc();
CommandBlock modeSenseCapabilities();
CommandBlock setSpeed(int kilobytesPerSecond);
// CD-DA sectors, all 2352 bytes each, from a logical block address.
CommandBlock readCd(int32_t blockAddress, int sectors);

} // namespace ScsiCommand
