/*
 * Keeps one help window per owner widget, or one ownerless window, and shows local help pages in
 * it, while other URLs go to the desktop. A window is found again by its object name among the
 * owner's direct children or, without an owner, among parentless top-level widgets; showPage makes
 * one on first use and reuses it after.
 */
#include "effects/pages/help_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr char windowName[] = "HelpWindow";

// The help window that owner keeps; with no owner, the one no window keeps.
HelpWindow* helpWindowOf(QWidget* owner)
{
    // Only direct children are searched, so a help window kept by a child widget is not reused
    // here.
    if (owner)
        return owner->findChild<HelpWindow*>(QString::fromLatin1(windowName), Qt::FindDirectChildrenOnly);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* help = qobject_cast<HelpWindow*>(window); help && !help->parentWidget())
            return help;
    return nullptr;
}

} // namespace

HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Window)
    , browser_(new QTextBrowser(this))
{
    setObjectName(QString::fromLatin1(windowName));
    // An ownerless window is deleted on close; an owned one is only hidden and is found again by
    // name next time.
    setAttribute(Qt::WA_DeleteOnClose, owner == nullptr);
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // The title follows each loaded page, falling back to the program's name when the page has
    // none.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Ostrevan") : title);
    });
    resize(720, 640);
}

bool HelpWindow::showPage(const QUrl& page, QWidget* owner)
{
    // A missing or non-local file is refused before any window is made.
    if (!page.isLocalFile() || !QFileInfo(page.toLocalFile()).isFile())
        return false;
    HelpWindow* window = helpWindowOf(owner);
    if (!window)
        window = new HelpWindow(owner);
    window->browser_->setSource(page);
    // Showing, raising and activating bring back a hidden window or one behind others.
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

bool HelpWindow::open(const QUrl& page, QWidget* owner)
{
    // Local URLs go through showPage, so a missing file gives false instead of reaching the
    // desktop.
    if (page.isLocalFile())
        return showPage(page, owner);
    return QDesktopServices::openUrl(page);
}
