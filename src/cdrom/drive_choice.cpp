/*
 * Chooses the drive access. A non-empty image variable loads its cue sheet and fault list into an
 * image drive, failing with NoDrives if either cannot be parsed. Without it, the legacy layer
 * reports LayerMissing and any other layer gets the system drive.
 */
#include "cdrom/drive_choice.h"

#include "cdrom/cd_status.h"
#include "cdrom/image_drive.h"
#include "cdrom/sg_drive.h"

#include <cstdlib>

ChosenDrives openDriveAccess(DriveLayer layer)
{
    ChosenDrives chosen;
    const char* image = std::getenv(discImageVariable);
    if (image && *image) {
        std::optional<DiscImage> disc = loadCueSheetImage(image, chosen.error);
        const char* faultText = std::getenv(discImageFaultsVariable);
        std::optional<ImageFaults> faults = parseImageFaults(faultText ? faultText : "");
        // A fault-list error replaces any cue-sheet error.
        if (!faults)
            chosen.error = std::string(discImageFaultsVariable) + ": not a list of faults";
        if (!disc || !faults) {
            chosen.status = CdStatus::NoDrives;
            return chosen;
        }
        chosen.access = std::make_unique<ImageDrive>(std::move(*disc), *faults);
        return chosen;
    }
    if (layer == DriveLayer::Legacy) {
        chosen.status = CdStatus::LayerMissing;
        return chosen;
    }
    chosen.access = std::make_unique<SgDrive>();
    return chosen;
}
