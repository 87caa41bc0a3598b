/*
 * Pairs a progress dialog with the host progress object that drives it. TProgressForm shows a bar
 * from 0 to 100, a remaining-time label and a Cancel button that only raises a flag. OVProgress
 * creates the form on its first begin, centres it over its owner or the active window, and
 * disables that window until end restores it.
 */
#include "app/progress_form.h"

#include "ui_progress.h"

#include <QApplication>
#include <QPushButton>

TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TProgressForm)
{
    ui->setupUi(this);
    ui->Bar->setRange(0, 100);
    // Cancel only raises the flag. The work sees it the next time it asks cancelled(), and begin
    // clears it through clearResult.
    connect(ui->Buttons, &QDialogButtonBox::rejected, this, &TProgressForm::ButtonCancelClick);
}

TProgressForm::~TProgressForm()
{
    delete ui;
}

void TProgressForm::setBar(int percent)
{
    ui->Bar->setValue(percent);
}

void TProgressForm::setLabel(const std::string& text)
{
    ui->Remaining->setText(QString::fromStdString(text));
}

std::string TProgressForm::caption() const
{
    return windowTitle().toStdString();
}

void TProgressForm::setCaption(const std::string& text)
{
    setWindowTitle(QString::fromStdString(text));
}

void TProgressForm::processMessages()
{
    QApplication::processEvents();
}

int TProgressForm::bar() const
{
    return ui->Bar->value();
}

QString TProgressForm::label() const
{
    return ui->Remaining->text();
}

void TProgressForm::ButtonCancelClick()
{
    cancelled_ = true;
}

OVProgress::OVProgress(QWidget* owner)
    : owner_(owner)
{
}

OVProgress::OVProgress(QWidget* owner, const char* title, double start, double end)
    : owner_(owner)
{
    setup(title, start, end);
}

OVProgress::~OVProgress()
{
    // end runs before the form is deleted, so the covered window gets its enabled state back.
    end();
    delete form_;
}

void OVProgress::begin()
{
    QWidget* cover = owner_ ? owner_ : QApplication::activeWindow();
    if (!form_) {
        // A window of its own rather than a child of the window it covers:
        // disabling that window must leave Cancel working.
        form_ = new TProgressForm(nullptr);
        setWindow(form_);
        // setup runs again with the stored start and end positions now that the window is set.
        setup(nullptr, start_, endPosition_);
    }
    if (cover) {
        QRect area = cover->window()->frameGeometry();
        form_->adjustSize();
        // Centres the form on the frame of the cover's top-level window, not on the cover widget
        // itself.
        form_->move(area.center() - form_->rect().center());
    }
    form_->clearResult();
    form_->setBar(0);
    form_->show();
    if (cover && cover != form_) {
        disabled_ = cover;
        // The earlier enabled state is kept, so end restores a window that was already disabled as
        // disabled.
        wasEnabled_ = cover->isEnabled();
        cover->setEnabled(false);
    }
}

void OVProgress::end()
{
    // Does nothing unless the form is showing, so an end without a begin, or a second end, leaves
    // the windows alone.
    if (!form_ || !form_->isVisible())
        return;
    // disabled_ is a QPointer, so it becomes null if the covered window was destroyed in the
    // meantime, and the restore is skipped.
    if (disabled_)
        disabled_->setEnabled(wasEnabled_);
    disabled_ = nullptr;
    form_->hide();
}
