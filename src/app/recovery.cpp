/*
 * Finds workspaces that other runs left behind next to this one, reads their journals and, when
 * any exist, asks the user once about all of them. Recover All rebuilds each readable journal into
 * a document, recording failures with their names and errors. Any answer other than Later then
 * removes the abandoned workspaces. Workspaces with no journals are removed without asking.
 */
#include "app/recovery.h"

#include "app/user_dialogs.h"
#include "document/journal_recovery.h"
#include "document/sound_document.h"
#include "storage/workspace.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Keeps a workspace together with the journals read from it, so both can be acted on after the
// single question.
struct AbandonedDocuments {
    AbandonedWorkspace workspace;
    std::vector<JournalEntry> journals;
};

// Gives three tab-separated columns. An entry with a read error shows an empty date, the journal's
// file name and the error. Otherwise it shows the save time, the document's name and an empty
// third column.
QString describe(const JournalEntry& entry)
{
    if (!entry.error.empty())
        return QStringLiteral("\t%1\t%2").arg(QFileInfo(QString::fromStdString(entry.path)).fileName(),
            QString::fromStdString(entry.error));
    QString when = QDateTime::fromSecsSinceEpoch(entry.record.savedAt).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString name = entry.record.fileName.empty() ? QStringLiteral("(not saved yet)")
                                                 : QString::fromStdString(entry.record.fileName);
    return QStringLiteral("%1\t%2\t").arg(when, name);
}

} // namespace

RecoveryResult recoverAbandonedWork(const std::string& ownWorkspace, DocumentContext& documents, UserDialogs& dialogs)
{
    RecoveryResult result;
    // The parent folder of this run's workspace. For example, "/tmp/app/ws1" gives "/tmp/app". A
    // path with no slash is used whole.
    std::string root = ownWorkspace.substr(0, ownWorkspace.rfind('/'));
    std::vector<AbandonedDocuments> offered;
    QStringList lines;
    for (AbandonedWorkspace& workspace : findAbandonedWorkspaces(root)) {
        std::vector<JournalEntry> journals = readJournals(workspace.folder());
        if (journals.empty()) {
            workspace.remove(); // stores of a program that had nothing unsaved
            continue;
        }
        for (const JournalEntry& entry : journals)
            lines << describe(entry);
        offered.push_back({std::move(workspace), std::move(journals)});
    }
    if (offered.empty())
        return result;
    int answer = dialogs.recoverDocuments(lines);
    // Nothing is removed, so the same workspaces are offered again next time.
    if (answer == UserDialogs::RecoverLater)
        return result;
    for (AbandonedDocuments& abandoned : offered) {
        if (answer == UserDialogs::RecoverAll) {
            // One map per abandoned workspace, shared by the rebuilds of all its journals.
            std::map<std::string, RegionRef> takenOver;
            for (const JournalEntry& entry : abandoned.journals) {
                std::string error = entry.error;
                std::unique_ptr<SoundDocument> document;
                // An entry that already has an error is not rebuilt and goes straight to the
                // failures.
                if (error.empty())
                    document = rebuildDocument(
                        documents, entry.record, abandoned.workspace.folder(), ownWorkspace, takenOver, error);
                if (document)
                    result.documents.push_back(std::move(document));
                else
                    result.failures << describe(entry).section(QLatin1Char('\t'), 1, 1) + QStringLiteral(": ")
                            + QString::fromStdString(error);
            }
        }
        // Runs for every answer except Later, after any rebuilding, whether or not each rebuild
        // succeeded.
        abandoned.workspace.remove();
    }
    return result;
}
