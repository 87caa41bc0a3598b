#include "effects/pages/help_window.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr char windowName[] = "HelpWindow";

// The window that no owner keeps.
QWidget* ownerlessHelp = nullptr;

} // namespace

HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Window)
    , browser_(new QTextBrowser(this))
{
    setObjectName(QString::fromLatin1(windowName));
    setAttribute(Qt::WA_DeleteOnClose, owner == nullptr);
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Ostrevan") : title);
    });
    resize(720, 640);
}

bool HelpWindow::showPage(const QUrl& page, QWidget* owner)
{
    if (!page.isLocalFile() || !QFileInfo(page.toLocalFile()).isFile())
        return false;
    HelpWindow* window = owner
        ? owner->findChild<HelpWindow*>(QString::fromLatin1(windowName), Qt::FindDirectChildrenOnly)
        : static_cast<HelpWindow*>(ownerlessHelp);
    if (!window) {
        window = new HelpWindow(owner);
        if (!owner) {
            ownerlessHelp = window;
            connect(window, &QObject::destroyed, [] { ownerlessHelp = nullptr; });
        }
    }
    window->browser_->setSource(page);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

bool HelpWindow::open(const QUrl& page, QWidget* owner)
{
    if (page.isLocalFile())
        return showPage(page, owner);
    return QDesktopServices::openUrl(page);
}
