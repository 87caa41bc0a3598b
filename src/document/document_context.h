#pragma once

#include "ostrevan/progress.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ConfigStore;
class StorageContext;
class InfoTable;
struct AudioModule;
struct EffectModule;
class SoundDocument;

// What the open documents share: the clipboards, how many undo steps
// each keeps, whether cue points go to a ".cue" side file, and where long
// operations get their progress window, the settings store and the
// modules files and effects come from. The editor holds one and hands it
// to every document; the command-line tool and each test make their own.
class DocumentContext {
public:
    // The settings store, the storage context and the module lists (a
    // plug-in manager's: file types in precedence order, and effects) must
    // outlive the context.
    DocumentContext(ConfigStore& settings, StorageContext& storage, const std::vector<AudioModule>& audioModules,
        const std::vector<EffectModule>& effectModules);
    // A context of its own (clipboard and options) over the same store,
    // storage and modules as shared.
    static DocumentContext sharing(const DocumentContext& shared);
    ~DocumentContext();
    DocumentContext(const DocumentContext&) = delete;
    DocumentContext& operator=(const DocumentContext&) = delete;

    // Empty when its length is 0; never exchanged with the desktop's clipboard.
    SoundDocument& clipboard() { return *clipboard_; }
    // What the information dialog's Copy took, for its Paste into another
    // sound; none until something was copied.
    std::unique_ptr<InfoTable> copiedInfo;

    // Read by reader threads while the options dialog sets them.
    std::atomic<int> undoLevels { 15 };
    // Whether a save empties the undo and redo lists; by default they
    // survive it, reading the replaced file through the descriptor held.
    std::atomic<bool> clearUndoOnSave { false };
    // "UseCueFile": keep cue points in a ".cue" side file for file types
    // that cannot store them.
    std::atomic<bool> useCueFile { false };
    // Whether the progress objects of long operations clear pending
    // floating-point exception flags on every update ("FixFPU").
    std::atomic<bool> clearFloatingPointFlags { false };
    // None by default: long operations then run without a window.
    std::function<Ofx::Progress*()> progressFactory;

    ConfigStore& settings() const { return settings_; }
    StorageContext& storage() const { return storage_; }
    const std::vector<AudioModule>& audioModules() const { return *audioModules_; }
    const std::vector<EffectModule>& effectModules() const { return *effectModules_; }
    // A new precedence of the file types makes a new list.
    void setAudioModules(const std::vector<AudioModule>& modules) { audioModules_ = &modules; }

private:
    ConfigStore& settings_;
    StorageContext& storage_;
    const std::vector<AudioModule>* audioModules_;
    const std::vector<EffectModule>* effectModules_;
    std::unique_ptr<SoundDocument> clipboard_;
};
