#include "document/document_context.h"

#include "audiofile/audio_module.h"
#include "audiofile/cue_list.h"
#include "document/sound_document.h"

DocumentContext::DocumentContext()
    : clipboard_(std::make_unique<SoundDocument>(*this))
{
}

DocumentContext::~DocumentContext() = default;

const std::vector<AudioModule>& audioModulesOf(const DocumentContext& context)
{
    return modulesOrBuiltin(context.audioModules);
}
