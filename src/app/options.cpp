/*
 * Chooses the default folder for sound files and fits a stored main-window rectangle onto the
 * desktop. The two functions share no state and read nothing but the environment and the folder
 * check.
 */
#include "app/options.h"

#include "storage/temporary_files.h"

#include <cstdlib>

std::string defaultSoundFolder()
{
    // Only an absolute HOME is used; otherwise the base is "/". For example, HOME="/home/u" gives
    // "/home/u/Music" if that folder exists, else "/home/u". A base of "/" gives "/Music" with no
    // doubled slash.
    const char* home = std::getenv("HOME");
    std::string base = home && *home == '/' ? home : "/";
    std::string music = base + (base.back() == '/' ? "" : "/") + "Music";
    return folderExists(music) ? music : base;
}

std::optional<ConfigRect> placeMainWindow(const ConfigRect& stored, const ConfigRect& desktop)
{
    // Only the left and top edges are tested, each against the desktop's whole span widened by 5
    // pixels. For example, on a desktop from 0 to 1920 a stored left of -10 (right 790) moves to
    // 0..800 and keeps its width, while a left of -3 stays.
    constexpr int smallest = 51;
    constexpr int slack = 5;
    int width = stored.right - stored.left;
    int height = stored.bottom - stored.top;
    if (width < smallest || height < smallest)
        return std::nullopt;
    ConfigRect placed = stored;
    if (stored.left < desktop.left - slack || stored.left > desktop.right + slack) {
        placed.left = desktop.left;
        placed.right = desktop.left + width;
    }
    if (stored.top < desktop.top - slack || stored.top > desktop.bottom + slack) {
        placed.top = desktop.top;
        placed.bottom = desktop.top + height;
    }
    return placed;
}
