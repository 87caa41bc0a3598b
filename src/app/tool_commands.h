#pragma once

#include "app/command_host.h"
#include "app/evaluator_dialog.h"

#include <QString>

#include <optional>
#include <vector>

class FileCommands;

// The tools' commands (the batch processor, the file merger, the CD reader,
// the expression evaluator and the cue tools) and the help pages the tools'
// dialogs and the Help menu open. The tools pick and save files through the
// file commands.
class ToolCommands {
public:
    ToolCommands(CommandHost& host, FileCommands& files);

    static const std::vector<CommandEntry<ToolCommands>>& commands();

    void fileBatchProcessing();
    void toolMerger();
    void toolCdReader();
    void toolExpressionEvaluator();
    void toolCuePoints();
    // The loudness of the active sound's selection, or of all of it.
    void toolLoudness();
    void editCueSplitFile();
    void helpContents();
    void helpManual();
    void helpAbout();

    // Shows a page of the program's help, or says that there is none.
    void openHelpPage(const char* page);
    // Where the help pages are: beside the program or with its data unless
    // set (tests point it at pages of their own).
    void setHelpFolder(const QString& folder) { helpFolder_ = folder; }

private:
    CommandHost& host_;
    FileCommands& files_;
    // What the evaluator's fields held when it last closed.
    EvaluatorMemory evaluatorMemory_;
    std::optional<QString> helpFolder_;
};
