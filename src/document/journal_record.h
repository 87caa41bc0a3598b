#pragma once

#include "base/file.h"
#include "storage/region.h"

#include <cstdint>
#include <string>
#include <vector>

class SoundDocument;

// One open document as its journal keeps it: the edit list as the stores
// it reads and the views over them, with the file name, format, selection
// and cues, so the document can be built again after the program died.
struct JournalRecord {
    struct Store {
        enum Kind : uint8_t {
            Temporary, // a temporary sample file: its name in the workspace, or a full path
            SourceFile, // the opened file read in place
            Unrecoverable, // frames held only in memory, or a file replaced since
        };
        Kind kind = Unrecoverable;
        std::string name;
        FileStamp stamp; // SourceFile: the file as it was opened
        int32_t channels = 1;
        int64_t length = 0;
    };
    // A region: a store, silence, or a view of earlier nodes.
    struct Node {
        RegionShape::Kind kind = RegionShape::Store;
        uint32_t source = 0; // Store: the store's index; views: a node before this one
        uint32_t second = 0; // Double: the right channel's node
        int64_t offset = 0;
        int64_t secondOffset = 0;
        int64_t length = 0;
        int32_t channel = 0;
        int32_t channels = 1;
    };
    struct Cue {
        double position = 0;
        std::string name;
        std::string text;
    };

    int64_t savedAt = 0; // seconds since 1970
    std::string fileName;
    std::string typeName; // of the document's format
    std::string formatDescription;
    bool modified = false;
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t storageKind = 1;
    int64_t selectionStart = 0;
    int64_t selectionEnd = 0;
    int32_t channelSelection = -1;
    std::vector<Cue> cues;
    std::vector<Store> stores;
    std::vector<Node> nodes;
    std::vector<uint32_t> links; // nodes, in the order the sound plays them
};

// The record of document as it is now; stores lists the regions the record
// names as stores (in the record's order), which must stay alive until a
// newer record replaces this one on disk. Temporary files in workspaceFolder
// are named without the folder.
JournalRecord describeDocument(
    const SoundDocument& document, const std::string& workspaceFolder, std::vector<RegionRef>& stores);

std::vector<uint8_t> encodeJournal(const JournalRecord& record);
// False with a reason when bytes are not one whole, consistent record.
bool decodeJournal(const uint8_t* bytes, size_t size, JournalRecord& record, std::string& error);
