#pragma once

#include "controls/fader.h"
#include "controls/value_fields.h"

#include <QLabel>

// A labelled row: prompt, slider with its scale below, and a number field,
// coupled both ways.
class NumberFrame : public QWidget {
    Q_OBJECT
public:
    explicit NumberFrame(QWidget* parent = nullptr);

    QLabel* prompt;
    Fader* fader_;
    FaderScale* scale;
    NumberEdit* valueEdit;

    void setCaption(const QString& caption);
    void setDecimal(int decimals);
    void setLine(double line);
    void setPage(double page);
    void setLimits(double min, double max);
    void setPromptWidth(int width);
    void setValueWidth(int width);
    double value();
    void setValue(double value);

signals:
    void changed();

private:
    int promptWidth_ = 0;
};

// A gain entered in decibels, with its percentage and a menu of presets.
class LevelFrame : public NumberFrame {
    Q_OBJECT
public:
    explicit LevelFrame(QWidget* parent = nullptr);

    QLabel* percent;
    bool minIsOff = false;
    // Levels a page offers in place of the usual gains, in decibels.
    std::vector<double> presetDecibels;

    double volume();
    void setVolume(double gain);
    // The presets offered for the current limits, as (gain, caption); the
    // gain −1 stands for off.
    std::vector<std::pair<double, QString>> presets() const;
    void showPresetMenu(const QPoint& globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPercent();
};
