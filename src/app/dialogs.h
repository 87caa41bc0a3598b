#pragma once

#include "app/options.h"

#include <QDialog>
#include <memory>

class UserDialogs;
class SoundDocument;

namespace Ui {
class NewSoundDialog;
class StorageDialog;
class RateDialog;
class InfoDialog;
class InsertSilenceDialog;
class MixDialog;
class CrossfadeDialog;
class SetMarkerDialog;
class SpecifyViewDialog;
class StartupOptionsDialog;
} // namespace Ui

// The dialogs the main window's commands open. Each exposes its Designer
// form as `ui` so tests fill it as a user would.

class NewSoundDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewSoundDialog(QWidget* parent = nullptr);
    ~NewSoundDialog() override;
    int channels() const;
    int rate() const; // 0 when the text is not a rate from 1000 to 192000
    double seconds() const;
    std::unique_ptr<Ui::NewSoundDialog> ui;
};

class StorageDialog : public QDialog {
    Q_OBJECT
public:
    StorageDialog(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~StorageDialog() override;
    void load(const Options& options);
    void store(Options& options) const;
    void accept() override;
    std::unique_ptr<Ui::StorageDialog> ui;

private:
    // Checks an enabled folder field; false keeps the dialog open.
    bool checkFolder(const QString& path);
    void enableFields();
    UserDialogs& dialogs_;
};

class RateDialog : public QDialog {
    Q_OBJECT
public:
    RateDialog(const QString& caption, int rate, QWidget* parent = nullptr);
    ~RateDialog() override;
    int rate() const; // 0 when out of range
    void accept() override;
    std::unique_ptr<Ui::RateDialog> ui;
};

class InfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit InfoDialog(SoundDocument& document, QWidget* parent = nullptr);
    ~InfoDialog() override;
    // Writes the boxes into the document's information (changed items only
    // make it modified).
    void accept() override;
    std::unique_ptr<Ui::InfoDialog> ui;

private:
    SoundDocument& document_;
};

class InsertSilenceDialog : public QDialog {
    Q_OBJECT
public:
    explicit InsertSilenceDialog(QWidget* parent = nullptr);
    ~InsertSilenceDialog() override;
    std::unique_ptr<Ui::InsertSilenceDialog> ui;
};

class MixDialog : public QDialog {
    Q_OBJECT
public:
    explicit MixDialog(QWidget* parent = nullptr);
    ~MixDialog() override;
    float gain() const; // linear; -200 dB is silence
    std::unique_ptr<Ui::MixDialog> ui;
};

// The crossfade's length and curves; OK refuses a length longer than the
// clipboard's sound or the selection.
class CrossfadeDialog : public QDialog {
    Q_OBJECT
public:
    CrossfadeDialog(double clipboardSeconds, double selectionSeconds, QWidget* parent = nullptr);
    ~CrossfadeDialog() override;
    std::unique_ptr<Ui::CrossfadeDialog> ui;

    double duration() const;
    // The curve numbers of the crossfade: 0 none, 1 linear, 2 logarithmic.
    int fadeOutCurve() const;
    int fadeInCurve() const;
    bool atEnd() const;

    void done(int result) override;

private:
    double clipboardSeconds_;
    double selectionSeconds_;
};

class SetMarkerDialog : public QDialog {
    Q_OBJECT
public:
    SetMarkerDialog(double start, double finish, double length, QWidget* parent = nullptr);
    ~SetMarkerDialog() override;
    std::unique_ptr<Ui::SetMarkerDialog> ui;
};

class SpecifyViewDialog : public QDialog {
    Q_OBJECT
public:
    SpecifyViewDialog(double start, double finish, double length, QWidget* parent = nullptr);
    ~SpecifyViewDialog() override;
    std::unique_ptr<Ui::SpecifyViewDialog> ui;
};

class StartupOptionsDialog : public QDialog {
    Q_OBJECT
public:
    StartupOptionsDialog(int bits, QWidget* parent = nullptr);
    ~StartupOptionsDialog() override;
    int bits() const;
    std::unique_ptr<Ui::StartupOptionsDialog> ui;
};
