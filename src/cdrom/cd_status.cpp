/*
 * Maps CD status codes to the messages shown for them.
 */
#include "cdrom/cd_status.h"

#include <iterator>

namespace CdStatus {

namespace {

// text returns texts[code], so entry n is the message for code n. An entry put anywhere but at the
// end shifts the text of every code after it.
const char* const texts[] = {
    "Success.",
    "The WNASPI32.DLL module is missing or cannot be loaded.",
    "The Windows ASPI modules on this system are corrupt, incompatible, or cannot be loaded.",
    "Could not find any CD-ROM drive adaptors.\nASPI reports that no adaptors are installed.",
    "The SPTI mode does not work on this version of Windows.",
    "The CD-ROM drive cannot be opened or accessed.\nAdministrator access is required to read the CD.\nSee if ASPI "
    "is availalble under the Options tab.",
    "No CD-ROM drives can be found.",
    "Please insert an audio CD in the drive.",
    "The disc does not contain any tracks.",
    "The disc does not contain any audio tracks.",
    "Contiguous reading failed resulting in a gap or overlap defect.\nContinue anyway?",
    "A command to access the CD-ROM drive failed.",
    "The selected device is invalid.",
    "The interface has not been properly initialized.",
    "The value is out of range.",
    "There is not enough memory available to complete the task.",
    "This system does not have the WNASPI32.DLL file installed\nand is not capable of using SPTI to access CD-ROM "
    "drives.\nCD Reading is not possible.",
    "An error occurred while trying to get a device name:\n",
    "An error occurred while trying to read table of contents:\n",
    "Cannot read audio.  There is a data track within the range.",
    "Cannot set CD-ROM drive speed.\nContinue anyway?",
    "Save changes made to the disc information and track titles?",
    "Connecting...",
    "Connected.",
    "Disconnected.",
    "Looking up ",
    "Querying For Disc...",
    "Reading Disc Information...",
    "Closing...",
    "Data Track",
    "Track",
    "Could not retrieve information.",
    "Unable to connect to the CD database server on the Internet.  Make sure you are connected to the Internet and "
    "firewalls are configured correctly.  Also check the CD database server under the Options tab.",
};

} // namespace

const char* text(int code) noexcept
{
    // A negative code, or one past the table, gets the message for CommandFailed instead of
    // reading outside the array.
    if (code < 0 || code >= static_cast<int>(std::size(texts)))
        return texts[CommandFailed];
    return texts[code];
}

} // namespace CdStatus
