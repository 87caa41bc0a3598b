#pragma once

#include "soundwindow/wave_display.h"

class QMenu;
class QScrollBar;

// The sound window: the form with scroll bars, keys, the wheel, the three
// context menus and the question to save when it closes.
class SoundWindow : public WaveDisplay {
    Q_OBJECT
public:
    SoundWindow(EditorContext& context, std::unique_ptr<SoundDocument> document, QWidget* parent = nullptr);

    QScrollBar* hBar;
    QScrollBar* vBar;
    QMenu* menuWave;
    QMenu* menuWaveRange;
    QMenu* menuCue;

    // The main window's FileSave: answers whether the sound was saved.
    std::function<bool(SoundWindow&)> save;

    void showWaveMenu(const QPoint& at) override;
    void showRangeMenu(const QPoint& at) override;
    void showCueMenu(int cue, int64_t frame, const QPoint& at) override;
    // Prepares the cue menu without showing it (what a right click shows).
    void prepareCueMenu(int cue, int64_t frame);
    bool wheelOver(QWidget* box, QWheelEvent* event) override;
    virtual QString closeQuestion() const;

    // Commands of the main window that the menus run.
    void selectAll();
    void viewAll();
    void viewSelection();
    void undo();
    void copy();
    void channel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void layoutBoxes() override;
    void scrollBarsChanged() override;

private:
    void buildMenus();
    void arrowKey(int key, Qt::KeyboardModifiers modifiers);
    int menuCue_ = -1;
    int64_t menuCueFrame_ = 0;
    bool settingBars_ = false;
};
