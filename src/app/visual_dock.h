#pragma once

class DeviceTransport;
class MainWindow;
class QDockWidget;

// The visuals in a panel docked at the bottom of the main window, following
// what the editor plays and records. The dock is the window's child.
QDockWidget* addVisualDock(MainWindow& window, DeviceTransport& devices, bool withOpenGl);
