#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DocumentContext;
class SoundDocument;
class UserDialogs;

// What the program left behind when it died: offered back at the next start.
// Workspaces of dead programs that hold no unsaved sound are removed without
// a question; the others are listed, one line per sound, and recovered,
// discarded, or kept for a later start as the user answers.
struct RecoveryResult {
    std::vector<std::unique_ptr<SoundDocument>> documents;
    QStringList failures; // one line per sound that could not be built again
};
RecoveryResult recoverAbandonedWork(const std::string& ownWorkspace, DocumentContext& documents, UserDialogs& dialogs);
