#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/raw_format.h"
#include "ostrevan/page.h"

#include <memory>
#include <string>

// The options page of a raw file: the user interface makes it, bound to
// the layout it edits, and it shows that layout again when asked.
class RawOptionsPage : public Obase::Page {
public:
    virtual void reload() = 0;
};
// Handed to a file object by the user interface before it asks for the
// page; without it raw files have no page.
using RawPageMaker = RawOptionsPage* (*)(RawFormat& layout);

// The options record of a raw layout as stored settings: a version (1),
// encoding, rate, channels, bits, sign, byte order, flags and skip count.
// Reading refuses a record whose fields no layout has, leaving the layout
// as it was; a record cut short raises Obase::ConfigException.
bool writeRawRecord(Obase::ConfigWrite& stream, const RawFormat& layout);
bool readRawRecord(Obase::ConfigRead& stream, RawFormat& layout);

// Headerless samples in a layout the host gives: the format names the
// encoding, rate, channels and how many bytes to skip before the samples.
// The skipped bytes are kept and written back when the file is saved in
// its own format.
class Raw : public AudioBase {
public:
    Raw();
    ~Raw() override;

    static Oap::AudioFile* create() { return new Raw; }

    const char* Name() override { return "Raw"; }
    int Flags() override { return Oap::HasOptions | Oap::CanRead | Oap::CanWrite | Oap::Headerless; }
    Obase::Page* CreatePage() override;
    void setPageMaker(RawPageMaker maker) { pageMaker_ = maker; }
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;
    Oap::FormatList* Formats() override { return makeRawFormatList(); }
    Oap::Format* CurrentFormat() override;

    const RawFormat& readingFormat() const { return *reading_; }

protected:
    explicit Raw(std::unique_ptr<RawFormat> reading);

    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override { }
    void closeFile() override { fileOpen_ = false; }

    // Opens the samples of path in layout, after its skipped bytes.
    void openLayout(const std::string& path, const RawFormat& layout);
    // Whether this type writes files of layout.
    virtual bool writes(const RawFormat& layout) { return hasRawCodec(layout); }

    std::unique_ptr<RawFormat> reading_;
    std::unique_ptr<RawFormat> writing_;
    bool fileOpen_ = false;

private:
    RawPageMaker pageMaker_ = nullptr;
    RawOptionsPage* page_ = nullptr;
};

// One sample a line after an 80-byte text header that gives the rate,
// channels, frames and whether the numbers are integers.
class Text final : public Raw {
public:
    Text();
    ~Text() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new Text; }

    const char* Name() override { return "Numerical Text"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite; }
    Oap::FormatList* Formats() override { return makeTextFormatList(); }
    Oap::Format* CurrentFormat() override;

    static constexpr int headerBytes = 80;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;
    bool writes(const RawFormat& layout) override;
};

// The editor's own temporary sample file ("OVTM", rate, channels, then
// little-endian 32-bit floats), read only.
class Tmp final : public Raw {
public:
    Tmp();
    ~Tmp() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new Tmp; }

    const char* Name() override { return "Ostrevan Tmp File"; }
    int Flags() override { return Oap::CanRead; }
    Oap::FormatList* Formats() override { return nullptr; }
    Oap::Format* CurrentFormat() override;

    static constexpr int headerBytes = 12;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
};

// The numbers of a text file's header line, "[ASCII %uHz, Channels: %u,
// Samples: %u, Flags: %u]"; false unless all four are there and so is "]".
struct TextHeader {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t samples = 0;
    uint32_t flags = 0;
    int end = 0; // the offset just past the first "]"
};
bool parseTextHeader(const uint8_t* bytes, int count, TextHeader& header);
