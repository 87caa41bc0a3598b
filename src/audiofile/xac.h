#pragma once

#include "audiofile/audio_base.h"
#include "audiofile/raw_format.h"

#include <memory>
#include <string>

// A layout of an extended audio file: little-endian signed PCM or IEEE float.
class XacFormat final : public RawFormat {
public:
    XacFormat();
    RawFormat* copy() const override { return new XacFormat(*this); }
    const char* TypeName() override { return "Extended Audio"; }
    const char* Extension() override { return "xac"; }
};

// The ten layouts an extended audio file is written in.
Oap::FormatList* makeXacFormatList();

// The editor's own chunked file with 64-bit sizes, so it has no 4 GB
// limit: a fixed header with the sample layout, then tagged chunks of
// information, cue points and the samples, each padded to 8 bytes.
class Xac final : public AudioBase {
public:
    Xac();
    ~Xac() override { shutdown(); }

    static bool probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    static Oap::AudioFile* create() { return new Xac; }

    const char* Name() override { return "Extended Audio"; }
    int Flags() override { return Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues; }
    Oap::FormatList* Formats() override { return makeXacFormatList(); }
    Oap::Format* CurrentFormat() override;

    static constexpr int headerBytes = 72;

protected:
    void openFile(const std::string& path, Oap::Format* format) override;
    void createFile(const std::string& path, Oap::Format* format) override;
    void finishFile() override;
    void closeFile() override { fileOpen_ = false; }

private:
    struct Walk;
    void walkChunks(File& file, uint64_t end, Walk& walk);
    void readDetails(File& file, uint64_t body, uint64_t size);
    void readMarkers(File& file, uint64_t body, uint64_t size);
    // Asks the question once per file: after a Yes the file is known to be
    // damaged and opens without further questions; No cancels.
    void askOnce(const char* message);
    void writeDetails();
    void writeMarkers();

    XacFormat reading_;
    XacFormat writing_;
    bool fileOpen_ = false;
    bool damaged_ = false;
    int64_t waveformField_ = 0; // offset of the frame count while writing
};
