#pragma once

#include "base/time_text.h"
#include "soundwindow/spectrogram_scanner.h"

#include <QColor>

#include <array>

// What the mouse wheel does over the boxes, in the order of the stored
// "MouseWheel" choice.
enum class WheelMode { Zoom, PlaybackSpeed, Scroll };

// The amplitude grid of the wave box, in the order of the stored "YAxis"
// choice: none, −1..1, 16-bit and 8-bit integers as files store them, decibels.
enum class AmplitudeGrid { None, Unit, Bits16, Bits8, Decibels };

// The twelve colours of the waveform display, in the order they are stored
// ("Colour" "0" to "11"). Each channel's selected colour follows its own.
enum WaveColour : int {
    ColourBackground,
    ColourSelectedBackground,
    ColourLeft,
    ColourLeftSelected,
    ColourRight,
    ColourRightSelected,
    ColourSelectionBorder,
    ColourPlayCursor,
    ColourRecordCursor,
    ColourGrid,
    ColourGridValues,
    ColourEditing,
};

// The editor options the waveform display follows.
struct WaveOptions {
    // By WaveColour.
    std::array<QColor, 12> colours { QColor(0, 0, 0), QColor(0, 0, 96), QColor(0, 200, 0), QColor(160, 255, 160),
        QColor(0, 170, 255), QColor(170, 230, 255), QColor(255, 255, 255), QColor(255, 255, 0), QColor(255, 0, 0),
        QColor(64, 64, 64), QColor(150, 150, 150), QColor(255, 0, 255) };
    AmplitudeGrid amplitudeGrid = AmplitudeGrid::None;
    bool overviewWaveform = true;
    bool snapMarkers = false;
    bool markerClickMode = false;
    WheelMode mouseWheel = WheelMode::Zoom;
    int initialZoom = 0;
    TimeTextForm timeFormat = TimeTextForm::Auto; // of the axes
    bool disableWaveformThread = false;
    bool scrollLock = false; // follow the play and record cursors
    SpectrogramSettings spectrogram; // of the windows that show the spectral view
};


