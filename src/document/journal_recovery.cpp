/*
 * Reads the journals a dead program left and builds its documents again. readJournals lists and
 * decodes every journal in a folder, reporting failures as error text. sweepAbandonedWorkspaces
 * removes a dead workspace only when no journal file at all is found in it. rebuildDocument works
 * in three passes: it first resolves each store in record order, moving temporary files into
 * ownFolder or checking a source file against its stamp. It then builds the nodes in order from
 * those stores and earlier nodes, and finally appends the linked nodes to a fresh document and
 * restores selection and cues.
 */
#include "document/journal_recovery.h"

#include "audiofile/audio_register.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "document/sound_document.h"
#include "storage/audio_file_storage.h"
#include "storage/file_storage.h"
#include "storage/region_mono_pair.h"
#include "storage/region_silence.h"
#include "storage/storage_context.h"
#include "storage/workspace.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>

namespace {

constexpr char journalSuffix[] = ".journal";

bool endsWith(const std::string& text, const char* suffix)
{
    // A worked example: for "a.journal" (9 characters) and the 8-character suffix, the comparison
    // starts at index 1.
    size_t size = std::char_traits<char>::length(suffix);
    return text.size() >= size && text.compare(text.size() - size, size, suffix) == 0;
}

std::string baseName(const std::string& path)
{
    // For example, "/w/old/s1.tmp" gives "s1.tmp", and a name with no slash comes back whole.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves a temporary file of the dead program into our folder, so it lives
// and dies with our workspace; where it cannot move it is read where it is.
std::string takeOver(const std::string& path, const std::string& ownFolder)
{
    // With no folder of our own, nothing moves and the file is read in place.
    if (ownFolder.empty())
        return path;
    std::string moved = ownFolder + "/" + baseName(path);
    // RENAME_NOREPLACE fails rather than overwrite a file of the same name already in ownFolder.
    // The rename also fails across file systems, so in either case the old path is used.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) == 0)
        return moved;
    return path;
}

RegionRef sourceFileStore(DocumentContext& context, const JournalRecord::Store& store, std::string& error)
{
    // The stamp is checked before the file is opened, so a file replaced or edited since the
    // journal was written is refused.
    if (fileStamp(store.name) != store.stamp) {
        error = "\"" + store.name + "\" has changed since it was edited";
        return {};
    }
    // A store the storage already holds for this name is reused instead of opening the file again.
    RegionRef region = context.storage().findFileStore(store.name);
    if (!region) {
        SoundDocument::OpenOptions options;
        options.quiet = true;
        try {
            // The file is opened as a throwaway document, and only its first link's region is
            // kept. If it has no links, region stays null and fails the check below.
            SoundDocument opened(context, store.name, TempFileKind, nullptr, options);
            if (!opened.links().empty())
                region = RegionRef::share(opened.links().begin()->region());
        } catch (const Oerr::Exception& failure) {
            error = "\"" + store.name + "\" cannot be opened: " + failure.what();
            return {};
        }
    }
    // The store may be longer than recorded, because buildNode cuts Store nodes to their recorded
    // length. Fewer frames or another channel count means the audio is not the one that was
    // edited.
    if (!dynamic_cast<AudioFileStorage*>(region.get()) || region->channels() != store.channels
        || region->length() < store.length) {
        error = "\"" + store.name + "\" no longer holds the audio that was edited";
        return {};
    }
    return region;
}

RegionRef temporaryStore(const JournalRecord::Store& store, const std::string& abandonedFolder,
    const std::string& ownFolder, std::map<std::string, RegionRef>& takenOver, std::string& error)
{
    // Names without a slash are relative to the dead workspace, since describeDocument writes
    // workspace temporaries without their folder. Any other name is a full path.
    std::string path = store.name.find('/') == std::string::npos ? abandonedFolder + "/" + store.name : store.name;
    try {
        // operator[] inserts a null entry for a new path. A path already taken over by an earlier
        // store or document reuses that region instead of being moved and adopted twice.
        RegionRef& region = takenOver[path];
        if (!region)
            region = FileStorage::adopt(takeOver(path, ownFolder));
        if (region->channels() == store.channels && region->length() >= store.length)
            return region;
        error = "a temporary file of the sound is shorter than it was";
    } catch (const Oerr::Exception&) {
        error = "a temporary file of the sound is missing or damaged";
    }
    return {};
}

RegionRef buildNode(const JournalRecord::Node& node, const std::vector<RegionRef>& stores,
    const std::vector<RegionRef>& nodes)
{
    switch (node.kind) {
    case RegionShape::Store:
        // For example, with a store of 1000 frames, a node of length 1000 uses the store itself,
        // while a node of 600 uses part(0, 600).
        return node.length == stores[node.source]->length() ? stores[node.source]
                                                             : stores[node.source]->part(0, node.length);
    case RegionShape::Silence:
        return makeRegion<RegionSilence>(node.length, node.channels);
    case RegionShape::Part:
        return nodes[node.source]->part(node.offset, node.length);
    case RegionShape::Channel:
        return nodes[node.source]->channel(node.channel, node.offset, node.length);
    case RegionShape::ChannelAsStereo:
        return nodes[node.source]->channelAsStereo(node.channel, node.offset, node.length);
    case RegionShape::MonoToStereo:
        return nodes[node.source]->monoToStereo(node.offset, node.length);
    case RegionShape::StereoToMono:
        return nodes[node.source]->stereoToMono(node.offset, node.length);
    case RegionShape::Double:
        return makeRegion<RegionMonoPair>(
            nodes[node.source].get(), node.offset, nodes[node.second].get(), node.secondOffset, node.length);
    }
    // Kinds not listed above give a null region.
    return {};
}

// The format the document was to be saved in: its own entry of its type
// when the type still lists it, else the type's default for the sound.
Referencer<Oap::Format> formatOf(const std::vector<AudioModule>& modules, const JournalRecord& record)
{
    // An empty type name is read as "Wave".
    std::string typeName = record.typeName.empty() ? "Wave" : record.typeName;
    Referencer<Oap::AudioFile> file(createAudioFile(builtinModuleOf(modules), typeName.c_str()));
    Referencer<Oap::FormatList> formats(file ? file->Formats() : nullptr);
    // A format entry matches only when its channel count and description both equal the record's.
    for (int i = 0; formats && i < formats->count; ++i) {
        Oap::Format* format = formats->Get(i);
        if (format->Channels() == record.channels && format->Description()
            && record.formatDescription == format->Description())
            return formatFor(modules, typeName, record.channels, record.rate, format);
    }
    // When nothing matches, the type's default format is used, and if that is null, the Wave
    // default.
    Referencer<Oap::Format> fallback = formatFor(modules, typeName, record.channels, record.rate, nullptr);
    return fallback ? fallback : formatFor(modules, "Wave", record.channels, record.rate, nullptr);
}

} // namespace

std::vector<JournalEntry> readJournals(const std::string& folder)
{
    std::vector<JournalEntry> entries;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return entries;
    while (dirent* item = ::readdir(listing)) {
        std::string name = item->d_name;
        // Only names ending in ".journal" count. A half-written "document-3.journal.new" is
        // therefore never read.
        if (endsWith(name, journalSuffix))
            entries.push_back({folder + "/" + name, {}, {}});
    }
    ::closedir(listing);
    // readdir returns names in no set order; sorting by path makes the result repeatable.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    for (JournalEntry& entry : entries) {
        File file;
        int64_t size = file.openForReading(entry.path) ? file.size() : -1;
        // The size must be positive and below 2^31. An empty, missing or larger file gets an empty
        // buffer and is reported as unreadable.
        std::vector<uint8_t> bytes(size > 0 && size < (int64_t{1} << 31) ? static_cast<size_t>(size) : 0);
        if (bytes.empty() || file.readAt(bytes.data(), size, 0) != size)
            entry.error = "the journal cannot be read";
        else
            decodeJournal(bytes.data(), bytes.size(), entry.record, entry.error);
    }
    return entries;
}

void sweepAbandonedWorkspaces(const std::string& root)
{
    for (AbandonedWorkspace& workspace : findAbandonedWorkspaces(root))
        if (readJournals(workspace.folder()).empty())
            workspace.remove();
}

std::unique_ptr<SoundDocument> rebuildDocument(DocumentContext& context, const JournalRecord& record,
    const std::string& abandonedFolder, const std::string& ownFolder, std::map<std::string, RegionRef>& takenOver,
    std::string& error)
{
    std::vector<RegionRef> stores;
    // Stores are resolved in record order so that a Node's source index points at the right entry
    // of stores.
    for (const JournalRecord::Store& store : record.stores) {
        RegionRef region;
        if (store.kind == JournalRecord::Store::Temporary)
            region = temporaryStore(store, abandonedFolder, ownFolder, takenOver, error);
        else if (store.kind == JournalRecord::Store::SourceFile)
            region = sourceFileStore(context, store, error);
        else
            error = "part of the sound was held only in memory";
        // The first store that cannot be resolved ends the rebuild, with the reason its helper
        // set. Stores already taken over stay in takenOver.
        if (!region)
            return nullptr;
        stores.push_back(std::move(region));
    }
    std::vector<RegionRef> nodes;
    nodes.reserve(record.nodes.size());
    for (const JournalRecord::Node& node : record.nodes)
        nodes.push_back(buildNode(node, stores, nodes));

    auto document = std::make_unique<SoundDocument>(
        context, 0.0, record.rate, record.channels, record.storageKind, formatOf(context.audioModules(), record));
    // Links are appended one after another at the current end, so the document plays them in
    // record order.
    document->clear();
    for (uint32_t link : record.links)
        document->insertRegion(nodes[link].get(), document->length());
    document->fileName = record.fileName;
    // The rebuilt document is always marked modified, because it holds work that was never saved.
    document->modified = true;
    // For example, with length 500, a start of 800 and an end of 900 both become 500. The end is
    // never before the start.
    document->selectionStart = std::clamp<int64_t>(record.selectionStart, 0, document->length());
    document->selectionEnd = std::clamp<int64_t>(record.selectionEnd, document->selectionStart, document->length());
    // A channel selection of 1 or 2 is kept only for stereo sound; every other case becomes -1.
    document->channelSelection = record.channels == 2 && (record.channelSelection == 1 || record.channelSelection == 2)
        ? record.channelSelection
        : -1;
    for (const JournalRecord::Cue& cue : record.cues) {
        Oap::CuePoint point{cue.position, cue.name.c_str(), cue.text.c_str()};
        document->cues.Add(&point);
    }
    return document;
}
