#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/mpeg_format.h"
#include "ostrevan/page.h"

#include <string>

// The options page of the MPEG type: the user interface makes it, bound to
// the settings it edits, and shows them again when asked.
class MpegOptionsPage : public Obase::Page {
public:
    virtual void reload() = 0;
};
// Handed to a file object by the user interface before it asks for the
// page; without it the type has no page.
using MpegPageMaker = MpegOptionsPage* (*)(MpegFormat& settings);

// MPEG-1, 2 and 2.5 Layer III files, with their information in ID3 tags.
// The frames are scanned here to recognise and describe a stream; decoding
// is whole, once, since nothing in the stream maps times to bytes.
class Mpeg final : public AudioBase {
public:
    Mpeg() = default;
    ~Mpeg() override;

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new Mpeg; }

    const char* Name() override { return MpegFormat::typeName; }
    int Flags() override { return Oap::HasOptions | Oap::CanRead | Oap::CanWrite | Oap::StoresInfo; }
    Obase::Page* CreatePage() override;
    void setPageMaker(MpegPageMaker maker) { pageMaker_ = maker; }
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;
    Oap::FormatList* Formats() override { return makeMpegFormatList(); }
    Oap::Format* CurrentFormat() override { return settings_.Clone(); }

    // Bytes scanned to recognise a stream, and to tell a VBR one on open.
    static constexpr int probeScanBytes = 32768;
    static constexpr int vbrScanBytes = 262144;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;

private:
    MpegPageMaker pageMaker_ = nullptr;
    MpegFormat settings_;
    MpegOptionsPage* page_ = nullptr;
    int writeRate_ = 0;
    int64_t lengthFrameOffset_ = 0; // of the track length frame; 0 when none
};

// Where the frames of a file start: after every ID3v2 tag at its head.
int64_t mpegDataStart(File& file);
