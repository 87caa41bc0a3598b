#pragma once

#include "ostrevan/audio_file.h"

#include <vector>

// A list of formats that owns them and releases them, last first.
class OwnedFormatList final : public Oap::FormatList {
public:
    OwnedFormatList() = default;
    OwnedFormatList(const OwnedFormatList&) = delete;
    OwnedFormatList& operator=(const OwnedFormatList&) = delete;
    ~OwnedFormatList() override
    {
        for (auto it = formats_.rbegin(); it != formats_.rend(); ++it)
            (*it)->Release();
    }
    Oap::Format* Get(int index) override
    {
        return index >= 0 && index < count ? formats_[static_cast<size_t>(index)] : nullptr;
    }
    // Takes over the format.
    void add(Oap::Format* format)
    {
        formats_.push_back(format);
        count = static_cast<int>(formats_.size());
    }

private:
    std::vector<Oap::Format*> formats_;
};
