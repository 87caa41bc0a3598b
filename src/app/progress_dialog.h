#pragma once

#include "pipeline/train_progress.h"

#include <QDialog>
#include <QPointer>

class DocumentContext;

namespace Ui {
class ProgressDialog;
}

// The progress window: bar, remaining time and Cancel.
class ProgressDialog : public QDialog, public ProgressWindow {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);
    ~ProgressDialog() override;

    bool visible() const override { return isVisible(); }
    void setBar(int percent) override;
    void setLabel(const std::string& text) override;
    std::string caption() const override;
    void setCaption(const std::string& text) override;
    void processMessages() override;
    bool cancelled() const override { return cancelled_; }

    void clearResult() { cancelled_ = false; }
    int bar() const;
    QString label() const;

public slots:
    void buttonCancelClick();

private:
    Ui::ProgressDialog* ui_;
    bool cancelled_ = false;
};

// The host's progress object: shows its own window while work runs and
// disables the window it covers, so the user can only cancel.
class WindowProgress : public ProgressBase {
public:
    explicit WindowProgress(QWidget* owner = nullptr);
    // Work on the documents of context: clears the floating-point flags
    // when their start-up option says so.
    WindowProgress(QWidget* owner, const DocumentContext& context);
    WindowProgress(QWidget* owner, const char* title, double start, double end);
    ~WindowProgress() override;

    void begin() override;
    void end() override;

    ProgressDialog* form() const { return form_; }

private:
    QWidget* owner_;
    ProgressDialog* form_ = nullptr;
    QPointer<QWidget> disabled_;
    bool wasEnabled_ = true;
    int depth_ = 0; // begins not yet ended
};
