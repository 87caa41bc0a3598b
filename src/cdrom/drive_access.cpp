/*
 * Fills fixed-format sense data: the key goes in the low nibble of byte 2 and the additional codes
 * in bytes 12 and 13.
 */
#include "cdrom/drive_access.h"

void setSense(DriveRequest& request, uint8_t key, uint8_t additional, uint8_t qualifier)
{
    request.sense.fill(0);
    request.sense[0] = 0x70;
    request.sense[2] = key & 0x0F;
    request.sense[7] = 10;
    request.sense[12] = additional;
    request.sense[13] = qualifier;
}
