#pragma once

#include "audiofile/codec.h"
#include "ostrevan/audio_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The general sample layout of files that describe themselves only partly
// or not at all: encoding, rate, channels, width, sign, byte order and the
// bytes before the first sample. Codecs are chosen from it.
class RawFormat : public Oap::Format {
public:
    enum Encoding : int { Pcm, MuLaw, ALaw, IsdnALaw, AsciiFloat, AsciiInteger, IeeeFloat, encodingCount };

    RawFormat() = default;
    RawFormat(const RawFormat&) = default;
    RawFormat& operator=(const RawFormat&) = default;

    int SetChannels(int channels) override;
    int SetRate(int rate) override;
    int Reserved(int) override { return 18; }
    int Flags() override { return flags; }
    int Channels() override { return channels; }
    int Rate() override { return rate; }
    int BitRate() override;
    bool Matches(Oap::Format* other) override;
    Oap::Format* Clone() override;
    const char* TypeName() override { return "Raw"; }
    const char* Description() override;
    const char* Extension() override { return "snd"; }

    // A new format of this one's class with the same layout.
    virtual RawFormat* copy() const { return new RawFormat(*this); }
    // Takes every field of the layout of other, whatever its class.
    void assignLayout(const RawFormat& other);

    // Stored bytes of one sample; an estimate (12) for the text encodings.
    int bytesPerSample() const;

    int encoding = Pcm;
    int rate = 0;
    int channels = 1;
    int bits = 0;
    bool isSigned = true;
    bool bigEndian = false;
    bool showEndian = true;
    int flags = Oap::AnyRate;
    int skipBytes = 0;
    std::vector<uint8_t> skipData; // the skipped bytes as read, written back by a save

private:
    std::string description_;
};

class TextFormat : public RawFormat {
public:
    RawFormat* copy() const override { return new TextFormat(*this); }
    const char* TypeName() override { return "Numerical Text"; }
    const char* Extension() override { return "txt"; }
};

class TmpFormat : public RawFormat {
public:
    RawFormat* copy() const override { return new TmpFormat(*this); }
    const char* TypeName() override { return "Ostrevan Tmp File"; }
    const char* Extension() override { return "tmp"; }
};

// The names of the encodings, in encoding order, as descriptions and the
// options page show them.
extern const char* const rawEncodingNames[RawFormat::encodingCount];

// The 46 layouts a raw file can be written in, and the 4 of a text file.
Oap::FormatList* makeRawFormatList();
Oap::FormatList* makeTextFormatList();

// The codecs of a layout; null when it has none (or its channel count is
// not 1 or 2).
std::unique_ptr<AudioDecoder> rawDecoder(const RawFormat& format, std::unique_ptr<CodecReader> reader);
std::unique_ptr<AudioEncoder> rawEncoder(const RawFormat& format, File& output);
bool hasRawCodec(const RawFormat& format);
