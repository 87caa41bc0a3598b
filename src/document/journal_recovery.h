#pragma once

#include "document/journal_record.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class DocumentContext;
class SoundDocument;

// A document an abandoned workspace's journal describes, or why its journal
// cannot be read.
struct JournalEntry {
    std::string path;
    JournalRecord record;
    std::string error; // empty when the record was read
};

// The journals in folder, in name order; unreadable ones come with their
// reason, never an exception.
std::vector<JournalEntry> readJournals(const std::string& folder);

// Removes the workspaces under root of programs that died with nothing
// unsaved; those with journals stay for the editor to offer back.
void sweepAbandonedWorkspaces(const std::string& root);

// The document record describes, built again from the stores of the dead
// program's folder (its temporary files moved into ownFolder, which then
// deletes them when they are no longer used). The document opens modified.
// Null with the reason when it cannot be built as it was: a store is gone or
// held only in memory, or a file it reads in place changed since. Documents
// rebuilt from one folder share takenOver, the stores already taken over by
// their old paths, as the documents shared them.
std::unique_ptr<SoundDocument> rebuildDocument(DocumentContext& context, const JournalRecord& record,
    const std::string& abandonedFolder, const std::string& ownFolder, std::map<std::string, RegionRef>& takenOver,
    std::string& error);
