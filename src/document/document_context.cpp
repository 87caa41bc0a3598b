/*
 * Builds the context the editor hands to its documents. The clipboard is itself a document built
 * over this context.
 */
#include "document/document_context.h"

#include "audiofile/cue_list.h"
#include "document/sound_document.h"

DocumentContext::DocumentContext(ConfigStore& settings, StorageContext& storage,
    const std::vector<AudioModule>& audioModules, const std::vector<EffectModule>& effectModules)
    : settings_(settings)
    , storage_(storage)
    , audioModules_(&audioModules)
    , effectModules_(&effectModules)
    , clipboard_(std::make_unique<SoundDocument>(*this))
{
}

DocumentContext::~DocumentContext() = default;

// Only the referenced settings store, storage and module lists are shared. The new context gets
// its own clipboard and default options.
DocumentContext DocumentContext::sharing(const DocumentContext& shared)
{
    return DocumentContext(shared.settings_, shared.storage_, *shared.audioModules_, *shared.effectModules_);
}

