/*
 * Resolves where help lives: helpFolder probes two candidate folders for an index.html, and
 * helpTarget turns a page's help key into a URL, with underGroup placing relative file names below
 * the plug-in root and the group's folder.
 */
#include "effects/pages/help_target.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString underGroup(const QString& pluginRoot, const QString& group, const QString& name)
{
    // Absolute names are used as they are; group backslashes become slashes, so root "/p", group
    // "fx\\eq" and "eq.html" give "/p/fx/eq/eq.html".
    if (QDir::isAbsolutePath(name))
        return name;
    QString folder = QString(group).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(pluginRoot + QLatin1Char('/') + folder + QLatin1Char('/') + name);
}

} // namespace

QString helpFolder(const QString& programFolder)
{
    // The installed share folder is tried first, so it wins when both exist.
    for (const QString& candidate : { programFolder + QStringLiteral("/../share/ostrevan/help"),
             programFolder + QStringLiteral("/help") }) {
        QString folder = QDir::cleanPath(candidate);
        if (QFileInfo::exists(folder + QStringLiteral("/index.html")))
            return folder;
    }
    return {};
}

QUrl helpTarget(const QString& key, const QString& pluginRoot, const QString& group, const QString& helpFile)
{
    if (key.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return QUrl(key);
    const QString scheme = QStringLiteral("http://");
    if (key.startsWith(scheme, Qt::CaseInsensitive)) {
        QString rest = key.mid(scheme.size());
        if (!rest.startsWith(QLatin1Char('/')))
            return QUrl(key);
        return QUrl::fromLocalFile(underGroup(pluginRoot, group, rest.mid(1)));
    }
    // Matches two quoted parts with optional spaces, e.g. "eq.html" "bands"; the topic may be
    // empty and becomes the fragment.
    static const QRegularExpression quotedFileAndTopic(QString::fromLatin1(R"re(^\s*"([^"]+)"\s*"([^"]*)"\s*$)re"));
    QRegularExpressionMatch match = quotedFileAndTopic.match(key);
    if (match.hasMatch()) {
        QUrl file = QUrl::fromLocalFile(underGroup(pluginRoot, group, match.captured(1)));
        file.setFragment(match.captured(2));
        return file;
    }
    QUrl topic = QUrl::fromLocalFile(helpFile);
    topic.setFragment(key);
    return topic;
}
