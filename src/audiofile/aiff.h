#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/type_format.h"

#include <optional>
#include <string>

// The IFF sound forms: AIFF and uncompressed AIFC (big-endian PCM) and the
// Amiga's 8SVX (8-bit signed; stereo bodies hold all of the left channel,
// then all of the right). One probe takes all three; the object reads
// whichever it finds, and writes the form of the type it was made as.
// Cues travel in "MARK" and "COMT", information in text chunks.
class Aiff final : public AudioBase {
public:
    // The three forms by their type names: 8SVX, AIFF and AIFC. The numbers
    // are the codes of their TypeFormats.
    enum class SubType : int { Amiga = 0, Apple = 1, AppleC = 2 };

    explicit Aiff(SubType subType)
        : subType_(subType)
    {
    }
    ~Aiff() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* createApple() { return new Aiff(SubType::Apple); }
    static Oap::AudioFile* createAppleC() { return new Aiff(SubType::AppleC); }
    static Oap::AudioFile* createAmiga() { return new Aiff(SubType::Amiga); }
    static const TypeFormat::Rules& rules(SubType subType);

    const char* Name() override;
    int Flags() override;
    Oap::FormatList* Formats() override;
    Oap::Format* CurrentFormat() override;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;

private:
    void writeCues();
    void writeInfo();

    SubType subType_; // of the type this object was made as
    // The open file's.
    std::optional<SubType> fileSubType_;
    int bits_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    // While writing.
    SubType writeSubType_ = SubType::Apple;
    int writeRate_ = 0;
    int64_t framesField_ = 0; // offset of the frame count to patch
    int64_t dataStart_ = 0;
};
