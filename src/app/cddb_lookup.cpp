/*
 * Adapts DiscLookup to the editor. run copies fetch and version into a DiscLookup, wraps choose so
 * the matches reach it as "[category] title" strings, converts the outcome to Qt strings, and
 * stores a found entry in the title cache. The cache functions pass straight through to cdrom's
 * title cache. fetchWithWindow runs a CddbFetch inside a modal window whose label follows the
 * fetch's status and whose Cancel button or closing cancels it.
 */
#include "app/cddb_lookup.h"

#include "app/cddb_fetch.h"
#include "cdrom/cd_status.h"
#include "cdrom/title_cache.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CddbLookup::Outcome CddbLookup::run(uint32_t identifier, const DiscTracks& tracks) const
{
    DiscLookup lookup;
    lookup.fetch = fetch;
    lookup.version = version;
    lookup.choose = [this](const std::vector<Cddb::Match>& matches) {
        std::vector<QString> choices;
        for (const Cddb::Match& match : matches)
            choices.push_back(QStringLiteral("[%1] %2").arg(
                QString::fromStdString(match.category), QString::fromStdString(match.title)));
        // Without a choose function, -1 is returned, so several matches end with none chosen.
        return choose ? choose(choices) : -1;
    };
    DiscLookup::Outcome found = lookup.run(identifier, tracks);
    Outcome outcome;
    outcome.found = found.found;
    outcome.message = QString::fromStdString(found.message);
    outcome.info = std::move(found.info);
    // Only a found entry is written to the cache; a failed lookup leaves the cache untouched.
    if (outcome.found)
        writeCddbCache(identifier, outcome.info);
    return outcome;
}

QString cddbCacheFolder()
{
    return QString::fromStdString(titleCacheFolder());
}

std::optional<Cddb::DiscInfo> readCddbCache(uint32_t identifier, size_t tracks)
{
    return readTitleCache(identifier, tracks);
}

bool writeCddbCache(uint32_t identifier, const Cddb::DiscInfo& info)
{
    return writeTitleCache(identifier, info);
}

CddbLookup::Fetched fetchWithWindow(const std::string& server, const std::string& request, int status, QWidget* parent)
{
    CddbLookup::Fetched fetched;
    std::optional<Cddb::Address> address = Cddb::parseAddress(server);
    // An address that does not parse is reported as cannotConnect without any window being opened.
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
    // The finished signal accepts the window, which ends exec and lets the outcome be read below.
    QObject::connect(&fetch, &CddbFetch::finished, &window, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &fetch, &CddbFetch::cancel);
    QObject::connect(&window, &QDialog::rejected, &fetch, &CddbFetch::cancel);
    fetch.start(*address, request);
    // If start has already ended the fetch, exec is skipped: finished was emitted before the
    // window was shown, so nothing would ever close it.
    if (fetch.outcome() == CddbFetch::Running)
        window.exec();
    // Failed and Running set none of the three flags. The lines are empty unless the outcome was
    // Done.
    fetched.ok = fetch.outcome() == CddbFetch::Done;
    fetched.cancelled = fetch.outcome() == CddbFetch::Cancelled;
    fetched.cannotConnect = fetch.outcome() == CddbFetch::CannotConnect;
    fetched.lines = fetch.lines();
    return fetched;
}
