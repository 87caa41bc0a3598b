#include "effects/editor_effect.h"

namespace {
EditorEffect::PageMaker pageMaker = nullptr;
}

EditorEffect::~EditorEffect()
{
    // A page still open (a chain link's dialog) must not outlive its effect.
    if (page_)
        page_->Release();
}

void EditorEffect::setPageMaker(PageMaker maker)
{
    pageMaker = maker;
}

Obase::Page* EditorEffect::CreatePage()
{
    if (!page_ && pageMaker && (flags_ & Ofx::HasSettings))
        page_ = pageMaker(*this);
    return page_;
}

bool ChannelEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from))
        return false;
    processLeft_ = (mask & 1) != 0;
    processRight_ = channelCount > 1 && (mask & 2) != 0;
    return true;
}
