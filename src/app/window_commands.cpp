/*
 * Binds each Window menu command name to a member that rearranges the sub-windows of one QMdiArea.
 * Cascade and Arrange All use QMdiArea's own layouts. The two tile commands go through
 * tileInStrips, and Minimize All minimises each sub-window in turn.
 */
#include "app/window_commands.h"

#include "app/window_tiling.h"

#include <QMdiArea>
#include <QMdiSubWindow>

WindowCommands::WindowCommands(QMdiArea& area)
    : area_(area)
{
}

// A function-local static, built on the first call.
const std::vector<CommandEntry<WindowCommands>>& WindowCommands::commands()
{
    static const std::vector<CommandEntry<WindowCommands>> table = {
        { "WindowCascade", &WindowCommands::windowCascade },
        { "WindowTileHorizontal", &WindowCommands::windowTileHorizontal },
        { "WindowTileVertical", &WindowCommands::windowTileVertical },
        { "WindowArrangeAll", &WindowCommands::windowArrangeAll },
        { "WindowMinimizeAll", &WindowCommands::windowMinimizeAll },
    };
    return table;
}

void WindowCommands::windowCascade()
{
    area_.cascadeSubWindows();
}

void WindowCommands::windowTileHorizontal()
{
    // Qt::Horizontal stacks the strips one above another.
    tileInStrips(area_, Qt::Horizontal);
}

void WindowCommands::windowTileVertical()
{
    tileInStrips(area_, Qt::Vertical);
}

void WindowCommands::windowArrangeAll()
{
    area_.tileSubWindows();
}

void WindowCommands::windowMinimizeAll()
{
    // Also minimises hidden sub-windows, since the list is not filtered.
    for (QMdiSubWindow* window : area_.subWindowList())
        window->showMinimized();
}
