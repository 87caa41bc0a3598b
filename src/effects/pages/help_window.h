#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

// The program's help pages in a window of their own, so that reading them
// needs no browser on the desktop: links between the pages are followed in
// the window, links to the web go to the desktop.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Shows a help page (a local file, with an optional #anchor) in the help
    // window that owner keeps, made on first use; owner may be none. False,
    // showing nothing, when the file does not exist.
    static bool showPage(const QUrl& page, QWidget* owner);
    // Local pages in the window; anything else on the desktop.
    static bool open(const QUrl& page, QWidget* owner);

    QTextBrowser* browser() const { return browser_; }

private:
    explicit HelpWindow(QWidget* owner);
    QTextBrowser* browser_;
};
