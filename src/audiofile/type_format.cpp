/*
 * Implements the Oap::Format interface for TypeFormat. Channel and rate changes are checked
 * against the type's Rules, and the bit rate and description come from the Rules' function
 * pointers. Matches compares formats field by field, and of() and checkRate gate the format handed
 * to a type's createFile.
 */
#include "audiofile/type_format.h"

#include "base/errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

int TypeFormat::SetChannels(int channels)
{
    // Setting the current channel count always succeeds, even when it lies outside the rules'
    // range.
    if (channels == channels_)
        return 0;
    if (channels < 1 || channels > rules_->maxChannels)
        return 18;
    channels_ = channels;
    return 0;
}

int TypeFormat::SetRate(int rate)
{
    // A list entry with rate 0 doesn't return early here. minRate is at least 1, so setting 0 is
    // refused by the range check.
    if (rate == rate_ && rate > 0)
        return 0;
    if (rate < rules_->minRate || rate > rules_->maxRate)
        return 18;
    rate_ = rate;
    return 0;
}

int TypeFormat::BitRate()
{
    // The 64-bit rule's result is clamped into int, so an opened file with an extreme rate can't
    // overflow it.
    return static_cast<int>(std::clamp<int64_t>(rules_->bitRate(*this), 0, std::numeric_limits<int>::max()));
}

bool TypeFormat::Matches(Oap::Format* other)
{
    auto* theirs = dynamic_cast<TypeFormat*>(other);
    if (!theirs || theirs->rules_ != rules_ || theirs->code_ != code_ || theirs->bits_ != bits_
        || theirs->channels_ != channels_ || theirs->extra_ != extra_)
        return false;
    // AnyRate on either side makes the rate irrelevant. Two fixed-rate formats must have the same
    // rate.
    return ((flags_ | theirs->flags_) & Oap::AnyRate) || theirs->rate_ == rate_;
}

Oap::Format* TypeFormat::Clone()
{
    auto* copy = new TypeFormat(*rules_, code_, bits_, channels_, rate_, flags_, extra_);
    copy->moduleName = moduleName;
    return copy;
}

const char* TypeFormat::Description()
{
    // The returned pointer stays valid until the next Description call rewrites description_.
    if (rules_->describeWhole) {
        description_ = rules_->describeWhole(*this);
        if (!description_.empty())
            return description_.c_str();
    }
    char rate[64] = "";
    if (rate_ != 0)
        std::snprintf(rate, sizeof rate, "%d Hz, %d kbps, ", rate_, BitRate() / 1000);
    // This gives, for example, "PCM signed 16 bit, 44100 Hz, 1411 kbps, stereo". With rate 0 it is
    // just "PCM signed 16 bit, stereo". Any channel count other than 1 is called stereo.
    description_ = rules_->describe(*this) + ", " + rate + (channels_ == 1 ? "mono" : "stereo");
    return description_.c_str();
}

TypeFormat* TypeFormat::of(Oap::Format* format, const Rules& rules)
{
    auto* ours = dynamic_cast<TypeFormat*>(format);
    // The rules are compared by address, not by content, so a type's own static table must be the
    // one passed. A rate of 0 or below means no rate has been chosen yet.
    if (!ours || &ours->rules() != &rules || std::strcmp(format->TypeName(), rules.typeName) != 0 || ours->rate_ <= 0)
        return nullptr;
    return ours;
}

void TypeFormat::checkRate(const TypeFormat& format)
{
    if (format.rate_ < format.rules_->minRate || format.rate_ > format.rules_->maxRate)
        throw Oerr::Exception(Oerr::InterfaceNotSupported);
}
