#pragma once

class DeviceTransport;
class EngineContext;
class MainWindow;
class QWidget;
class VisualPanel;

// The control window's four visual windows, following what the editor plays
// and records through the devices; their visuals and settings are kept when
// the program quits, in the engine's store. They offer the visuals of the
// engine's modules; the engine outlives them.
VisualPanel* makeControlVisuals(
    MainWindow& window, DeviceTransport& devices, bool withOpenGl, EngineContext& engine, QWidget* parent);
