#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/xiph_format.h"
#include "ostrevan/page.h"

// The options page of the FLAC, Ogg Vorbis and Opus types: the user
// interface makes it, bound to the settings it edits, and shows them again
// when asked.
class XiphOptionsPage : public Obase::Page {
public:
    virtual void reload() = 0;
};
// Handed to a file object by the user interface before it asks for the
// page; without it the type has no page.
using XiphPageMaker = XiphOptionsPage* (*)(XiphFormat& settings);

// What the three types share: their settings (one XiphFormat, stored as
// the type's presets and edited on its page), their lists of formats and
// their tags as Vorbis comments.
class XiphFile : public AudioBase {
public:
    ~XiphFile() override;

    const char* Name() override { return XiphFormat::typeNameOf(settings_.codec); }
    Obase::Page* CreatePage() override;
    void setPageMaker(XiphPageMaker maker) { pageMaker_ = maker; }
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;
    Oap::FormatList* Formats() override { return makeXiphFormatList(settings_); }
    Oap::Format* CurrentFormat() override { return settings_.Clone(); }

protected:
    explicit XiphFile(XiphCodec codec)
        : settings_(codec)
    {
    }
    // The format given to Create, when it is one of this type's with a
    // rate; else Oerr::FormatNotSupported.
    XiphFormat& formatToWrite(Oap::Format* format);
    // The attached information as comments, none without a list.
    std::vector<std::string> comments();

    XiphFormat settings_;

private:
    XiphPageMaker pageMaker_ = nullptr;
    XiphOptionsPage* page_ = nullptr;
};
