/*
 * Implements the Oap format, audio file, cue list and info list interfaces, and Ofx::Progress, so
 * tests can drive code that uses them. RawFloatFile opens the file read-only and works out its
 * frame count from the file size. It reads with pread at a frame position it tracks itself, can
 * inject read and seek faults, and refuses every write. VectorCueList keeps its cues as owned
 * strings and hands out CuePoint records that point into them. ArrayInfoList keeps one optional
 * string per info index. ScriptedProgress records each call it receives and cancels at one chosen
 * update.
 */
#pragma once

#include "base/errors.h"
#include "ostrevan/audio_file.h"
#include "ostrevan/progress.h"

#include <array>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Small stand-ins for the file-type objects, so stores can be tested over a
// real file on disk: a file of raw interleaved 32-bit floats.

class FakeFormat : public Oap::Format {
public:
    FakeFormat(int channels, int rate, int flags) : channels_(channels), rate_(rate), flags_(flags) {}
    // The comma expression stores the new value and then yields 0 as the result code.
    int SetChannels(int channels) override { return channels_ = channels, 0; }
    int SetRate(int rate) override { return rate_ = rate, 0; }
    int Reserved(int) override { return Oerr::InterfaceNotSupported; }
    int Flags() override { return flags_; }
    int Channels() override { return channels_; }
    int Rate() override { return rate_; }
    // The rate is in bits per second at 32 bits per sample. For example, 44100 Hz in stereo gives
    // 44100 × 2 × 32 = 2822400.
    int BitRate() override { return rate_ * channels_ * 32; }
    // Only channels and rate are compared, so formats that differ only in flags still match.
    bool Matches(Oap::Format* other) override { return other->Channels() == channels_ && other->Rate() == rate_; }
    // Clone returns a new heap copy that the caller must release.
    Oap::Format* Clone() override { return new FakeFormat(*this); }
    const char* TypeName() override { return "Raw floats"; }
    const char* Description() override { return "32-bit float"; }
    const char* Extension() override { return "f32"; }

private:
    int channels_;
    int rate_;
    int flags_;
};

class RawFloatFile : public Oap::AudioFile {
public:
    explicit RawFloatFile(int channels) : channels_(channels) {}
    ~RawFloatFile() override { Close(); }

    // Faults to inject: Read answers −readError once the position reaches
    // failAtFrame; Seek answers seekError.
    int readError = 0;
    int64_t failAtFrame = 0;
    int seekError = 0;
    // When this is set, Release writes true through it before deleting the object, so a test can
    // see the release after the object is gone.
    bool* released = nullptr;

    void Release() override
    {
        if (released)
            *released = true;
        // The object deletes itself here, so it must have been made with new.
        delete this;
    }
    const char* Name() override { return "Raw floats"; }
    int Open(const char* path, Oap::Format*) override
    {
        // Any earlier file is closed first. That Close also raises closeCount, even on the first
        // Open.
        Close();
        descriptor_ = ::open(path, O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0)
            return Oerr::CannotOpen;
        struct stat status;
        ::fstat(descriptor_, &status);
        // Each frame takes channels × 4 bytes, and any trailing partial frame is dropped. For
        // example, 8000 bytes in stereo is 1000 frames.
        length_ = status.st_size / (channels_ * 4);
        position_ = 0;
        return 0;
    }
    int Read(float* buffer, int frames) override
    {
        if (descriptor_ < 0)
            return -Oerr::InterfaceNotAvailable;
        // The fault fires whenever the requested span would go past failAtFrame, even if it starts
        // before it. For example, position 90 and 20 frames against 100 fails. The position does
        // not move.
        if (readError && position_ + frames > failAtFrame)
            return -readError;
        // pread takes an explicit byte offset, so position_ alone decides where reading starts,
        // whatever the descriptor's own offset is.
        ssize_t bytes = ::pread(descriptor_, buffer, static_cast<size_t>(frames) * channels_ * 4, position_ * channels_ * 4);
        if (bytes < 0)
            return -Oerr::CannotRead;
        // A short read at the end of the file returns fewer frames and drops any partial frame.
        // Only the frames actually read advance the position.
        int got = static_cast<int>(bytes / (channels_ * 4));
        position_ += got;
        return got;
    }
    int Seek(int64_t frame) override
    {
        // The seek fault is returned as given and not negated, unlike Read's fault.
        if (seekError)
            return seekError;
        // Seeking to exactly the length is allowed and leaves the position at the end.
        if (frame < 0 || frame > length_)
            return Oerr::CannotSeek;
        position_ = frame;
        return 0;
    }
    int Close() override
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
        length_ = 0;
        // Every call counts, including those from Open, from the destructor and when nothing was
        // open.
        ++closeCount;
        return 0;
    }
    int Reserved() override { return Oerr::InterfaceNotSupported; }
    int Create(const char*, Oap::Format*) override { return Oerr::InterfaceNotSupported; }
    int Write(const float*, int) override { return Oerr::InterfaceNotAvailable; }
    int Finish() override { return Oerr::InterfaceNotAvailable; }
    int64_t Length() override { return length_; }
    Oap::FormatList* Formats() override { return nullptr; }
    // Each call builds a new format with the file's channels, a 44100 rate and no flags. The
    // caller owns it.
    Oap::Format* CurrentFormat() override { return new FakeFormat(channels_, 44100, 0); }
    Oap::CueList* GetCues() override { return nullptr; }
    Oap::InfoList* GetInfo() override { return nullptr; }
    Oap::Asker* GetAsker() override { return nullptr; }
    void Attach(Oap::CueList*, Oap::InfoList*, Oap::Asker*) override {}

    int closeCount = 0;

private:
    int channels_;
    int descriptor_ = -1;
    int64_t length_ = 0;
    int64_t position_ = 0;
};

class VectorCueList : public Oap::CueList {
public:
    Oap::CuePoint* Get(int index) override
    {
        if (index < 0 || index >= count)
            return nullptr;
        // The record is rebuilt on every Get and points at this list's own strings, so the list
        // must outlive it.
        views_[index] = {entries_[index].position, entries_[index].name.c_str(), entries_[index].text.c_str()};
        return &views_[index];
    }
    bool Add(const Oap::CuePoint* cue) override
    {
        // A cue must have a name. A missing text is stored as an empty string.
        if (!cue || !cue->name)
            return false;
        entries_.push_back({cue->position, cue->name, cue->text ? cue->text : ""});
        views_.resize(entries_.size());
        // The base class's count field is kept equal to the number of entries, and all the index
        // checks depend on it.
        count = static_cast<int>(entries_.size());
        return true;
    }
    bool SetPosition(int index, double position) override
    {
        if (index < 0 || index >= count)
            return false;
        entries_[index].position = position;
        return true;
    }
    bool Set(int index, const Oap::CuePoint* cue) override
    {
        if (index < 0 || index >= count || !cue || !cue->name)
            return false;
        entries_[index] = {cue->position, cue->name, cue->text ? cue->text : ""};
        return true;
    }
    bool Remove(int index) override
    {
        if (index < 0 || index >= count)
            return false;
        entries_.erase(entries_.begin() + index);
        count = static_cast<int>(entries_.size());
        return true;
    }

private:
    struct Entry {
        double position;
        std::string name;
        std::string text;
    };
    std::vector<Entry> entries_;
    std::vector<Oap::CuePoint> views_;
};

class ArrayInfoList : public Oap::InfoList {
public:
    // count is fixed at the full item count, whether or not each item has been set.
    ArrayInfoList() { count = Oap::infoItemCount; }
    const char* Get(int index) override
    {
        if (index < 0 || index >= Oap::infoItemCount || !items_[index])
            return nullptr;
        return items_[index]->c_str();
    }
    bool Set(int index, const char* text) override
    {
        if (index < 0 || index >= Oap::infoItemCount)
            return false;
        // A null text clears the item, and Get then answers nullptr for it.
        items_[index] = text ? std::optional<std::string>(text) : std::nullopt;
        return true;
    }

private:
    std::array<std::optional<std::string>, Oap::infoItemCount> items_;
};

// Answers the user's cancel at the given update; counts what it was told.
class ScriptedProgress : public Ofx::Progress {
public:
    // The default of -1 never cancels, since the first update already makes the counter 1.
    explicit ScriptedProgress(int cancelAtUpdate = -1) : cancelAtUpdate_(cancelAtUpdate) {}
    void setup(const char* title, double, double end) override
    {
        if (title)
            this->title = title;
        // A null title keeps the previous one. The start value is ignored.
        this->end_ = end;
    }
    void begin() override { ++begun; }
    bool update(double position) override
    {
        lastPosition = position;
        // Only the update whose running count equals cancelAtUpdate answers false. With 3, the
        // third call cancels and any later calls go on again.
        return ++updates != cancelAtUpdate_;
    }
    void end() override { ++ended; }

    std::string title;
    double end_ = 0;
    double lastPosition = 0;
    int updates = 0;
    int begun = 0;
    int ended = 0;

private:
    int cancelAtUpdate_;
};
