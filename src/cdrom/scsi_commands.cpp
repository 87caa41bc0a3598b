/*
 * Builds the command blocks CD reading sends. Each starts as a zeroed block of the command's
 * length with its operation code in byte 0, and only the fields that command needs are filled
 * after that. Answer sizes written into allocation-length fields come from the header's constants,
 * so a buffer sized from the same constant holds everything the drive may send.
 */
#include "cdrom/scsi_commands.h"

namespace ScsiCommand {

namespace {

CommandBlock block(int length, uint8_t operation)
{
    CommandBlock command;
    command.length = length;
    command.bytes[0] = operation;
    return command;
}

// Writes the low 16 bits of value high byte first at bytes at and at+1, and drops any higher bits:
// 0x12345 stores 0x23, 0x45.
void put16(CommandBlock& command, int at, unsigned value)
{
    command.bytes[at] = static_cast<uint8_t>(value >> 8);
    command.bytes[at + 1] = static_cast<uint8_t>(value);
}

} // namespace

CommandBlock testUnitReady()
{
    return block(6, testUnitReadyCode);
}

CommandBlock inquiry()
{
    CommandBlock command = block(6, inquiryCode);
    command.bytes[4] = inquiryLength;
    return command;
}

CommandBlock readToc()
{
    CommandBlock command = block(10, readTocCode);
    command.bytes[1] = 0x02;
    command.bytes[6] = 1;
    put16(command, 7, tocLength);
    return command;
}

CommandBlock readFullToc()
{
    CommandBlock command = block(10, readTocCode);
    command.bytes[1] = 0x02;
    command.bytes[2] = 2;
    command.bytes[6] = 1;
    put16(command, 7, fullTocLength);
    return command;
}

CommandBlock modeSenseCapabilities()
{
    CommandBlock command = block(6, modeSenseCode);
    command.bytes[2] = capabilitiesPage;
    command.bytes[4] = modeSenseLength;
    return command;
}

CommandBlock setSpeed(int kilobytesPerSecond)
{
    CommandBlock command = block(12, setSpeedCode);
    put16(command, 2, static_cast<unsigned>(kilobytesPerSecond) & 0xFFFF);
    put16(command, 4, 0xFFFF);
    return command;
}

CommandBlock readCd(int32_t blockAddress, int sectors)
{
    CommandBlock command = block(12, readCdCode);
    command.bytes[1] = 0x04;
    // The address is sent as its 32-bit two's-complement pattern, so a negative address goes out
    // as is: -150 becomes 0xFFFFFF6A.
    auto address = static_cast<uint32_t>(blockAddress);
    command.bytes[2] = static_cast<uint8_t>(address >> 24);
    command.bytes[3] = static_cast<uint8_t>(address >> 16);
    command.bytes[4] = static_cast<uint8_t>(address >> 8);
    command.bytes[5] = static_cast<uint8_t>(address);
    put16(command, 7, static_cast<unsigned>(sectors) & 0xFFFF);
    command.bytes[9] = 0xF8;
    return command;
}

} // namespace ScsiCommand
