#pragma once

#include "cdrom/drive_access.h"

#include <string>
#include <vector>

// CD drives of this system through the kernel's SCSI generic requests on
// /dev/sr*. A drive that can be opened only for reading works in a limited
// mode where the speed is set through the CD-ROM driver instead.
class SgDrive : public DriveAccess {
public:
    SgDrive();
    ~SgDrive() override;

    int enumerate() override;
    int select(int index) override;
    int execute(DriveRequest& request) override;
    std::string location(int index) const override;

    bool limited() const { return limited_; }
    // Adds a device path to the list (as given on a command line).
    int addDevice(const std::string& path);

private:
    std::vector<std::string> devices_;
    bool listed_ = false;
    std::string open_;
    int handle_ = -1;
    bool limited_ = false;
};

// The other kind of drive access, which this system does not have: it
// reports itself unavailable.
class UnavailableDriveAccess : public DriveAccess {
public:
    int enumerate() override { return 0; }
    int select(int) override;
    int execute(DriveRequest& request) override;
    std::string location(int) const override { return {}; }
};
