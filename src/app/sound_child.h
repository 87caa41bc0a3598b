#pragma once

#include "app/options.h"
#include "document/sound_document.h"
#include "soundwindow/sound_window.h"

#include <memory>

// The one place the main window meets the sound window: the main window
// uses only what is declared here.
class SoundChild : public SoundWindow {
    Q_OBJECT
public:
    SoundChild(EditorContext& context, std::unique_ptr<SoundDocument> document, QWidget* parent = nullptr);

    // Clamps to the sound before it selects, whatever the caller asked.
    void setSelection(int64_t start, int64_t end);
    // After an edit: the window follows the document's length and selection.
    void documentChanged();
    // The caption: the file's name, or the name given to a new sound.
    QString title() const;
    void setUntitledName(const QString& name);
    QString closeQuestion() const override;

    // Frames per pixel of the wave box; 0 before it has a width.
    double framesPerPixel() const;
    // Shows framesPerPixel frames in each pixel around the view's centre.
    bool zoomTo(double framesPerPixel);
    bool previousViewExists() const { return view().previousViewStart >= 0; }
    bool rangeStored() const { return view().storedRangeStart >= 0; }

signals:
    // The window accepted its close: the document is still there.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString untitled_;
};

// The sound windows follow these of the editor's options.
void applyWaveOptions(const Options& options, WaveOptions& wave);
