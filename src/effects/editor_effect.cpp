#include "effects/editor_effect.h"

namespace {
EditorEffect::PageMaker pageMaker = nullptr;
}

EditorEffect::~EditorEffect() = default;

void EditorEffect::setPageMaker(PageMaker maker)
{
    pageMaker = maker;
}

Obase::Page* EditorEffect::CreatePage()
{
    if (!page_ && pageMaker && (flags_ & Ofx::HasSettings))
        page_ = pageMaker(*this);
    return page_.get();
}

bool ChannelEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from))
        return false;
    processLeft_ = (mask & 1) != 0;
    processRight_ = channelCount > 1 && (mask & 2) != 0;
    return true;
}
