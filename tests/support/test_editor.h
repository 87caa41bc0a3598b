/*
 * Builds the sound windows' editor context on a test engine of its own: TestEngine is the first
 * base, so its engine exists before EditorContext is handed it, and the using lines make the
 * private base's settings calls public again.
 */
#pragma once

#include "soundwindow/editor_context.h"
#include "support/test_engine.h"

// The sound windows' context over an engine of the test's own.
class TestEditorContext : private TestEngine, public EditorContext {
public:
    explicit TestEditorContext(const std::string& pluginRoot = {}, const Ovp::Interface* builtinVisuals = nullptr)
        : TestEngine(pluginRoot, builtinVisuals)
        , EditorContext(TestEngine::engine)
    {
    }
    explicit TestEditorContext(std::unique_ptr<ConfigStore> settings)
        : TestEngine(std::move(settings))
        , EditorContext(TestEngine::engine)
    {
    }
    using EditorContext::engine;
    using TestEngine::settings;
    using TestEngine::settingsFolder;
};
