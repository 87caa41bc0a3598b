#pragma once

#include <QColor>

#include <array>

// The editor options the waveform display follows.
struct WaveOptions {
    // 0 background, 1 selected background, 2/3 left out/in the selection,
    // 4/5 right out/in, 6 selection border, 7 play, 8 record, 9 grid,
    // 10 grid values, 11 editing.
    std::array<QColor, 12> colours { QColor(0, 0, 0), QColor(0, 0, 96), QColor(0, 200, 0), QColor(160, 255, 160),
        QColor(0, 170, 255), QColor(170, 230, 255), QColor(255, 255, 255), QColor(255, 255, 0), QColor(255, 0, 0),
        QColor(64, 64, 64), QColor(150, 150, 150), QColor(255, 0, 255) };
    int amplitudeGrid = 0; // 0 none, 1 −1..1, 2 16-bit, 3 8-bit, 4 decibels
    bool overviewWaveform = true;
    bool snapMarkers = false;
    bool markerClickMode = false;
    int mouseWheel = 0; // 0 zoom, 1 speed, 2 scroll
    int initialZoom = 0;
    int timeFormat = 0; // TimeTextType of the axes
    bool disableWaveformThread = false;
    bool scrollLock = false; // follow the play and record cursors
};


