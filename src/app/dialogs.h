#pragma once

#include "app/options.h"

#include <QDialog>
#include <memory>

class UserDialogs;
class AudioEditor;

namespace Ui {
class TNewSoundForm;
class TStorageForm;
class TRateForm;
class TInfoForm;
class TInsertSilenceForm;
class TMixForm;
class TCrossfadeForm;
class TSetMarkerForm;
class TSpecifyViewForm;
class TStartupOptionsForm;
} // namespace Ui

// The dialogs the main window's commands open. Each exposes its Designer
// form as `ui` so tests fill it as a user would.

class TNewSoundForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewSoundForm(QWidget* parent = nullptr);
    ~TNewSoundForm() override;
    int channels() const;
    int rate() const; // 0 when the text is not a rate from 1000 to 192000
    double seconds() const;
    std::unique_ptr<Ui::TNewSoundForm> ui;
};

class TStorageForm : public QDialog {
    Q_OBJECT
public:
    TStorageForm(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TStorageForm() override;
    void load(const Options& options);
    void store(Options& options) const;
    void accept() override;
    std::unique_ptr<Ui::TStorageForm> ui;

private:
    // Checks an enabled folder field; false keeps the dialog open.
    bool checkFolder(const QString& path);
    void enableFields();
    UserDialogs& dialogs_;
};

class TRateForm : public QDialog {
    Q_OBJECT
public:
    TRateForm(const QString& caption, int rate, QWidget* parent = nullptr);
    ~TRateForm() override;
    int rate() const; // 0 when out of range
    void accept() override;
    std::unique_ptr<Ui::TRateForm> ui;
};

class TInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoForm(AudioEditor& document, QWidget* parent = nullptr);
    ~TInfoForm() override;
    // Writes the boxes into the document's information (changed items only
    // make it modified).
    void accept() override;
    std::unique_ptr<Ui::TInfoForm> ui;

private:
    AudioEditor& document_;
};

class TInsertSilenceForm : public QDialog {
    Q_OBJECT
public:
    explicit TInsertSilenceForm(QWidget* parent = nullptr);
    ~TInsertSilenceForm() override;
    std::unique_ptr<Ui::TInsertSilenceForm> ui;
};

class TMixForm : public QDialog {
    Q_OBJECT
public:
    explicit TMixForm(QWidget* parent = nullptr);
    ~TMixForm() override;
    float gain() const; // linear; -200 dB is silence
    std::unique_ptr<Ui::TMixForm> ui;
};

class TCrossfadeForm : public QDialog {
    Q_OBJECT
public:
    explicit TCrossfadeForm(QWidget* parent = nullptr);
    ~TCrossfadeForm() override;
    std::unique_ptr<Ui::TCrossfadeForm> ui;
};

class TSetMarkerForm : public QDialog {
    Q_OBJECT
public:
    TSetMarkerForm(double start, double finish, double length, QWidget* parent = nullptr);
    ~TSetMarkerForm() override;
    std::unique_ptr<Ui::TSetMarkerForm> ui;
};

class TSpecifyViewForm : public QDialog {
    Q_OBJECT
public:
    TSpecifyViewForm(double start, double finish, double length, QWidget* parent = nullptr);
    ~TSpecifyViewForm() override;
    std::unique_ptr<Ui::TSpecifyViewForm> ui;
};

class TStartupOptionsForm : public QDialog {
    Q_OBJECT
public:
    TStartupOptionsForm(int bits, QWidget* parent = nullptr);
    ~TStartupOptionsForm() override;
    int bits() const;
    std::unique_ptr<Ui::TStartupOptionsForm> ui;
};
