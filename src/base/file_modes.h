#pragma once

#include <sys/stat.h>

// The permission bits a saved file gets. A save writes a temporary file
// (created private) and renames it over the target, so the temporary file
// is given the bits the target should end with.

// 0666 less the process's umask, as a file created by name would get. The
// umask is read without changing it; when it cannot be read the answer is
// 0600, keeping the file private.
mode_t newFileMode();

// Gives the open file the permission bits of `original` and, where the user
// may set it, its group. When the group cannot be kept, the group bits are
// cut to what others may do, so that no one gains access by the change.
void takeModeOf(int descriptor, const struct stat& original);

// Gives the open file the bits of a new file (newFileMode).
void takeNewFileMode(int descriptor);
