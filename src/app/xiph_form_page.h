#pragma once

#include "app/hosted_form_page.h"
#include "audiofile/xiph_file.h"

// The options page of the FLAC, Ogg Vorbis and Opus types over the type's
// form, which loads the type's settings and stores them back.
template <typename Form>
class XiphFormPage final : public HostedFormPage<XiphOptionsPage, Form, XiphFormat> {
public:
    using HostedFormPage<XiphOptionsPage, Form, XiphFormat>::HostedFormPage;
    bool apply() override
    {
        if (this->form_)
            this->form_->store(this->settings_);
        return true;
    }
    int pageFlags() override { return Obase::PageOfHost; }
};
