#pragma once

#include "app/command_host.h"

#include <vector>

class QMdiArea;

// The Window menu's arrangements of the sound windows in the document area.
class WindowCommands {
public:
    explicit WindowCommands(QMdiArea& area);

    static const std::vector<CommandEntry<WindowCommands>>& commands();

    void windowCascade();
    void windowTileHorizontal();
    void windowTileVertical();
    void windowArrangeAll();
    void windowMinimizeAll();

private:
    QMdiArea& area_;
};
