#pragma once

#include "base/referencer.h"
#include "document/sound_document.h"
#include "ostrevan/audio_file.h"
#include "tools/cue_tools.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class CueListDialog;
class CueEditDialog;
class AutoCueDialog;
class SplitFileDialog;
}
class ConfigStore;
class UserDialogs;
class WaveDisplay;

// "Редактор маркеров": one cue's name, position and description.
class CueEditDialog : public QDialog {
    Q_OBJECT
public:
    // selectionStart and selectionEnd in seconds.
    CueEditDialog(double selectionStart, double selectionEnd, QWidget* parent = nullptr);
    ~CueEditDialog() override;
    void load(const QString& name, double position, const QString& description);
    QString name() const;
    // The position as typed, limited to 0 … 1000000 s; −1 when it is no time.
    double position() const;
    // The description with its lines joined by CR LF.
    QString description() const;

    std::unique_ptr<Ui::CueEditDialog> ui;

private:
    void refreshOk();
};

// "Автоматическая расстановка маркеров": cues at silences or intervals. The
// page and values are read from "Auto Cue" of the store when it opens and
// written back however it closes.
class AutoCueDialog : public QDialog {
    Q_OBJECT
public:
    explicit AutoCueDialog(ConfigStore& store, QWidget* parent = nullptr);
    ~AutoCueDialog() override;
    void done(int result) override;
    // Adds the cues the open page finds to document; the count added, or −1
    // when the values are not valid (said through dialogs).
    int run(SoundDocument& document, UserDialogs* dialogs, Ofx::Progress* progress);

    std::unique_ptr<Ui::AutoCueDialog> ui;

private:
    ConfigStore& store_;
};

// "Разделение Файла": where and how the files of a split are written; the
// values are read from "Split File" of the store and written back only on OK.
class SplitFileDialog : public QDialog {
    Q_OBJECT
public:
    SplitFileDialog(ConfigStore& store, int cueCount, UserDialogs* dialogs, QWidget* parent = nullptr);
    ~SplitFileDialog() override;
    void accept() override;
    // The request for the values shown; the default save format goes to
    // request.chosen by the caller.
    SplitRequest request() const;

    std::unique_ptr<Ui::SplitFileDialog> ui;

private:
    ConfigStore& store_;
    int cueCount_;
    UserDialogs* dialogs_;
};

// "Маркеры": the sound's cues, with everything done to them while it is
// open one undo step "All Cue Tool Changes".
class CueListDialog : public QDialog {
    Q_OBJECT
public:
    struct Host {
        WaveDisplay* window = nullptr;
        UserDialogs* dialogs = nullptr;
        // The program's default save format for a split, or null.
        std::function<Referencer<Oap::Format>(int channels)> defaultSaveFormat;
        QString soundFolder;
    };
    explicit CueListDialog(Host host, QWidget* parent = nullptr);
    ~CueListDialog() override;
    void done(int result) override;

    void fill(int select = 0);
    // The cue of the selected row, or −1.
    int selectedCue() const;
    void newCue();
    void editCue();
    void deleteCue();
    void deleteAll();
    void moveTo(bool finish);
    void setSelectionEdge(bool finish);
    void copyAll();
    void split();
    void autoCues();
    void exportCues();
    void importCues();

    std::unique_ptr<Ui::CueListDialog> ui;

private:
    SoundDocument& document() const;
    void changed();
    void refreshActions();

    Host host_;
    std::unique_ptr<SoundDocument::UndoData> undo_; // pushed on close when anything changed
    bool changed_ = false;
};

// Runs the split dialog and the split for document; the files written.
int splitSoundByCues(SoundDocument& document, UserDialogs* dialogs,
    const std::function<Referencer<Oap::Format>(int channels)>& defaultSaveFormat, QWidget* parent);
