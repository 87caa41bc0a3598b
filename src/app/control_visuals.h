#pragma once

class DeviceTransport;
class MainWindow;
class QWidget;
class VisualManager;
class VisualPanel;

// The control window's four visual windows, following what the editor plays
// and records through the devices; their visuals and settings are kept when
// the program quits. They offer the visuals of the modules in visuals (which outlives
// them), or the built-in ones alone.
VisualPanel* makeControlVisuals(
    MainWindow& window, DeviceTransport& devices, bool withOpenGl, const VisualManager* visuals, QWidget* parent);
