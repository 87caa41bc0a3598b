#pragma once

#include "devices/record_hint.h"

#include <QFrame>

// The record settings window: a borderless tool window over the sound
// window's right edge that tells the device, the inputs, the mode and the
// duration of a recording just started; it closes itself after 7 seconds
// or when clicked.
class RecordHintWindow : public QFrame {
    Q_OBJECT
public:
    static constexpr int lifetimeMs = 7000;
    RecordHintWindow(const RecordHint& hint, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
