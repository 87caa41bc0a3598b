/*
 * Makes an effect's page once, on the first request, and sets from the link's mask which channels
 * a channel effect processes.
 */
#include "effects/editor_effect.h"

EditorEffect::~EditorEffect() = default;

Obase::Page* EditorEffect::CreatePage()
{
    if (!page_ && pageMaker_ && (flags_ & Ofx::HasSettings))
        page_ = pageMaker_(*this);
    return page_.get();
}

bool ChannelEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from))
        return false;
    processLeft_ = (mask & 1) != 0;
    // The right channel needs a sound with two or more channels and the mask's second bit.
    processRight_ = channelCount > 1 && (mask & 2) != 0;
    return true;
}
