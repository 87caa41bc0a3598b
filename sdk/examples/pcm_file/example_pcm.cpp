// A file-type module with one headerless type, "Example PCM": 16-bit signed
// little-endian samples and nothing else, in files named "*.epcm". Its
// probe claims such a name whose size is a whole number of frames; the rate
// and channels come from the chosen format or the type's options (44100 Hz
// stereo unless set), which its options page edits. It goes into the "File"
// folder as Example.pig.
#include "example_page.h"
#include "example_settings.h"

#include "ostrevan/audio_file.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char* typeName = "Example PCM";
constexpr const char* extension = "epcm";
constexpr int typeFlags = Oap::CanRead | Oap::CanWrite | Oap::Headerless | Oap::HasOptions;
constexpr int bytesPerSample = 2;

// An int needs at most 11 characters ("-2147483648"), so to_chars always fits the 16 bytes and ptr
// marks the end of the digits.
std::string numberText(int value)
{
    char text[16];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

class ExampleFormat final : public Oap::Format {
public:
    explicit ExampleFormat(ExampleSettings settings)
        : settings_(settings)
    {
    }
    // Only 1 or 2 channels are accepted; anything else returns code 16 and leaves the format as it
    // was.
    int SetChannels(int channels) override
    {
        if (channels != 1 && channels != 2)
            return 16;
        settings_.channels = channels;
        return 0;
    }
    int SetRate(int rate) override
    {
        if (rate < minimumRate || rate > maximumRate)
            return 16;
        settings_.rate = rate;
        return 0;
    }
    int Reserved(int) override { return 18; }
    int Flags() override { return Oap::DefaultFormat | Oap::AnyRate | Oap::Beyond4GB; }
    int Channels() override { return settings_.channels; }
    int Rate() override { return settings_.rate; }
    // Bits per second, for example 44100 × 2 channels × 2 bytes × 8 = 1411200.
    int BitRate() override { return settings_.rate * settings_.channels * bytesPerSample * 8; }
    // The rate must agree unless the other format accepts any rate; since every ExampleFormat
    // reports AnyRate, two formats of this type match whenever their channel counts agree.
    bool Matches(Oap::Format* other) override
    {
        return other && std::strcmp(other->TypeName(), typeName) == 0 && other->Channels() == Channels()
            && (other->Rate() == Rate() || (other->Flags() & Oap::AnyRate));
    }
    // The copy keeps moduleName so it names the same module; its description text is rebuilt on
    // its first Description call.
    Oap::Format* Clone() override
    {
        auto* copy = new ExampleFormat(settings_);
        copy->moduleName = moduleName;
        return copy;
    }
    const char* TypeName() override { return typeName; }
    // The text is rebuilt on each call, e.g. "16-bit PCM, 44100 Hz, stereo"; the pointer stays
    // valid until the next call or the format's destruction.
    const char* Description() override
    {
        description_
            = "16-bit PCM, " + numberText(settings_.rate) + " Hz, " + (settings_.channels == 2 ? "stereo" : "mono");
        return description_.c_str();
    }
    const char* Extension() override { return extension; }

    const ExampleSettings& settings() const { return settings_; }

private:
    ExampleSettings settings_;
    std::string description_;
};

class ExampleFormats final : public Oap::FormatList {
public:
    explicit ExampleFormats(int rate)
        : mono_({ rate, 1 })
        , stereo_({ rate, 2 })
    {
        count = 2;
    }
    // Both formats live inside the list, so pointers from Get last only as long as the list; any
    // index other than 0 or 1 gives null.
    Oap::Format* Get(int index) override { return index == 0 ? &mono_ : index == 1 ? &stereo_ : nullptr; }

private:
    ExampleFormat mono_;
    ExampleFormat stereo_;
};

class ExampleFile final : public Oap::AudioFile {
public:
    // Closes any file being read and ends any file being written; Finish just returns 19 when
    // nothing is being written.
    ~ExampleFile() override
    {
        Close();
        Finish();
    }

    const char* Name() override { return typeName; }
    int Flags() override { return typeFlags; }
    // The page edits settings_ by reference, so it must not outlive this file object.
    Obase::Page* CreatePage() override { return createExamplePage(settings_); }
    bool WriteConfig(Obase::ConfigWrite& stream) override { return stream.writeData(&settings_, sizeof settings_); }
    // The stored options change only when a whole 8-byte record is read and passes valid;
    // otherwise the previous options stay.
    bool ReadConfig(Obase::ConfigRead& stream) override
    {
        ExampleSettings read {};
        if (!stream.readData(&read, sizeof read) || !valid(read))
            return false;
        settings_ = read;
        return true;
    }

    // A format of this type overrides the stored options for this open only; settings_ itself
    // stays unchanged, and a format of any other type is ignored.
    int Open(const char* path, Oap::Format* format) override
    {
        Close();
        ExampleSettings settings = settings_;
        if (format && std::strcmp(format->TypeName(), typeName) == 0)
            settings = { format->Rate(), format->Channels() };
        if (!valid(settings))
            return 16;
        input_ = std::fopen(path, "rb");
        if (!input_)
            return 2;
        struct stat status { };
        if (::fstat(fileno(input_), &status) != 0) {
            Close();
            return 3;
        }
        reading_ = settings;
        // A trailing partial frame is dropped: a 10-byte stereo file has 10 / 4 = 2 frames.
        length_ = status.st_size / (bytesPerSample * reading_.channels);
        return 0;
    }
    // Gives the number of frames read, fewer at the end of the file, -3 on a read error even after
    // some frames were converted, and -19 when nothing is open.
    int Read(float* buffer, int frames) override
    {
        if (!input_)
            return -19;
        unsigned char bytes[4096];
        const int frameBytes = bytesPerSample * reading_.channels;
        int done = 0;
        while (done < frames) {
            // At most 4096 bytes per pass: 1024 stereo frames or 2048 mono ones.
            int wanted = std::min<int>(frames - done, static_cast<int>(sizeof bytes) / frameBytes);
            size_t got = std::fread(bytes, static_cast<size_t>(frameBytes), static_cast<size_t>(wanted), input_);
            const int samples = static_cast<int>(got) * reading_.channels;
            float* out = buffer + static_cast<ptrdiff_t>(done) * reading_.channels;
            for (int i = 0; i < samples; ++i) {
                // Little-endian bytes; the int16_t cast makes 0xFFFF -1, so bytes FF 7F give 32767
                // and then 1.0f.
                auto value = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                // The host's own 16-bit rule, so that 16-bit sound passes
                // between this type and the host's types unchanged.
                out[i] = static_cast<float>(value) / 32767.0f;
            }
            done += static_cast<int>(got);
            if (static_cast<int>(got) < wanted)
                return std::ferror(input_) ? -3 : done;
        }
        return done;
    }
    int Seek(int64_t frame) override
    {
        if (!input_)
            return 19;
        // Seeking exactly to the end (frame == length_) is allowed; the byte offset is frame × 2 ×
        // channels.
        if (frame < 0 || frame > length_)
            return 5;
        return ::fseeko(input_, static_cast<off_t>(frame * bytesPerSample * reading_.channels), SEEK_SET) == 0 ? 0 : 5;
    }
    int Close() override
    {
        if (input_)
            std::fclose(input_);
        input_ = nullptr;
        length_ = 0;
        return 0;
    }
    int Reserved() override { return 18; }
    // Unlike Open, a matching format here replaces the stored options for good, so Write and
    // CurrentFormat use them afterwards.
    int Create(const char* path, Oap::Format* format) override
    {
        if (output_)
            return 19;
        if (format && std::strcmp(format->TypeName(), typeName) == 0)
            settings_ = { format->Rate(), format->Channels() };
        output_ = std::fopen(path, "wb");
        return output_ ? 0 : 1;
    }
    // Converts 2048 samples per pass; the channel count comes from the stored options, so the
    // buffer must hold frames × settings_.channels samples.
    int Write(const float* buffer, int frames) override
    {
        if (!output_)
            return 19;
        unsigned char bytes[4096];
        const int samples = frames * settings_.channels;
        for (int start = 0; start < samples; start += static_cast<int>(sizeof bytes) / 2) {
            const int count = std::min(samples - start, static_cast<int>(sizeof bytes) / 2);
            for (int i = 0; i < count; ++i) {
                float scaled = buffer[start + i] * 32767.0f;
                // Clamps to the 16-bit range and then rounds half away from zero: 0.5 scales to
                // 16383.5 and is written as 16384, and -1.0 becomes -32767.
                scaled = scaled > 32767.0f ? 32767.0f : scaled < -32768.0f ? -32768.0f : scaled;
                auto value = static_cast<int16_t>(scaled < 0 ? scaled - 0.5f : scaled + 0.5f);
                bytes[2 * i] = static_cast<unsigned char>(value & 0xFF);
                bytes[2 * i + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
            }
            // A short write returns 4; chunks already written stay in the file.
            if (std::fwrite(bytes, 2, static_cast<size_t>(count), output_) != static_cast<size_t>(count))
                return 4;
        }
        return 0;
    }
    int Finish() override
    {
        if (!output_)
            return 19;
        // output_ is cleared even when fclose fails, so a second Finish returns 19 rather than
        // closing the stream twice.
        int closed = std::fclose(output_);
        output_ = nullptr;
        return closed == 0 ? 0 : 6;
    }
    int64_t Length() override { return length_; }
    // Both return new objects the caller owns; their Release deletes them.
    Oap::FormatList* Formats() override { return new ExampleFormats(settings_.rate); }
    // While a file is open for reading, this describes that file's settings; otherwise it
    // describes the stored options.
    Oap::Format* CurrentFormat() override { return new ExampleFormat(input_ ? reading_ : settings_); }
    Oap::CueList* GetCues() override { return cues_; }
    Oap::InfoList* GetInfo() override { return info_; }
    Oap::Asker* GetAsker() override { return asker_; }
    // Only stores the three pointers; the Get methods hand them back unchanged and nothing here
    // releases them.
    void Attach(Oap::CueList* cues, Oap::InfoList* info, Oap::Asker* asker) override
    {
        cues_ = cues;
        info_ = info;
        asker_ = asker;
    }

private:
    static bool valid(const ExampleSettings& settings)
    {
        return settings.rate >= minimumRate && settings.rate <= maximumRate
            && (settings.channels == 1 || settings.channels == 2);
    }

    ExampleSettings settings_;
    ExampleSettings reading_;
    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
    int64_t length_ = 0;
    Oap::CueList* cues_ = nullptr;
    Oap::InfoList* info_ = nullptr;
    Oap::Asker* asker_ = nullptr;
};

// A path ending in ".epcm" (any case) whose size is a whole number of
// stereo frames of the default options; the only thing a headerless file
// offers.
bool probe(const char* path)
{
    // For "a.EPCM", length 6 and suffix 5 put '.' at index 1 and compare "EPCM" without regard to
    // case; at least one character must come before the dot.
    size_t length = std::strlen(path);
    const size_t suffix = std::strlen(extension) + 1;
    if (length <= suffix || path[length - suffix] != '.' || strcasecmp(path + length - suffix + 1, extension) != 0)
        return false;
    struct stat status { };
    // The size is checked against 4-byte stereo frames whatever the stored options say, so a mono
    // file with an odd number of samples is not claimed.
    return ::stat(path, &status) == 0 && S_ISREG(status.st_mode)
        && status.st_size % (bytesPerSample * ExampleSettings {}.channels) == 0;
}

Oap::AudioFile* create(const char* nameOrPath)
{
    if (!nameOrPath || !*nameOrPath)
        return nullptr;
    // A name beginning with "/" or "." is treated as a path and probed; anything else must equal
    // the type name exactly.
    bool path = nameOrPath[0] == '/' || nameOrPath[0] == '.';
    if (path ? probe(nameOrPath) : std::strcmp(nameOrPath, typeName) == 0)
        return new ExampleFile;
    return nullptr;
}

const Oap::TypeEntry types[] = {
    { typeName, typeFlags, extension },
};

// Version 1.0, one type entry, and no module-wide configure function.
const Oap::Interface table { 1.0f, 1, types, create, nullptr };

} // namespace

OSTREVAN_MODULE_ENTRY const Oap::Interface* GetAudioInterface()
{
    return &table;
}
