#pragma once

#include <QString>
#include <QUrl>

// The folder of the program's help pages: installed with the program's
// data, or beside the program in a build tree; empty when there is none.
QString helpFolder(const QString& programFolder);

// Where a page's help key leads: a web address as it is; "http:///name"
// and a quoted help file are files below the plug-in root and the dialog's
// group (where the page's module lies); any other key is a topic of the
// program's help file.
QUrl helpTarget(const QString& key, const QString& pluginRoot, const QString& group, const QString& helpFile);
