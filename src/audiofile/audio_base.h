#pragma once

#include "audiofile/codec.h"
#include "base/file.h"
#include "ostrevan/audio_file.h"

#include <memory>
#include <string>

// The common part of the program's own file types: the entry points turn
// Oerr::Exception into codes, keep the decoder while reading and the
// encoder with its output file while writing. A type fills in how its
// header is read, written and patched.
class AudioBase : public Oap::AudioFile {
public:
    ~AudioBase() override;

    int Open(const char* path, Oap::Format* format) final;
    int Read(float* buffer, int frames) final;
    int Seek(int64_t frame) final;
    int Close() final;
    int Reserved() final { return 18; }
    int Create(const char* path, Oap::Format* format) final;
    int Write(const float* buffer, int frames) final;
    int Finish() final;
    int64_t Length() final { return length_; }
    Oap::CueList* GetCues() final { return cues_; }
    Oap::InfoList* GetInfo() final { return info_; }
    Oap::Asker* GetAsker() final { return asker_; }
    void Attach(Oap::CueList* cues, Oap::InfoList* info, Oap::Asker* asker) final;

    // As Create, but into a file the host has already made and opened for
    // writing (empty, at its start): nothing is created or opened by name,
    // so the file stays the one the host made, with the permissions it gave
    // it. The descriptor is this object's from the call on: Finish or a
    // failure closes it.
    int createOn(int descriptor, Oap::Format* format);
    // The host's estimate, before Create, of the bytes of sound data to
    // come; 0 when unknown. A type whose header depends on it prepares.
    void expectDataBytes(int64_t bytes) { expectedDataBytes_ = bytes; }

protected:
    AudioBase() = default;

    // Reads the header and leaves decoder_ and length_ set (the decoder not
    // yet opened: the base opens it).
    virtual void openFile(const std::string& path, Oap::Format* format) = 0;
    // Opens output_ with openOutput, writes the header and leaves encoder_
    // set (the base opens it).
    virtual void createFile(const std::string& path, Oap::Format* format) = 0;
    // After the encoder closed: patches the header and writes trailing
    // chunks. The base closes the file afterwards whatever happens.
    virtual void finishFile() = 0;
    // Drops the type's reading state after Close or a failed Open.
    virtual void closeFile() { }

    // Opens output_ on the descriptor handed to createOn, else creates (or
    // empties) the file at path; failure is Oerr::CannotCreate.
    void openOutput(const std::string& path);
    // A Yes/No question with the default Yes; No cancels (Oerr::Cancelled).
    void askOrCancel(const char* message);
    // Derived destructors call this while their overrides still exist.
    void shutdown();

    Oap::Asker* asker_ = nullptr;
    Oap::CueList* cues_ = nullptr;
    Oap::InfoList* info_ = nullptr;
    std::unique_ptr<AudioDecoder> decoder_;
    int64_t length_ = 0;
    int64_t written_ = 0;
    std::unique_ptr<AudioEncoder> encoder_;
    File output_;
    File handed_; // from createOn until openOutput takes it
    bool opened_ = false;
    int64_t expectedDataBytes_ = 0;

private:
    int create(const std::string& path, Oap::Format* format);
};
