#pragma once

class LevelFrame;
class NumberFrame;
class QString;
class QWidget;

// The rows the pages of the smaller effects are built of: a captioned number
// with its fader, a level in decibels, and a page sized to hold its rows.

// Sets up frame, or a new NumberFrame on page, named name for the tests and
// the stored layouts.
NumberFrame* numberFrame(QWidget* page, const char* name, const QString& caption, double minimum, double maximum,
    int decimals, NumberFrame* frame = nullptr);
LevelFrame* levelFrame(QWidget* page, const char* name, const QString& caption, double minimum, double maximum);
// At least 560 pixels wide and as tall as the rows want.
void fitToRows(QWidget* page);
