#pragma once

#include "app/command_host.h"

#include <vector>

class FileCommands;

// The Options menu's storage, colour and window options and the mouse wheel's
// three modes: each stores the options and brings the sound windows in line.
class OptionCommands {
public:
    // The storage options say where the file commands keep new samples.
    OptionCommands(CommandHost& host, FileCommands& files);

    static const std::vector<CommandEntry<OptionCommands>>& commands();

    void optionStorage();
    void optionColour();
    void optionWindow();
    void optionSpectralView();
    void wheelZoom();
    void wheelSpeed();
    void wheelScroll();
    // The wheel's commands are checked as the options say.
    void showWheelMode();

private:
    void setWheelMode(const char* command);
    // Sound windows draw anew after a change of options or colours.
    void redrawSounds();

    CommandHost& host_;
    FileCommands& files_;
};
