#pragma once

#include "document/audio_editor.h"
#include "soundwindow/wave_form.h"

#include <memory>

// The one place the main window meets the sound window: the main window
// uses only what is declared here.
class SoundChild : public TWaveView {
    Q_OBJECT
public:
    explicit SoundChild(std::unique_ptr<AudioEditor> document, QWidget* parent = nullptr);

    // The frames shown.
    int64_t viewStart() const { return ViewStart(); }
    int64_t viewEnd() const { return ViewEnd(); }
    void setSelection(int64_t start, int64_t end);
    // After an edit: the window follows the document's length and selection.
    void documentChanged();
    // The caption: the file's name, or the name given to a new sound.
    QString title() const;
    void setUntitledName(const QString& name);

private:
    QString untitled_;
};
