#pragma once

#include "ostrevan/audio_file.h"

#include <cstdint>
#include <string>

// One sample format of the program's smaller file types: a sample code of
// the type's own (an encoding, a sub-type), its sample size, channels and
// rate, a type-specific value (a byte order, a data offset, a marker) and
// the format flags. The type's rules (its name, the channels and rates it
// takes, how it describes itself) come from a table the type keeps.
class TypeFormat final : public Oap::Format {
public:
    struct Rules {
        const char* typeName;
        const char* extension;
        int maxChannels;
        int maxRate;
        // Bits per second of stored data, in 64 bits: an opened file's rate
        // can be far beyond any the type writes.
        int64_t (*bitRate)(const TypeFormat&);
        // The display text without its rate and channel parts: "PCM signed 16 bit".
        std::string (*describe)(const TypeFormat&);
        // Whole description, replacing the usual one, when set and it answers.
        std::string (*describeWhole)(const TypeFormat&) = nullptr;
        // Below it the type's reader refuses the file, so no save may make one.
        int minRate = 1;
    };

    TypeFormat(const Rules& rules, int code, int bits, int channels, int rate, int flags, int extra = 0)
        : rules_(&rules)
        , code_(code)
        , bits_(bits)
        , channels_(channels)
        , rate_(rate)
        , flags_(flags)
        , extra_(extra)
    {
    }

    int SetChannels(int channels) override;
    int SetRate(int rate) override;
    int Reserved(int) override { return 18; }
    int Flags() override { return flags_; }
    int Channels() override { return channels_; }
    int Rate() override { return rate_; }
    int BitRate() override;
    bool Matches(Oap::Format* other) override;
    Oap::Format* Clone() override;
    const char* TypeName() override { return rules_->typeName; }
    const char* Description() override;
    const char* Extension() override { return rules_->extension; }

    const Rules& rules() const { return *rules_; }
    int code() const { return code_; }
    int bits() const { return bits_; }
    int channels() const { return channels_; }
    int rate() const { return rate_; }
    int extra() const { return extra_; }

    // The format passed to Create when it is one of this type's, else null.
    static TypeFormat* of(Oap::Format* format, const Rules& rules);
    // Refuses (code 18) a rate the type cannot store or read back.
    static void checkRate(const TypeFormat& format);

private:
    const Rules* rules_;
    int code_;
    int bits_;
    int channels_;
    int rate_;
    int flags_;
    int extra_;
    std::string description_;
};
