#pragma once

#include "app/command_host.h"
#include "app/rate_commands.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

class FileCommands;

// The Edit menu's edits of the active sound, and the other commands that
// change it as one step: the effects by their location (the Effect menu's
// and the plug-ins'), the effect chain and the two rate commands.
class EditCommands {
public:
    // New sounds made from the clipboard are named by the file commands.
    EditCommands(CommandHost& host, FileCommands& files);

    static const std::vector<CommandEntry<EditCommands>>& commands();

    void editUndo();
    void editRedo();
    void editCut();
    void editCopy();
    void editPaste();
    void editPasteAtBeginning();
    void editPasteAtFinish();
    void editPasteAtEnd();
    void editPasteNew();
    void editMix();
    void editOverwrite();
    void editReplace();
    void editDelete();
    void editTrim();
    void editMute();
    void editCrossfade();
    void editInsertSilence();
    void editSelectAll();
    void editChannel();
    void editChannelLeft();
    void editChannelRight();
    void editChannelBoth();
    void editMarkerSet();
    void effectPlaybackRate();
    void effectResample();
    void toolEffectChainEditor();

    // An effect command: the effect at location over the active sound's
    // selection, with its settings dialog when it has settings.
    void runEffectCommand(const QString& location);
    // Whether the effect at location can be made (cached).
    bool effectAvailable(const char* location);

private:
    // Runs an edit on the active sound and shows its failure.
    template <typename Edit> void edit(Edit&& operation);
    // Asks for the new rate in the rate dialog titled after the command, then
    // changes the active sound with change as one edit.
    void changeRate(const char* command, bool (*change)(SoundDocument&, int, const Teller&));

    CommandHost& host_;
    FileCommands& files_;
    std::map<std::string, bool> availableEffects_; // by effect location
};
