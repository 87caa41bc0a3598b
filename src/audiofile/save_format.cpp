#include "audiofile/save_format.h"

#include "audiofile/audio_register.h"

Referencer<Oap::Format> formatFor(const std::string& typeName, int channels, int rate, Oap::Format* current)
{
    auto cloneOf = [&](Oap::Format* format) {
        Referencer<Oap::Format> clone(format ? format->Clone() : nullptr);
        if (clone) {
            clone->moduleName = builtinModuleName;
            if (clone->Channels() != channels)
                clone->SetChannels(channels);
            if (clone->Rate() != rate && (clone->Flags() & Oap::AnyRate))
                clone->SetRate(rate);
        }
        return clone;
    };
    if (current && typeName == current->TypeName() && current->Channels() == channels)
        return cloneOf(current);
    Referencer<Oap::AudioFile> file(builtinInterface().create(typeName.c_str()));
    Referencer<Oap::FormatList> formats(file ? file->Formats() : nullptr);
    Oap::Format* fallback = nullptr;
    for (int i = 0; formats && i < formats->count; ++i) {
        Oap::Format* format = formats->Get(i);
        if (format->Channels() != channels)
            continue;
        if (format->Flags() & Oap::DefaultFormat)
            return cloneOf(format);
        fallback = fallback ? fallback : format;
    }
    return cloneOf(fallback);
}
