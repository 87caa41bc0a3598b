#include "effects/ov_effect.h"

namespace {
OVEffect::PageMaker pageMaker = nullptr;
}

OVEffect::~OVEffect()
{
    // A page still open (a chain link's dialog) must not outlive its effect.
    if (page_)
        page_->Release();
}

void OVEffect::setPageMaker(PageMaker maker)
{
    pageMaker = maker;
}

Obase::Page* OVEffect::CreatePage()
{
    if (!page_ && pageMaker && (flags_ & Ofx::HasSettings))
        page_ = pageMaker(*this);
    return page_;
}

bool OVEffectStereo::link(Ofx::Transform* from)
{
    if (!OVEffect::link(from))
        return false;
    processLeft_ = (mask & 1) != 0;
    processRight_ = channelCount > 1 && (mask & 2) != 0;
    return true;
}
