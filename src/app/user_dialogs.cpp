/*
 * Implements the user dialogs with Qt message boxes and file pickers, translating the Oap answer
 * flags into QMessageBox buttons and back. DialogAsker and DialogBoxes send their questions
 * through a UserDialogs object and return a fixed answer when they have none. The recovery dialog
 * and the help window are shared: the base UserDialogs shows them without a parent, and
 * QtUserDialogs parents them to its window.
 */
#include "app/user_dialogs.h"

#include "effects/pages/help_window.h"

#include "ui_recovery.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

QMessageBox::StandardButtons standardButtons(int buttons)
{
    QMessageBox::StandardButtons result;
    if (buttons & Oap::AnswerOk)
        result |= QMessageBox::Ok;
    if (buttons & Oap::AnswerYes)
        result |= QMessageBox::Yes;
    if (buttons & Oap::AnswerNo)
        result |= QMessageBox::No;
    if (buttons & Oap::AnswerCancel)
        result |= QMessageBox::Cancel;
    if (buttons & Oap::AnswerAbort)
        result |= QMessageBox::Abort;
    // With no known flag set, the box still gets an Ok button, so it can always be closed.
    return result ? result : QMessageBox::Ok;
}

// Any answer other than these four, Ok included, becomes Ok.
QMessageBox::StandardButton standardButton(int answer)
{
    switch (answer) {
    case Oap::AnswerYes:
        return QMessageBox::Yes;
    case Oap::AnswerNo:
        return QMessageBox::No;
    case Oap::AnswerCancel:
        return QMessageBox::Cancel;
    case Oap::AnswerAbort:
        return QMessageBox::Abort;
    default:
        return QMessageBox::Ok;
    }
}

// Maps the pressed button back to an answer, the reverse of standardButton; an unknown code counts
// as Ok.
int answerOf(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return Oap::AnswerYes;
    case QMessageBox::No:
        return Oap::AnswerNo;
    case QMessageBox::Cancel:
        return Oap::AnswerCancel;
    case QMessageBox::Abort:
        return Oap::AnswerAbort;
    default:
        return Oap::AnswerOk;
    }
}

} // namespace

int QtUserDialogs::message(Kind kind, const QString& text, int buttons, int defaultAnswer)
{
    QMessageBox::Icon icon = kind == Error ? QMessageBox::Critical
        : kind == Warning                  ? QMessageBox::Warning
        : kind == Question                 ? QMessageBox::Question
                                           : QMessageBox::Information;
    QMessageBox box(icon, QStringLiteral("Ostrevan"), text, standardButtons(buttons), parent_);
    // Plain text, so the message text is never read as rich-text markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(standardButton(defaultAnswer));
    int pressed = box.exec();
    // Escape, or a return of 0, counts as Cancel when Cancel was offered, and otherwise as the
    // default answer.
    if (pressed == QMessageBox::Escape || pressed == 0)
        return (buttons & Oap::AnswerCancel) ? Oap::AnswerCancel : defaultAnswer;
    return answerOf(pressed);
}

QStringList QtUserDialogs::openFileNames(const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent_, QStringLiteral("Открыть"), folder, filter);
}

QString QtUserDialogs::saveFileName(const QString& proposed, const QString& filter, QString& selectedFilter)
{
    return QFileDialog::getSaveFileName(parent_, QStringLiteral("Сохранить как"), proposed, filter, &selectedFilter);
}

QString QtUserDialogs::folderName(const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent_, QString(), folder);
}

int DialogAsker::Ask(const char* message, int buttons, int defaultAnswer)
{
    // Without dialogs, the default answer is returned at once.
    if (!dialogs_)
        return defaultAnswer;
    // Any of Yes, No or Cancel makes the box a question; Ok or Abort alone makes it a warning, so
    // AnswerOk|AnswerAbort shows a warning icon.
    UserDialogs::Kind kind = (buttons & (Oap::AnswerYes | Oap::AnswerNo | Oap::AnswerCancel)) ? UserDialogs::Question
                                                                                              : UserDialogs::Warning;
    return dialogs_->message(kind, QString::fromUtf8(message), buttons, defaultAnswer);
}

void DialogBoxes::warning(QWidget*, const QString& text)
{
    if (dialogs_)
        dialogs_->message(UserDialogs::Warning, text, Oap::AnswerOk, Oap::AnswerOk);
}

// Yes is the default button; Cancel, Escape, or having no dialogs all give Cancel.
MessageBoxes::Answer DialogBoxes::question(QWidget*, const QString& text)
{
    if (!dialogs_)
        return Cancel;
    int buttons = Oap::AnswerYes | Oap::AnswerNo | Oap::AnswerCancel;
    switch (dialogs_->message(UserDialogs::Question, text, buttons, Oap::AnswerYes)) {
    case Oap::AnswerYes:
        return Yes;
    case Oap::AnswerNo:
        return No;
    default:
        return Cancel;
    }
}

int showRecoveryDialog(const QStringList& documents, QWidget* parent)
{
    QDialog dialog(parent);
    Ui::RecoveryDialog ui;
    ui.setupUi(&dialog);
    ui.Explanation->setTextFormat(Qt::PlainText);
    for (const QString& line : documents) {
        // Each document line holds tab-separated fields, one per tree column; column 1 is also
        // used as the tooltip.
        auto* item = new QTreeWidgetItem(ui.Documents, line.split(QLatin1Char('\t')));
        item->setToolTip(1, item->text(1));
    }
    ui.Documents->resizeColumnToContents(0);
    // Leaving through Later or the window's close button keeps RecoverLater.
    int answer = UserDialogs::RecoverLater;
    auto answerWith = [&](int chosen) {
        answer = chosen;
        dialog.accept();
    };
    // The dialog is the connections' context, and the lambdas capture locals by reference, which
    // stay alive until exec returns.
    QObject::connect(ui.Recover, &QPushButton::clicked, &dialog, [&] { answerWith(UserDialogs::RecoverAll); });
    QObject::connect(ui.Discard, &QPushButton::clicked, &dialog, [&] {
        // Discard asks a second time; declining leaves the recovery dialog open.
        QMessageBox::StandardButton sure = QMessageBox::question(&dialog, QStringLiteral("Ostrevan"),
            QStringLiteral("Discard these sounds? Their unsaved changes cannot be brought back."));
        if (sure == QMessageBox::Yes)
            answerWith(UserDialogs::DiscardAll);
    });
    QObject::connect(ui.Later, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.exec();
    return answer;
}

int UserDialogs::recoverDocuments(const QStringList& documents)
{
    return showRecoveryDialog(documents, nullptr);
}

int QtUserDialogs::recoverDocuments(const QStringList& documents)
{
    return showRecoveryDialog(documents, parent_);
}

bool UserDialogs::openHelp(const QUrl& page)
{
    return HelpWindow::open(page, nullptr);
}

bool QtUserDialogs::openHelp(const QUrl& page)
{
    return HelpWindow::open(page, parent_);
}
