#pragma once

#include "audiofile/file_type_choices.h"
#include "ostrevan/audio_file.h"

#include <mutex>

// The built-in file-type module "Ostrevan*" as one engine holds it: the
// engine's file-type choices and the question its configure asks. Any
// thread may take the choices (batch workers probe files) while the
// interface thread switches them, so they are read and written under a lock.
class BuiltinFileModule {
public:
    FileTypeChoices choices() const;
    void setSystemDecodersAllowed(bool allowed);
    void setCompressedFormatsOffered(bool offered);
    // Null restores the FFmpeg bridge; the service must outlive the module.
    void setCompressionService(CompressionService* service);

    // The question box of configure, set by the interface layer; without
    // one configure answers no and changes nothing.
    void setConfigureAsker(Oap::Asker* asker);
    // Asks whether to switch the system decoders off (or back on) for the
    // session and does so on yes.
    void configure();

private:
    mutable std::mutex lock_;
    FileTypeChoices choices_;
    Oap::Asker* configureAsker_ = nullptr;
};
