#pragma once

#include "document/sound_document.h"

#include <memory>
#include <string>

// One step that can be undone and redone. Records of edits are snapshots
// sharing the document's regions, so they cost links, not samples.
class SoundDocument::UndoData {
public:
    explicit UndoData(std::string name) : undoName(std::move(name)) {}
    virtual void undo(SoundDocument& document) = 0;
    virtual void redo(SoundDocument& document) = 0;
    virtual ~UndoData() = default;
    // Made before the document was last saved: undoing or redoing it
    // leaves the document different from its file.
    bool crossedSave = false;

    std::string undoName;
};

class UndoEdit final : public SoundDocument::UndoData {
public:
    UndoEdit(std::string name, const SoundDocument& before);
    void undo(SoundDocument& document) override;
    void redo(SoundDocument& document) override;

private:
    SoundDocument before_;
    SoundDocument after_;
};

class UndoCueChange final : public SoundDocument::UndoData {
public:
    UndoCueChange(std::string name, SoundDocument& document);
    void undo(SoundDocument& document) override;
    void redo(SoundDocument& document) override;

private:
    CueTable cuesBefore_;
    CueTable cuesAfter_;
    bool modifiedBefore_;
    bool modifiedAfter_ = false;
};

// A change of rate, optionally around the record of the samples' change.
class UndoResample : public SoundDocument::UndoData {
public:
    UndoResample(std::string name, int rateBefore, std::unique_ptr<SoundDocument::UndoData> inner);
    void undo(SoundDocument& document) override;
    void redo(SoundDocument& document) override;

private:
    int rateBefore_;
    int rateAfter_ = 0;
    std::unique_ptr<SoundDocument::UndoData> inner_;
};

// A playback-rate change, which also rescaled the cue points.
class UndoRate final : public UndoResample {
public:
    UndoRate(std::string name, int rateBefore, SoundDocument& document);
    void undo(SoundDocument& document) override;
    void redo(SoundDocument& document) override;

private:
    CueTable cuesBefore_;
    CueTable cuesAfter_;
};
