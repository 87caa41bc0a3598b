#pragma once

#include <string>

// Where temporary sample files live and how they are made.

// The folder to use at start-up: the configured one when it exists, else the
// system's temporary folder, else the current working directory. Always an
// absolute path.
std::string chooseTemporaryFolder(const std::string& configured);

// $TMPDIR when it names a folder, else /tmp.
std::string systemTemporaryFolder();

bool folderExists(const std::string& path);

// The folder part of a path ("/a/b/c.wav" gives "/a/b"; a bare name gives ".").
std::string folderOf(const std::string& path);

struct TemporaryFile {
    int descriptor = -1;
    std::string path;
};

// Creates a new file "ovt…tmp" exclusively (mode 0600) in folder, or in the
// system's temporary folder when folder is empty or creation fails there.
// The caller owns the descriptor. Throws Oerr::Exception(1) when neither works.
TemporaryFile createTemporaryFile(const std::string& folder);

// Same, but only in folder itself; a descriptor of -1 tells it failed.
TemporaryFile createTemporaryFileIn(const std::string& folder);
