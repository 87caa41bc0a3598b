#pragma once

// A settings page of a plug-in object, shown by the host inside its own
// settings dialog. The order of the virtual operations is part of the
// plug-in binary interface.

namespace Obase {

// Page flags (Page::pageFlags).
enum PageFlags : int {
    PageCanApply = 0x1, // the host's Apply button may be enabled
    PageResizable = 0x2, // the host becomes a sizeable window
    PageHasHelp = 0x4, // helpKey() names a help topic
    PageOfHost = 0x8000000, // the window is a widget of the host's own toolkit
};

class Page {
public:
    virtual ~Page() = default;
    virtual void Release() { delete this; }
    // The page's window, made a child of parent (both widgets of the host's
    // toolkit for a page flagged PageOfHost).
    virtual void* window(void* parent) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual const char* helpKey() { return nullptr; }
    // Called now and then while the dialog waits for the user.
    virtual void idle() {}
    // Checks the page and hands its values to the object; false keeps the
    // dialog open.
    virtual bool apply() { return true; }
    virtual void resize(int width, int height) {}
    virtual int width() = 0;
    virtual int height() = 0;
    virtual int pageFlags() { return 0; }
};

} // namespace Obase
