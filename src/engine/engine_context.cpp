/*
 * Builds the engine's context from a store and plug-in options, then loads the stored file-type
 * precedence. makeDocumentContext gives documents the store, the sample storage and the audio and
 * effect modules.
 */
#include "engine/engine_context.h"

EngineContext::EngineContext(std::unique_ptr<ConfigStore> settings, const Plugins& plugins)
    : settings_(std::move(settings))
    , plugins_(plugins.root, plugins.kinds, plugins.log, plugins.builtinVisuals)
{
    try {
        loadFilePrecedence(*settings_, plugins_.audio);
    } catch (const ConfigStoreError&) {
        // The load order, as with nothing stored.
    }
}

DocumentContext makeDocumentContext(EngineContext& engine)
{
    return DocumentContext(
        engine.settings(), engine.storage(), engine.plugins().audio.modules(), engine.plugins().effects.modules());
}
