#pragma once

#include "cdrom/drive_access.h"

#include <memory>
#include <string>

// The kinds of drive access, numbered as the grabber stores its choice.
enum class DriveLayer { Legacy = 1, System = 2 };

struct ChosenDrives {
    std::unique_ptr<DriveAccess> access; // null on failure
    int status = 0; // CD status of the failure
    std::string error; // what went wrong with a disc image
};

// The environment variable naming a cue sheet whose disc an image drive
// plays instead of the system's drives, and the one giving that drive's
// faults (see parseImageFaults; for tests).
constexpr char discImageVariable[] = "OSTREVAN_CD_IMAGE";
constexpr char discImageFaultsVariable[] = "OSTREVAN_CD_IMAGE_FAULTS";

// The drive access of `layer`: the image drive when the environment names
// an image, else the system's drives (the legacy layer is never
// available here).
ChosenDrives openDriveAccess(DriveLayer layer);
