/*
 * Opens pages from the help folder for the Help menu commands. One error text covers two cases: no
 * folder is known, or the page could not be opened.
 */
#include "app/main_window.h"
#include "effects/pages/help_target.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

constexpr const char* helpMissing = "The help pages could not be found.";

} // namespace

void MainWindow::openHelpPage(const char* page)
{
    // A folder already set on the window takes precedence over the one looked up next to the
    // program.
    QString folder = helpFolder_ ? *helpFolder_ : helpFolder(QCoreApplication::applicationDirPath());
    if (folder.isEmpty()) {
        dialogs_->error(QString::fromLatin1(helpMissing));
        return;
    }
    if (!dialogs_->openHelp(QUrl::fromLocalFile(folder + QLatin1Char('/') + QLatin1String(page))))
        dialogs_->error(QString::fromLatin1(helpMissing));
}

void MainWindow::helpContents()
{
    openHelpPage("index.html");
}

void MainWindow::helpManual()
{
    openHelpPage("manual.html");
}
