#pragma once

class DeviceTransport;
class MainWindow;
class QDockWidget;
class VisualManager;

// The visuals in a panel docked at the bottom of the main window, following
// what the editor plays and records. The dock is the window's child. Its
// windows offer the visuals of the modules in visuals (which outlives the
// window), or the built-in ones alone.
QDockWidget* addVisualDock(
    MainWindow& window, DeviceTransport& devices, bool withOpenGl, const VisualManager* visuals = nullptr);
