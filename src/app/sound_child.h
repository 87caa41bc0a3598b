#pragma once

#include "document/audio_editor.h"

#include <QWidget>
#include <memory>

class QLabel;

// The one place the main window meets the sound window. Until the waveform
// display joins the program this is a plain window that owns the document
// and shows what it holds; the main window uses only what is declared here,
// so putting the real sound window in its place changes this file and its
// .cpp alone.
class SoundChild : public QWidget {
    Q_OBJECT
public:
    explicit SoundChild(std::unique_ptr<AudioEditor> document, QWidget* parent = nullptr);

    AudioEditor& document() { return *document_; }
    // The frames shown; the whole sound until there is a waveform display.
    int64_t viewStart() const { return 0; }
    int64_t viewEnd() const { return document_->length(); }
    void setSelection(int64_t start, int64_t end);
    // After an edit: the window follows the document's length and selection.
    void documentChanged();
    // The caption: the file's name, or the name given to a new sound.
    QString title() const;
    void setUntitledName(const QString& name);

private:
    std::unique_ptr<AudioEditor> document_;
    QString untitled_;
    QLabel* summary_;
};
