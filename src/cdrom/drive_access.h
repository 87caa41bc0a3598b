#pragma once

#include "cdrom/scsi_commands.h"

#include <array>
#include <cstdint>
#include <string>

// One command for a drive: the block, its data, and what the drive
// answered (status, sense data, bytes moved).
struct DriveRequest {
    enum Direction { None, In, Out };
    enum Status { Pending = 0, Done = 1, Failed = 4 };

    CommandBlock command;
    Direction direction = None;
    uint8_t* data = nullptr;
    int length = 0;
    int transferred = 0; // bytes the drive delivered
    int status = Pending;
    std::array<uint8_t, 32> sense {};
    int senseLength = 14;

    // The additional sense code of a failed command (sense byte 12).
    uint8_t additionalSense() const { return sense[12]; }
};

// A way to reach CD drives: lists them, selects one, and executes command
// blocks on the selected one.
class DriveAccess {
public:
    virtual ~DriveAccess() = default;
    virtual int enumerate() = 0;
    // A CD status: 0, 12 for an index outside the list, 5 when the drive
    // cannot be opened.
    virtual int select(int index) = 0;
    // 0 with the request's status Done, else 11 with status Failed and the
    // sense data filled in.
    virtual int execute(DriveRequest& request) = 0;
    // Where device `index` lives (a device path), for messages and choice
    // by name.
    virtual std::string location(int index) const = 0;
};

// Fills a failed request's sense data in fixed format.
void setSense(DriveRequest& request, uint8_t key, uint8_t additional, uint8_t qualifier = 0);
