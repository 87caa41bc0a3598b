#pragma once

#include "document/audio_editor.h"

#include <memory>
#include <string>

// One step that can be undone and redone. Records of edits are snapshots
// sharing the document's regions, so they cost links, not samples.
class AudioEditor::UndoData {
public:
    explicit UndoData(std::string name) : undoName(std::move(name)) {}
    virtual void undo(AudioEditor& document) = 0;
    virtual void redo(AudioEditor& document) = 0;
    virtual ~UndoData() = default;

    std::string undoName;
};

class UndoEdit final : public AudioEditor::UndoData {
public:
    UndoEdit(std::string name, const AudioEditor& before);
    void undo(AudioEditor& document) override;
    void redo(AudioEditor& document) override;

private:
    AudioEditor before_;
    AudioEditor after_;
};

class UndoCueChange final : public AudioEditor::UndoData {
public:
    UndoCueChange(std::string name, AudioEditor& document);
    void undo(AudioEditor& document) override;
    void redo(AudioEditor& document) override;

private:
    OVCueList cuesBefore_;
    OVCueList cuesAfter_;
    bool modifiedBefore_;
    bool modifiedAfter_ = false;
};

// A change of rate, optionally around the record of the samples' change.
class UndoResample : public AudioEditor::UndoData {
public:
    UndoResample(std::string name, int rateBefore, std::unique_ptr<AudioEditor::UndoData> inner);
    void undo(AudioEditor& document) override;
    void redo(AudioEditor& document) override;

private:
    int rateBefore_;
    int rateAfter_ = 0;
    std::unique_ptr<AudioEditor::UndoData> inner_;
};

// A playback-rate change, which also rescaled the cue points.
class UndoRate final : public UndoResample {
public:
    UndoRate(std::string name, int rateBefore, AudioEditor& document);
    void undo(AudioEditor& document) override;
    void redo(AudioEditor& document) override;

private:
    OVCueList cuesBefore_;
    OVCueList cuesAfter_;
};
