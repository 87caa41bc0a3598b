#pragma once

#include <QIcon>

class QStyle;

// A command's tool-bar picture: the desktop theme's icon of its freedesktop
// name, else the style's picture of the same meaning; null for a command
// that has neither, whose button then shows its caption.
QIcon commandIcon(const char* command, const QStyle& style);

// A bare desktop (no theme set, or one without these names) takes the
// icons of the common GNOME theme when it is installed.
void useIconThemeFallback();

// The program's icon: the installed one of the theme, else the one built in.
QIcon programIcon();
