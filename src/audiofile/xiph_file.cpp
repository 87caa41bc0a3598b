/*
 * Gives the three Xiph file types their shared behaviour. The options page is made lazily through
 * the page maker and released on destruction. Stored settings round-trip through XiphFormat, and
 * reading them refreshes a page that is already made.
 */
#include "audiofile/xiph_file.h"

#include "audiofile/vorbis_comments.h"
#include "base/errors.h"

XiphFile::~XiphFile()
{
    if (page_)
        page_->Release();
}

Obase::Page* XiphFile::CreatePage()
{
    // The page is made at most once, and later calls return the same page; with no maker it stays
    // null.
    if (!page_ && pageMaker_)
        page_ = pageMaker_(settings_);
    return page_;
}

bool XiphFile::WriteConfig(Obase::ConfigWrite& stream)
{
    if (!settings_.write(stream))
        throw Obase::ConfigException();
    return true;
}

bool XiphFile::ReadConfig(Obase::ConfigRead& stream)
{
    if (!settings_.read(stream))
        return false;
    if (page_)
        page_->reload();
    return true;
}

XiphFormat& XiphFile::formatToWrite(Oap::Format* format)
{
    auto* given = dynamic_cast<XiphFormat*>(format);
    if (!given || given->codec != settings_.codec || given->rate <= 0 || given->channels < 1 || given->channels > 2)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    return *given;
}

std::vector<std::string> XiphFile::comments()
{
    return info_ ? vorbisCommentsOf(*info_) : std::vector<std::string>();
}
