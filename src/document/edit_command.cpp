/*
 * Turns the steps of a batch run into document operations, and into packed byte records and back.
 * Every record starts with the 32-bit kind. Steps with parameters follow it with a 32-bit payload
 * size and the payload, so fromRecord can refuse a record whose size, kind or values do not match
 * before any step is built. Positions are resolved to frames only when a step is applied.
 */
#include "document/edit_command.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Indexed by Kind, so the order must follow the enum from setSelection to Replace, eleven names in
// all.
constexpr std::array<const char*, 11> stepNames = {
    "Set Marker/Selection", "Copy", "Cut", "Paste", "Overwrite", "Delete", "Trim", "Mute", "Mix", "Insert Silence",
    "Replace",
};

// Report lines only: SimpleEdit still goes on to the operation after reporting, while Mix stops.
constexpr const char* nothingSelected = "Nothing is selected.  Selection has zero length.";
constexpr const char* clipboardEmpty = "Clipboard is empty.";

// Records are packed little-endian, the machine's own order.
template <typename T>
void put(std::vector<uint8_t>& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

template <typename T>
T take(const std::vector<uint8_t>& bytes, size_t& at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

enum PositionUnit : uint8_t { SecondsUnit = 0, PercentUnit = 1, FramesUnit = 2 };

// A stored position takes 13 bytes: the unit byte, the value as a double and the origin as an
// int32.
void putPosition(std::vector<uint8_t>& bytes, const PositionSpec& position)
{
    // percent is tested first, so a spec with both percent and frames set is stored as a
    // percentage.
    put<uint8_t>(bytes, position.percent ? PercentUnit : position.frames ? FramesUnit : SecondsUnit);
    put<double>(bytes, position.value);
    put<int32_t>(bytes, position.origin);
}

PositionSpec takePosition(const std::vector<uint8_t>& bytes, size_t& at)
{
    PositionSpec position;
    uint8_t unit = take<uint8_t>(bytes, at);
    position.percent = unit == PercentUnit;
    position.frames = unit == FramesUnit;
    position.value = take<double>(bytes, at);
    position.origin = take<int32_t>(bytes, at);
    return position;
}

// Bounds what a stored record may ask for: a day of silence, a gain of
// +180 dB.
constexpr double maxStoredValue = 1e9;

// A stored position at `at`: one of the three units, a finite value and one
// of the three origins.
bool plausiblePosition(const std::vector<uint8_t>& bytes, size_t at)
{
    // Peeks at offsets at, at+1 and at+9 without moving any cursor. fromRecord checks the record's
    // size first, so all 13 bytes exist.
    uint8_t flag = bytes[at];
    double value;
    std::memcpy(&value, bytes.data() + at + 1, sizeof value);
    int32_t origin;
    std::memcpy(&origin, bytes.data() + at + 9, sizeof origin);
    return flag <= FramesUnit && std::isfinite(value) && std::fabs(value) <= maxStoredValue
        && origin >= PositionSpec::FromBeginning && origin <= PositionSpec::FromEnd;
}

} // namespace

// A percentage ignores origin: 25 of a 1000-frame document is frame 250. Two seconds from the end
// of 441000 frames at 44100 Hz is 10 − 2 = 8 s, then 8 × 44100 + 0.5 truncated, which is frame
// 352800. Nothing is clamped, so a result may lie before 0 or past the end.
int64_t PositionSpec::frameIn(const SoundDocument& document) const
{
    double length = static_cast<double>(document.length());
    double rate = document.rate();
    if (percent)
        return static_cast<int64_t>(length * value * 0.01);
    if (frames) {
        double frame = origin == FromSelectionStart ? document.selectionStart + value
                       : origin == FromEnd          ? length - value
                                                    : value;
        // Frames round half up: 10.5 gives 11, and −0.5 gives 0.
        return static_cast<int64_t>(std::floor(frame + 0.5));
    }
    double seconds = origin == FromSelectionStart ? document.selectionStart / rate + value
                     : origin == FromEnd        ? length / rate - value
                                                : value;
    return static_cast<int64_t>(rate * seconds + 0.5);
}

const char* EditCommand::name() const
{
    return stepNames[kind_];
}

// The base record is the 4-byte kind alone. That is the whole record of a SimpleEdit; the other
// steps append a payload size and a payload.
std::vector<uint8_t> EditCommand::record() const
{
    std::vector<uint8_t> bytes;
    put<int32_t>(bytes, kind_);
    return bytes;
}

std::unique_ptr<EditCommand> EditCommand::fromRecord(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4 || bytes.size() > 32768)
        return nullptr;
    size_t at = 0;
    int32_t kind = take<int32_t>(bytes, at);
    if (kind < setSelection || kind > Replace)
        return nullptr;
    switch (kind) {
    case setSelection: {
        // 34 bytes: the kind, the payload size 26, then two 13-byte positions.
        if (bytes.size() != 34 || take<int32_t>(bytes, at) != 26)
            return nullptr;
        // The start position begins at byte 8, after the kind and the size, and the end position
        // at 8 + 13 = 21. Both are checked before either is read.
        if (!plausiblePosition(bytes, 8) || !plausiblePosition(bytes, 21))
            return nullptr;
        PositionSpec start = takePosition(bytes, at);
        PositionSpec end = takePosition(bytes, at);
        return std::make_unique<Selection>(start, end);
    }
    case EditCommand::Mix:
    case InsertSilence: {
        // 16 bytes: the kind, the payload size 8 and one double, which is seconds for silence or
        // the gain for a mix.
        if (bytes.size() != 16 || take<int32_t>(bytes, at) != 8)
            return nullptr;
        double value = take<double>(bytes, at);
        // A stored record is untrusted: no negative or endless silence or
        // gain, which would make the frame counts and levels meaningless.
        if (!std::isfinite(value) || value < 0 || value > maxStoredValue)
            return nullptr;
        if (kind == InsertSilence)
            return std::make_unique<Silence>(value);
        // Inside EditCommand's scope a plain Mix names the enum value, so ::Mix is needed to reach
        // the class.
        return std::make_unique<::Mix>(value);
    }
    default:
        // The remaining kinds carry no payload, so only a bare 4-byte record is accepted for them.
        if (bytes.size() != 4)
            return nullptr;
        return std::make_unique<SimpleEdit>(static_cast<Kind>(kind));
    }
}

void Selection::apply(SoundDocument& document, const Report& report) const
{
    // Each end is resolved and clamped into [0, length], with a report line when it is moved, so
    // the selection never leaves the document.
    auto clamped = [&](const PositionSpec& position) {
        int64_t frame = position.frameIn(document);
        if (frame < 0) {
            report("Отрицательная позиция начала выбора, до начала файла.");
            return int64_t{0};
        }
        if (frame > document.length()) {
            report("Выбр превышает длину файла.");
            return document.length();
        }
        return frame;
    };
    int64_t start = clamped(start_);
    int64_t end = clamped(end_);
    // An end before the start collapses the selection to the start rather than swapping the two
    // ends.
    if (end < start) {
        report("Невозможно установить позицию окончания перед позицией начала выбора.");
        end = start;
    }
    document.selectionStart = start;
    document.selectionEnd = end;
}

std::vector<uint8_t> Selection::record() const
{
    std::vector<uint8_t> bytes = EditCommand::record();
    put<int32_t>(bytes, 26);
    putPosition(bytes, start_);
    putPosition(bytes, end_);
    return bytes;
}

void SimpleEdit::apply(SoundDocument& document, const Report& report) const
{
    Kind step = kind();
    // These checks only report. A step with an empty selection or an empty clipboard is still
    // handed to the document.
    bool needsSelection = step == Copy || step == Cut || step == Delete || step == Trim || step == Mute;
    bool needsClipboard = step == Paste || step == Overwrite || step == Replace;
    if (needsSelection && document.selectionEnd == document.selectionStart)
        report(nothingSelected);
    if (needsClipboard && document.context().clipboard().length() == 0)
        report(clipboardEmpty);
    // Every call passes false, so batch steps record no undo. setSelection, Mix and InsertSilence
    // have classes of their own and fall to default here.
    switch (step) {
    case Copy:
        document.copyToClipboard();
        break;
    case Cut:
        document.cutToClipboard(false);
        break;
    case Paste:
        document.pasteAt(document.selectionStart, document.context().clipboard(), false);
        break;
    case Overwrite:
        document.overwriteAt(false);
        break;
    case Delete:
        document.deleteSelection(false);
        break;
    case Trim:
        document.trimToSelection(false);
        break;
    case Mute:
        document.muteSelection(false);
        break;
    case Replace:
        document.replaceSelection(false);
        break;
    default:
        break;
    }
}

void Silence::apply(SoundDocument& document, const Report&) const
{
    // Seconds become frames by adding 0.5 and truncating: 1.5 s at 44100 Hz is 66150.5, which
    // truncates to 66150.
    document.insertSilence(static_cast<int64_t>(seconds_ * document.rate() + 0.5), false);
}

std::vector<uint8_t> Silence::record() const
{
    std::vector<uint8_t> bytes = EditCommand::record();
    put<int32_t>(bytes, 8);
    put<double>(bytes, seconds_);
    return bytes;
}

void Mix::apply(SoundDocument& document, const Report& report) const
{
    // Unlike SimpleEdit, an empty clipboard ends this step after the report.
    if (document.context().clipboard().length() == 0) {
        report(clipboardEmpty);
        return;
    }
    document.mixClipboard(document.selectionStart, static_cast<float>(gain_), false);
}

std::vector<uint8_t> Mix::record() const
{
    std::vector<uint8_t> bytes = EditCommand::record();
    put<int32_t>(bytes, 8);
    put<double>(bytes, gain_);
    return bytes;
}

std::string Mix::description() const
{
    // A gain of 0.5 gives 20 × log10(0.5) ≈ −6.0206, shown as -6.021dB. Zero or negative gains
    // show -200.000dB.
    double decibels = gain_ > 0 ? 20.0 * std::log10(gain_) : -200.0;
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, decibels, std::chars_format::fixed, 3);
    return std::string(text, written.ptr) + "dB";
}
