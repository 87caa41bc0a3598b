#pragma once

#include "ostrevan/progress.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class InfoTable;
struct AudioModule;
struct EffectModule;
class SoundDocument;

// What the open documents share: the clipboards, how many undo steps
// each keeps, whether cue points go to a ".cue" side file, and where long
// operations get their progress window. The editor holds one and hands it
// to every document; the command-line tool and each test make their own.
class DocumentContext {
public:
    DocumentContext();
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
    // "UseCueFile": keep cue points in a ".cue" side file for file types
    // that cannot store them.
    std::atomic<bool> useCueFile { false };
    // None by default: long operations then run without a window.
    std::function<Ofx::Progress*()> progressFactory;

    // The modules of the editor's or the run's plug-in managers, not owned:
    // file types in precedence order, and effects. None means the built-in
    // module alone. The managers outlive the context.
    const std::vector<AudioModule>* audioModules = nullptr;
    const std::vector<EffectModule>* effectModules = nullptr;

private:
    std::unique_ptr<SoundDocument> clipboard_;
};

// The context's file-type modules, or the built-in one alone.
const std::vector<AudioModule>& audioModulesOf(const DocumentContext& context);
