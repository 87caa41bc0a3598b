#include "app/progress_dialog.h"

#include "document/document_context.h"

#include "ui_progress.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::ProgressDialog)
{
    ui_->setupUi(this);
    ui_->Bar->setRange(0, 100);
    connect(ui_->Buttons, &QDialogButtonBox::rejected, this, &ProgressDialog::buttonCancelClick);
}

ProgressDialog::~ProgressDialog()
{
    delete ui_;
}

void ProgressDialog::setBar(int percent)
{
    ui_->Bar->setValue(percent);
}

void ProgressDialog::setLabel(const std::string& text)
{
    ui_->Remaining->setText(QString::fromStdString(text));
}

std::string ProgressDialog::caption() const
{
    return windowTitle().toStdString();
}

void ProgressDialog::setCaption(const std::string& text)
{
    setWindowTitle(QString::fromStdString(text));
}

void ProgressDialog::processMessages()
{
    QApplication::processEvents();
}

int ProgressDialog::bar() const
{
    return ui_->Bar->value();
}

QString ProgressDialog::label() const
{
    return ui_->Remaining->text();
}

void ProgressDialog::buttonCancelClick()
{
    cancelled_ = true;
}

WindowProgress::WindowProgress(QWidget* owner)
    : owner_(owner)
{
}

WindowProgress::WindowProgress(QWidget* owner, const DocumentContext& context)
    : owner_(owner)
{
    setClearFloatingPointFlags(context.clearFloatingPointFlags);
}

WindowProgress::WindowProgress(QWidget* owner, const char* title, double start, double end)
    : owner_(owner)
{
    setup(title, start, end);
}

WindowProgress::~WindowProgress()
{
    depth_ = std::min(depth_, 1);
    end();
    delete form_;
}

void WindowProgress::begin()
{
    // Work that shows progress may run work that shows it too (a split
    // saves each file through the save, which begins it again): only the
    // outermost begin and end disable and restore the window covered.
    if (depth_++ > 0)
        return;
    QWidget* cover = owner_ ? owner_ : QApplication::activeWindow();
    if (!form_) {
        // A window of its own rather than a child of the window it covers:
        // disabling that window must leave Cancel working.
        form_ = new ProgressDialog(nullptr);
        setWindow(form_);
        setup(nullptr, start_, endPosition_);
    }
    if (cover) {
        QRect area = cover->window()->frameGeometry();
        form_->adjustSize();
        form_->move(area.center() - form_->rect().center());
    }
    form_->clearResult();
    form_->setBar(0);
    form_->show();
    if (cover && cover != form_) {
        disabled_ = cover;
        wasEnabled_ = cover->isEnabled();
        cover->setEnabled(false);
    }
}

void WindowProgress::end()
{
    if (depth_ == 0 || --depth_ > 0)
        return;
    if (disabled_)
        disabled_->setEnabled(wasEnabled_);
    disabled_ = nullptr;
    if (form_)
        form_->hide();
}
