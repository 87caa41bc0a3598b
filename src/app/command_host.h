#pragma once

#include "effects/pages/effect_preview.h"

#include <memory>
#include <string>
#include <vector>

class DeviceTransport;
class EditorContext;
class QAction;
class QWidget;
class SoundChild;
class SoundDocument;
class UserDialogs;
struct Options;
namespace Oap {
class Asker;
}

// What a command group reaches of the editor beyond the state it owns: the
// sound windows, what the editor shares, and the passes that follow a
// command. The main window is the one host; a group never sees more of it.
class CommandHost {
public:
    // The sound windows: the active one (none without windows), all of them
    // in the order they were made, a new active one over a document, and
    // closing one after its own save question (false when it stays).
    virtual SoundChild* activeSound() const = 0;
    virtual std::vector<SoundChild*> sounds() const = 0;
    virtual SoundChild* addSound(std::unique_ptr<SoundDocument> document) = 0;
    virtual bool closeSound(SoundChild& sound) = 0;
    // Tiles or cascades the windows as the window options say.
    virtual void arrangeSounds() = 0;

    // What the commands work with.
    virtual EditorContext& editor() = 0;
    virtual Options& options() = 0;
    virtual UserDialogs& dialogs() = 0;
    // The documents' questions go through the same dialogs.
    virtual Oap::Asker& asker() = 0;
    virtual EffectDialogContext effectDialogContext() const = 0;
    // The devices the control window plays and records through; none until
    // they are set.
    virtual DeviceTransport* devices() const = 0;
    // The window the commands' dialogs are modal over; closing it ends the
    // editor.
    virtual QWidget& owner() = 0;
    virtual QAction* action(const char* command) const = 0;

    // What follows a command: the enabling pass, a failure shown by its
    // code (none for 0 and a cancel), the options written.
    virtual void idle() = 0;
    virtual void showError(int code) = 0;
    virtual void writeSettings() = 0;
    // The recent files: a file opened leaves them, one left behind by a
    // save under another name joins them.
    virtual void fileOpened(const std::string& name) = 0;
    virtual void fileLeft(const std::string& name) = 0;

protected:
    ~CommandHost() = default;
};

// One line of a group's table: a command's stored name and the member that
// carries it out. A member that does not exist cannot compile, unlike a slot
// named in a string.
template <typename Group> struct CommandEntry {
    const char* command;
    void (Group::*handler)();
};
