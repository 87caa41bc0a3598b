#pragma once

#include "document/document_context.h"
#include "soundwindow/transport.h"
#include "soundwindow/wave_options.h"

#include <string>

// What the sound windows of one editor share: the documents' clipboard and
// options, the display options they follow and the transport they play
// through. Whoever makes the windows owns it and hands it to each of them;
// every test makes its own.
class PluginManagers;

class EditorContext {
public:
    DocumentContext documents;
    // The editor's plug-in modules, not owned; they outlive the context and
    // every window. None (as in most tests) is the built-in modules alone.
    PluginManagers* plugins = nullptr;
    WaveOptions waveOptions;
    // The folder of this program's temporary stores and journals, kept and
    // recovered after a crash; none (as in tests) keeps no journal.
    std::string workspaceFolder;

    Transport& transport() const { return *transport_; }
    // Not owned; none puts the silent stand-in back.
    void setTransport(Transport* transport) { transport_ = transport ? transport : &silent_; }

private:
    SilentTransport silent_;
    Transport* transport_ = &silent_;
};
