#pragma once

#include "document/document_context.h"
#include "engine/engine_context.h"
#include "soundwindow/transport.h"
#include "soundwindow/wave_options.h"

#include <string>

// What the sound windows of one editor share: the engine they run on, the
// documents' clipboard and options, the display options they follow and
// the transport they play through. Whoever makes the windows owns it and
// hands it to each of them; every test makes its own.
class EditorContext {
public:
    // The engine outlives the context and every window.
    explicit EditorContext(EngineContext& engine)
        : engine(engine)
        , documents(makeDocumentContext(engine))
    {
    }
    EditorContext(const EditorContext&) = delete;
    EditorContext& operator=(const EditorContext&) = delete;

    EngineContext& engine;
    DocumentContext documents;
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
