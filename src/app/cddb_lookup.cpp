#include "app/cddb_lookup.h"

#include "app/cddb_fetch.h"
#include "cdrom/cd_status.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

CddbLookup::Outcome CddbLookup::run(uint32_t identifier, const DiscTracks& tracks) const
{
    Outcome outcome;
    auto fail = [&](Fetched& fetched, QString message) {
        if (fetched.cancelled)
            message.clear();
        else if (fetched.cannotConnect)
            message = QString::fromUtf8(CdStatus::text(CdStatus::CannotConnect));
        outcome.message = message;
        return outcome;
    };
    const QString couldNot = QString::fromUtf8(CdStatus::text(CdStatus::CouldNotRetrieve));
    Fetched query = fetch(Cddb::queryRequest(identifier, tracks, version), CdStatus::QueryingForDisc);
    if (!query.ok)
        return fail(query, couldNot);
    Cddb::QueryAnswer answer = Cddb::parseQueryAnswer(query.lines);
    if (!answer.accepted)
        return fail(query, QString::fromStdString(answer.message));
    size_t chosen = 0;
    if (answer.matches.size() > 1) {
        std::vector<QString> choices;
        for (const Cddb::Match& match : answer.matches)
            choices.push_back(QStringLiteral("[%1] %2").arg(
                QString::fromStdString(match.category), QString::fromStdString(match.title)));
        int index = choose ? choose(choices) : -1;
        if (index < 0 || index >= static_cast<int>(choices.size()))
            return outcome;
        chosen = static_cast<size_t>(index);
    }
    const Cddb::Match& match = answer.matches[chosen];
    Fetched read
        = fetch(Cddb::readRequest(match.category, match.identifier, version), CdStatus::ReadingDiscInformation);
    if (!read.ok)
        return fail(read, couldNot);
    if (read.lines.empty() || read.lines[0].size() < 3 || read.lines[0][0] != '2' || read.lines[0][2] == '2')
        return fail(read, couldNot + (read.lines.empty() ? QString() : "\n" + QString::fromStdString(read.lines[0])));
    outcome.info = Cddb::parseEntry(read.lines, tracks.empty() ? 0 : tracks.size() - 1);
    outcome.found = true;
    writeCddbCache(identifier, outcome.info);
    return outcome;
}

QString cddbCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/ostrevan/cddb");
}

std::optional<Cddb::DiscInfo> readCddbCache(uint32_t identifier, size_t tracks)
{
    QFile file(cddbCacheFolder() + "/" + QString::fromStdString(Cddb::cacheFileName(identifier)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.read(Cddb::cacheLimit);
    std::vector<std::string> lines = splitLines(text.toStdString());
    if (lines.size() <= 1)
        return std::nullopt;
    return Cddb::parseEntry(lines, tracks, 0);
}

bool writeCddbCache(uint32_t identifier, const Cddb::DiscInfo& info)
{
    QString folder = cddbCacheFolder();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(folder + "/" + QString::fromStdString(Cddb::cacheFileName(identifier)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::string text = Cddb::cacheText(identifier, info);
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

CddbLookup::Fetched fetchWithWindow(const std::string& server, const std::string& request, int status, QWidget* parent)
{
    CddbLookup::Fetched fetched;
    std::optional<Cddb::Address> address = Cddb::parseAddress(server);
    if (!address) {
        fetched.cannotConnect = true;
        return fetched;
    }
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Подключение к Интернету"));
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLabel(QString::fromUtf8(CdStatus::text(status)), &window);
    line->setTextFormat(Qt::PlainText);
    line->setObjectName(QStringLiteral("Status"));
    layout->addWidget(line);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    layout->addWidget(cancel);
    CddbFetch fetch;
    QObject::connect(&fetch, &CddbFetch::statusChanged, line, &QLabel::setText);
    QObject::connect(&fetch, &CddbFetch::finished, &window, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &fetch, &CddbFetch::cancel);
    QObject::connect(&window, &QDialog::rejected, &fetch, &CddbFetch::cancel);
    fetch.start(*address, request);
    if (fetch.outcome() == CddbFetch::Running)
        window.exec();
    fetched.ok = fetch.outcome() == CddbFetch::Done;
    fetched.cancelled = fetch.outcome() == CddbFetch::Cancelled;
    fetched.cannotConnect = fetch.outcome() == CddbFetch::CannotConnect;
    fetched.lines = fetch.lines();
    return fetched;
}
