/*
 * Turns a command's stored name into the MainWindow member that carries it out, by a linear search
 * of a static table of name and member-pointer pairs. A name the window does not handle itself
 * gives a null handler, which the caller must check before calling it through a MainWindow object,
 * as in (window.*handler)(). Stored names and member names need not match: "PlayActionGreen" maps
 * to playActive and "PauseRecordAction" to pauseRecording.
 */
#include "app/main_window.h"

#include <cstring>

// The commands this window carries out itself, by their stored names: a
// member that does not exist cannot compile, unlike a slot named in a string.
MainWindow::Handler MainWindow::handlerOf(const char* command)
{
    // The table is a function-local static of constant entries, built once and shared by every
    // call. A new command needs only a line here plus its member.
    static const struct {
        // This must equal the stored name exactly, case included, because the search uses strcmp.
        const char* name;
        Handler handler;
    } handlers[] = {
        { "FileNew", &MainWindow::fileNew },
        { "FileOpen", &MainWindow::fileOpen },
        { "FileInformation", &MainWindow::fileInformation },
        { "FileClose", &MainWindow::fileClose },
        { "FileSave", &MainWindow::fileSave },
        { "FileSaveAs", &MainWindow::fileSaveAs },
        { "FileSaveSelection", &MainWindow::fileSaveSelection },
        { "FileExit", &MainWindow::fileExit },
        { "EditUndo", &MainWindow::editUndo },
        { "EditRedo", &MainWindow::editRedo },
        { "EditCut", &MainWindow::editCut },
        { "EditCopy", &MainWindow::editCopy },
        { "EditPaste", &MainWindow::editPaste },
        { "EditPasteAtBeginning", &MainWindow::editPasteAtBeginning },
        { "EditPasteAtFinish", &MainWindow::editPasteAtFinish },
        { "EditPasteAtEnd", &MainWindow::editPasteAtEnd },
        { "EditPasteNew", &MainWindow::editPasteNew },
        { "EditMix", &MainWindow::editMix },
        { "EditOverwrite", &MainWindow::editOverwrite },
        { "EditReplace", &MainWindow::editReplace },
        { "EditDelete", &MainWindow::editDelete },
        { "EditTrim", &MainWindow::editTrim },
        { "EditMute", &MainWindow::editMute },
        { "EditCrossfade", &MainWindow::editCrossfade },
        { "EditInsertSilence", &MainWindow::editInsertSilence },
        { "EditSelectAll", &MainWindow::editSelectAll },
        { "EditChannel", &MainWindow::editChannel },
        { "EditChannelLeft", &MainWindow::editChannelLeft },
        { "EditChannelRight", &MainWindow::editChannelRight },
        { "EditChannelBoth", &MainWindow::editChannelBoth },
        { "EditMarkerSet", &MainWindow::editMarkerSet },
        { "EditSelectView", &MainWindow::editSelectView },
        { "ViewAll", &MainWindow::viewAll },
        { "ViewSelection", &MainWindow::viewSelection },
        { "ViewSpecify", &MainWindow::viewSpecify },
        { "ViewPreset", &MainWindow::viewPreset },
        { "ViewZoomIn", &MainWindow::viewZoomIn },
        { "ViewZoomOut", &MainWindow::viewZoomOut },
        { "View1Second", &MainWindow::view1Second },
        { "View10Seconds", &MainWindow::view10Seconds },
        { "View1Minute", &MainWindow::view1Minute },
        { "View1Hour", &MainWindow::view1Hour },
        { "ViewVerticalZoomAll", &MainWindow::viewVerticalZoomAll },
        { "ViewVerticalZoomIn", &MainWindow::viewVerticalZoomIn },
        { "ViewVerticalZoomOut", &MainWindow::viewVerticalZoomOut },
        { "ViewBeginning", &MainWindow::viewBeginning },
        { "ViewEnd", &MainWindow::viewEnd },
        { "EffectPlaybackRate", &MainWindow::effectPlaybackRate },
        { "EffectResample", &MainWindow::effectResample },
        { "ToolEffectChainEditor", &MainWindow::toolEffectChainEditor },
        { "OptionStorage", &MainWindow::optionStorage },
        { "OptionColour", &MainWindow::optionColour },
        { "OptionToolBar", &MainWindow::optionToolBar },
        { "OptionWindow", &MainWindow::optionWindow },
        { "OptionFileFormats", &MainWindow::optionFileFormats },
        { "EditCopyTo", &MainWindow::editCopyTo },
        { "HelpContents", &MainWindow::helpContents },
        { "HelpManual", &MainWindow::helpManual },
        { "HelpAbout", &MainWindow::helpAbout },
        { "EditMarkerSaveRange", &MainWindow::editMarkerSaveRange },
        { "EditMarkerRecallRange", &MainWindow::editMarkerRecallRange },
        { "EditMarkerSnap", &MainWindow::editMarkerSnap },
        { "EditCueDrop", &MainWindow::editCueDrop },
        { "EditCueJumpNext", &MainWindow::editCueJumpNext },
        { "EditCueJumpPrevious", &MainWindow::editCueJumpPrevious },
        { "ViewPrevious", &MainWindow::viewPrevious },
        { "ViewZoom10to1", &MainWindow::viewZoom10to1 },
        { "ViewZoom1to1", &MainWindow::viewZoom1to1 },
        { "ViewStart", &MainWindow::viewStart },
        { "ViewFinish", &MainWindow::viewFinish },
        { "PlayActionGreen", &MainWindow::playActive },
        { "StopAction", &MainWindow::stopActive },
        { "RecordAction", &MainWindow::recordActive },
        { "PauseRecordAction", &MainWindow::pauseRecording },
        { "StopRecordAction", &MainWindow::stopRecording },
    };
    // strcmp compares whole strings, so "EditCopy" never matches "EditCopyTo". The first matching
    // entry wins, so the order of lines matters only if a name were entered twice. Each call scans
    // the table from the top.
    for (const auto& entry : handlers)
        if (std::strcmp(entry.name, command) == 0)
            return entry.handler;
    // An unknown, misspelt or differently cased name ends here with null.
    return nullptr;
}
