#pragma once

#include "config/sqlite_store.h"
#include "engine/engine_context.h"
#include "support/temporary_folder.h"

#include <cstdlib>
#include <memory>
#include <string>

// The engine a test runs on: a settings store of its own, in a folder that
// XDG_CONFIG_HOME also names while it lives, and the built-in modules, or
// the plug-in modules below pluginRoot too.
class TestEngine {
public:
    explicit TestEngine(const std::string& pluginRoot = {}, const Ovp::Interface* builtinVisuals = nullptr)
        : engine(openStore(home_), { pluginRoot, {}, logToStderr, builtinVisuals })
    {
    }
    // Over a store the test made, with the built-in modules.
    explicit TestEngine(std::unique_ptr<ConfigStore> settings)
        : engine(std::move(settings), {})
    {
    }
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    ConfigStore& settings() { return engine.settings(); }
    const std::string& settingsFolder() const { return home_.path(); }

private:
    static std::unique_ptr<ConfigStore> openStore(const TemporaryFolder& home)
    {
        ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        return std::make_unique<SqliteStore>(home.path() + "/Ostrevan/user.db", SqliteStore::Mode::Create);
    }

    TemporaryFolder home_;

public:
    EngineContext engine;
};

// A documents' context over an engine of the test's own.
class TestDocuments : private TestEngine, public DocumentContext {
public:
    explicit TestDocuments(const std::string& pluginRoot = {})
        : TestEngine(pluginRoot)
        , DocumentContext(engine.settings(), engine.storage(), engine.plugins().audio.modules(),
              engine.plugins().effects.modules())
    {
    }
    using TestEngine::engine;
    using TestEngine::settings;
};
