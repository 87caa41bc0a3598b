#pragma once

#include "document/sound_document.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A place in a sound for a selection step: a percentage of the length, or
// seconds (frames when `frames` is set) from the beginning (origin 0), from
// the selection start (1) or back from the end (2). A count of frames names
// the same samples in files of every rate.
struct PositionSpec {
    enum Origin : int32_t { FromBeginning = 0, FromSelectionStart = 1, FromEnd = 2 };
    bool percent = false;
    double value = 0;
    int32_t origin = FromBeginning;
    bool frames = false;

    // The frame it names in document, unclamped.
    int64_t frameIn(const SoundDocument& document) const;
};

// One edit of a batch run: a document operation applied without undo.
// Report lines (without the step's name) go to the report function.
class EditCommand {
public:
    enum Kind : int32_t {
        setSelection = 0,
        Copy,
        Cut,
        Paste,
        Overwrite,
        Delete,
        Trim,
        Mute,
        Mix,
        InsertSilence,
        Replace,
    };
    using Report = std::function<void(const std::string& line)>;

    virtual ~EditCommand() = default;
    Kind kind() const { return kind_; }
    const char* name() const;
    virtual void apply(SoundDocument& document, const Report& report) const = 0;

    // The stored record of the step (little-endian, packed), and back; a
    // record of the wrong size or kind gives none. A selection's position
    // starts with its unit byte: 0 seconds, 1 percent, 2 frames (a later
    // addition, which records of seconds and percentages never hold).
    virtual std::vector<uint8_t> record() const;
    static std::unique_ptr<EditCommand> fromRecord(const std::vector<uint8_t>& bytes);

protected:
    explicit EditCommand(Kind kind) : kind_(kind) {}

private:
    Kind kind_;
};

class Selection final : public EditCommand {
public:
    Selection(PositionSpec start, PositionSpec end) : EditCommand(setSelection), start_(start), end_(end) {}
    void apply(SoundDocument& document, const Report& report) const override;
    std::vector<uint8_t> record() const override;

private:
    PositionSpec start_;
    PositionSpec end_;
};

// Copy, cut, paste, overwrite, delete, trim, mute and replace.
class SimpleEdit final : public EditCommand {
public:
    explicit SimpleEdit(Kind kind) : EditCommand(kind) {}
    void apply(SoundDocument& document, const Report& report) const override;
};

class Silence final : public EditCommand {
public:
    explicit Silence(double seconds) : EditCommand(InsertSilence), seconds_(seconds) {}
    void apply(SoundDocument& document, const Report& report) const override;
    std::vector<uint8_t> record() const override;

private:
    double seconds_;
};

class Mix final : public EditCommand {
public:
    explicit Mix(double gain) : EditCommand(EditCommand::Mix), gain_(gain) {}
    void apply(SoundDocument& document, const Report& report) const override;
    std::vector<uint8_t> record() const override;
    // The gain as shown: "%.3fdB" of 20 × log10(gain), −200 for silence.
    std::string description() const;

private:
    double gain_;
};
