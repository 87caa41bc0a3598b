#include "app/main_form.h"
#include "effects/pages/help_target.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

constexpr const char* helpMissing = "The help pages could not be found.";

} // namespace

void TMainForm::openHelpPage(const char* page)
{
    QString folder = helpFolder(QCoreApplication::applicationDirPath());
    if (folder.isEmpty()) {
        dialogs_->error(QString::fromLatin1(helpMissing));
        return;
    }
    if (!dialogs_->openHelp(QUrl::fromLocalFile(folder + QLatin1Char('/') + QLatin1String(page))))
        dialogs_->error(QString::fromLatin1(helpMissing));
}

void TMainForm::HelpContents()
{
    openHelpPage("index.html");
}

void TMainForm::HelpManual()
{
    openHelpPage("manual.html");
}
