#include "document/document_context.h"

#include "audiofile/cue_list.h"
#include "document/sound_document.h"

DocumentContext::DocumentContext(ConfigStore& settings, const std::vector<AudioModule>& audioModules,
    const std::vector<EffectModule>& effectModules)
    : settings_(settings)
    , audioModules_(&audioModules)
    , effectModules_(&effectModules)
    , clipboard_(std::make_unique<SoundDocument>(*this))
{
}

DocumentContext::~DocumentContext() = default;

