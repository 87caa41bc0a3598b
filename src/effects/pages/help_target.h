#pragma once

#include <QString>
#include <QUrl>

// Where a page's help key leads: a web address as it is; "http:///name"
// and a quoted help file are files below the program's folder and the
// dialog's group; any other key is a topic of the program's own help.
QUrl helpTarget(const QString& key, const QString& programFolder, const QString& group);
