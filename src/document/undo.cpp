/*
 * Records that flip the document between a stored state and the current one. Each constructor
 * captures the state before the change. Undo first saves the current state as the after state and
 * then restores the before state; redo does the reverse, so each call refreshes the copy the next
 * call needs. UndoResample wraps an optional inner record and sets the rate after that record
 * runs, and UndoRate adds cue tables around this.
 */
#include "document/undo.h"

// after_ starts empty in the document's context and holds nothing until the first undo, so redo
// must follow an undo.
UndoEdit::UndoEdit(std::string name, const SoundDocument& before)
    : UndoData(std::move(name))
    , before_(before)
    , after_(before.context())
{
}

void UndoEdit::undo(SoundDocument& document)
{
    after_.copyFrom(document);
    document.copyFrom(before_);
}

void UndoEdit::redo(SoundDocument& document)
{
    before_.copyFrom(document);
    document.copyFrom(after_);
}

UndoCueChange::UndoCueChange(std::string name, SoundDocument& document)
    : UndoData(std::move(name)), modifiedBefore_(document.modified)
{
    cuesBefore_.copyFrom(document.cues);
}

void UndoCueChange::undo(SoundDocument& document)
{
    cuesAfter_.copyFrom(document.cues);
    modifiedAfter_ = document.modified;
    document.cues.copyFrom(cuesBefore_);
    document.modified = modifiedBefore_;
}

void UndoCueChange::redo(SoundDocument& document)
{
    cuesBefore_.copyFrom(document.cues);
    modifiedBefore_ = document.modified;
    document.cues.copyFrom(cuesAfter_);
    document.modified = modifiedAfter_;
}

UndoResample::UndoResample(std::string name, int rateBefore, std::unique_ptr<SoundDocument::UndoData> inner)
    : UndoData(std::move(name)), rateBefore_(rateBefore), inner_(std::move(inner))
{
}

void UndoResample::undo(SoundDocument& document)
{
    rateAfter_ = document.rate();
    if (inner_)
        inner_->undo(document);
    // Set last, so the rate ends as rateBefore_ whatever the inner record restored.
    document.setRate(rateBefore_);
}

void UndoResample::redo(SoundDocument& document)
{
    rateBefore_ = document.rate();
    if (inner_)
        inner_->redo(document);
    document.setRate(rateAfter_);
}

UndoRate::UndoRate(std::string name, int rateBefore, SoundDocument& document)
    : UndoResample(std::move(name), rateBefore, nullptr)
{
    cuesBefore_.copyFrom(document.cues);
}

void UndoRate::undo(SoundDocument& document)
{
    cuesAfter_.copyFrom(document.cues);
    UndoResample::undo(document);
    document.cues.copyFrom(cuesBefore_);
}

void UndoRate::redo(SoundDocument& document)
{
    cuesBefore_.copyFrom(document.cues);
    UndoResample::redo(document);
    document.cues.copyFrom(cuesAfter_);
}
