/*
 * Gives drive access on Linux by listing the /dev/sr0 to /dev/sr31 block devices once, opening the
 * selected one and passing each command block to the kernel through the SG_IO ioctl. select and
 * addDevice call enumerate first, and addDevice only appends, so an index stays valid. A drive
 * that opens only read-only is marked limited, and its SET CD SPEED becomes a CD-ROM driver ioctl.
 * UnavailableDriveAccess fails every selection and command.
 */
#include "cdrom/sg_drive.h"

#include "cdrom/cd_status.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned commandTimeoutMs = 5000;
constexpr int kilobytesPerSpeedUnit = 176;

} // namespace

SgDrive::SgDrive() = default;

SgDrive::~SgDrive()
{
    if (handle_ >= 0)
        ::close(handle_);
}

int SgDrive::enumerate()
{
    if (!listed_) {
        listed_ = true;
        // Nodes that are missing or are not block devices are skipped, so the numbering may have
        // gaps.
        for (int n = 0; n < 32; ++n) {
            std::string path = "/dev/sr" + std::to_string(n);
            struct stat about;
            if (::stat(path.c_str(), &about) == 0 && S_ISBLK(about.st_mode))
                devices_.push_back(path);
        }
    }
    return static_cast<int>(devices_.size());
}

int SgDrive::addDevice(const std::string& path)
{
    enumerate();
    // A path already in the list returns its existing index instead of being added twice.
    auto known = std::find(devices_.begin(), devices_.end(), path);
    if (known != devices_.end())
        return static_cast<int>(known - devices_.begin());
    devices_.push_back(path);
    return static_cast<int>(devices_.size()) - 1;
}

std::string SgDrive::location(int index) const
{
    return index >= 0 && index < static_cast<int>(devices_.size()) ? devices_[static_cast<size_t>(index)]
                                                                   : std::string();
}

int SgDrive::select(int index)
{
    enumerate();
    if (index < 0 || index >= static_cast<int>(devices_.size()))
        return CdStatus::InvalidDevice;
    const std::string& path = devices_[static_cast<size_t>(index)];
    // Selecting the device that is already open keeps its handle.
    if (handle_ >= 0 && path == open_)
        return 0;
    if (handle_ >= 0)
        ::close(handle_);
    open_.clear();
    limited_ = false;
    handle_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (handle_ < 0) {
        handle_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        limited_ = handle_ >= 0;
    }
    if (handle_ < 0)
        return CdStatus::CannotOpenDrive;
    open_ = path;
    return 0;
}

int SgDrive::execute(DriveRequest& request)
{
    request.transferred = 0;
    if (handle_ < 0) {
        request.status = DriveRequest::Failed;
        return CdStatus::NotInitialised;
    }
    // The kernel lets a read-only opener send reading commands only; the
    // speed goes through the CD-ROM driver instead.
    if (limited_ && request.command.operation() == ScsiCommand::setSpeedCode) {
        int kilobytes = request.command.bytes[2] << 8 | request.command.bytes[3];
        // Converts kilobytes per second to the driver's 176 KB/s units, never below 1: 1411 gives
        // 8 and 100 gives 1. The field's largest value, 0xFFFF, passes 0.
        int speed = kilobytes == 0xFFFF ? 0 : std::max(1, kilobytes / kilobytesPerSpeedUnit);
        bool done = ::ioctl(handle_, CDROM_SELECT_SPEED, speed) == 0;
        request.status = done ? DriveRequest::Done : DriveRequest::Failed;
        return done ? 0 : CdStatus::CommandFailed;
    }
    sg_io_hdr_t header {};
    header.interface_id = 'S';
    header.cmdp = request.command.bytes.data();
    header.cmd_len = static_cast<unsigned char>(request.command.length);
    header.dxfer_direction = request.direction == DriveRequest::In ? SG_DXFER_FROM_DEV
        : request.direction == DriveRequest::Out                   ? SG_DXFER_TO_DEV
                                                                   : SG_DXFER_NONE;
    header.dxferp = request.data;
    header.dxfer_len = request.direction == DriveRequest::None ? 0 : static_cast<unsigned>(request.length);
    header.sbp = request.sense.data();
    header.mx_sb_len = static_cast<unsigned char>(std::min<size_t>(request.sense.size(), 255));
    header.timeout = commandTimeoutMs;
    // Sense is cleared first so that a command returning no sense data reads as sense key 0 rather
    // than a stale key.
    request.sense.fill(0);
    // Sense keys 0 and 1 (no sense, recovered error) count as success. A higher key, any nonzero
    // SCSI, host or driver status, or a failing ioctl is a failure.
    bool failed = ::ioctl(handle_, SG_IO, &header) != 0 || header.status != 0 || header.host_status != 0
        || (header.driver_status & 0x0F) != 0 || (request.sense[2] & 0x0F) > 1;
    if (failed) {
        request.status = DriveRequest::Failed;
        return CdStatus::CommandFailed;
    }
    // resid is the part of the requested length that was not transferred; a negative difference is
    // clamped to 0.
    request.transferred = std::max(0, static_cast<int>(header.dxfer_len) - header.resid);
    request.status = DriveRequest::Done;
    return 0;
}

int UnavailableDriveAccess::select(int)
{
    return CdStatus::InvalidDevice;
}

int UnavailableDriveAccess::execute(DriveRequest& request)
{
    request.status = DriveRequest::Failed;
    return CdStatus::NotInitialised;
}
