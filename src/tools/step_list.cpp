/*
 * Converts batch steps to and from their stored form, and builds the text shown beside each step.
 * Effect and chain steps store their caption, preset and field texts. Edit, formula and crossfade
 * steps store a byte record whose first int32 is its kind. Formula and crossfade records are
 * packed and checked here, and other kinds go to EditCommand::fromRecord. When any field of a
 * stored step fails its check, reading gives no step at all, so one bad field drops the whole
 * step.
 */
#include "tools/step_list.h"

#include "base/time_text.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <variant>

namespace {

// The record kinds of the two steps that are no edit of the document's own,
// numbered on after EditCommand's: a program that knows only those reads
// such a record as damaged and leaves the step out.
enum StepRecordKind : int32_t { FormulaRecord = EditCommand::Replace + 1, CrossfadeRecord };

// Bounds what a stored record may ask for, as the edit steps' own records do.
constexpr double maxStoredValue = 1e9;
// A stored record larger than this is refused whole by batchStepFrom before its kind is read.
constexpr size_t maxRecordSize = 32768;

// Records are packed little-endian, the machine's own order.
template <typename T> void put(std::vector<uint8_t>& bytes, T value)
{
    // Uses memcpy rather than a pointer cast because fields sit at any byte offset, such as the
    // int32 that follows a one-byte flag.
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Precondition: at + sizeof(T) must not exceed bytes.size(). The readers below check the record's
// total size before their first take.
template <typename T> T take(const std::vector<uint8_t>& bytes, size_t& at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

// kind, payload size, n t f x y, t given, channels, then the formula's bytes.
constexpr size_t formulaFixedSize = 5 * sizeof(double) + 1 + sizeof(int32_t);
// kind, payload size, seconds, the two curves, at the end.
constexpr size_t crossfadePayloadSize = sizeof(double) + 2 * sizeof(int32_t) + 1;

std::vector<uint8_t> formulaRecord(const BatchStep::Formula& formula)
{
    std::vector<uint8_t> bytes;
    put<int32_t>(bytes, FormulaRecord);
    // The size field counts only the bytes after the 8-byte kind and size header. For text
    // "sin(t)" it is 45 + 6 = 51, and the whole record is 59 bytes.
    put<int32_t>(bytes, static_cast<int32_t>(formulaFixedSize + formula.text.size()));
    const ExpressionVariables& variables = formula.variables;
    for (double value : { variables.n, variables.t, variables.f, variables.x, variables.y })
        put<double>(bytes, value);
    put<uint8_t>(bytes, formula.timeGiven ? 1 : 0);
    put<int32_t>(bytes, static_cast<int32_t>(formula.channels));
    bytes.insert(bytes.end(), formula.text.begin(), formula.text.end());
    return bytes;
}

std::vector<uint8_t> crossfadeRecord(const BatchStep::Fade& fade)
{
    std::vector<uint8_t> bytes;
    put<int32_t>(bytes, CrossfadeRecord);
    put<int32_t>(bytes, static_cast<int32_t>(crossfadePayloadSize));
    put<double>(bytes, fade.seconds);
    put<int32_t>(bytes, fade.fadeOutCurve);
    put<int32_t>(bytes, fade.fadeInCurve);
    put<uint8_t>(bytes, fade.atEnd ? 1 : 0);
    return bytes;
}

bool storable(double value)
{
    return std::isfinite(value) && std::fabs(value) <= maxStoredValue;
}

// A stored record is untrusted: every field must be one the command line
// or the dialog could have written.
std::optional<BatchStep::Formula> formulaFrom(const std::vector<uint8_t>& bytes)
{
    // Starts at 4 to skip the kind, which the caller has already matched. The stored size must
    // equal the bytes after the header exactly, so a truncated or padded record is refused.
    size_t at = 4;
    if (bytes.size() < 8 + formulaFixedSize || take<int32_t>(bytes, at) != static_cast<int32_t>(bytes.size() - 8))
        return std::nullopt;
    BatchStep::Formula formula;
    ExpressionVariables& variables = formula.variables;
    // Each value is checked as it is read, so a NaN, an infinity or a magnitude over 1e9 ends the
    // read with no step.
    for (double* value : { &variables.n, &variables.t, &variables.f, &variables.x, &variables.y }) {
        *value = take<double>(bytes, at);
        if (!storable(*value))
            return std::nullopt;
    }
    uint8_t timeGiven = take<uint8_t>(bytes, at);
    int32_t channels = take<int32_t>(bytes, at);
    if (timeGiven > 1
        || (channels != static_cast<int32_t>(BatchStep::Channels::Both)
            && channels != static_cast<int32_t>(BatchStep::Channels::Left)
            && channels != static_cast<int32_t>(BatchStep::Channels::Right)))
        return std::nullopt;
    formula.timeGiven = timeGiven == 1;
    formula.channels = static_cast<BatchStep::Channels>(channels);
    // The text is every byte after the fixed part, with no length of its own. An empty text, or
    // one that holds a NUL byte, is refused.
    formula.text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    if (formula.text.empty() || formula.text.find('\0') != std::string::npos)
        return std::nullopt;
    return formula;
}

std::optional<BatchStep::Fade> crossfadeFrom(const std::vector<uint8_t>& bytes)
{
    size_t at = 4;
    // The size must be exact: 8 header bytes plus a 17-byte payload, 25 bytes in all.
    if (bytes.size() != 8 + crossfadePayloadSize
        || take<int32_t>(bytes, at) != static_cast<int32_t>(crossfadePayloadSize))
        return std::nullopt;
    BatchStep::Fade fade;
    fade.seconds = take<double>(bytes, at);
    fade.fadeOutCurve = take<int32_t>(bytes, at);
    fade.fadeInCurve = take<int32_t>(bytes, at);
    uint8_t atEnd = take<uint8_t>(bytes, at);
    auto curve = [](int value) { return value >= 0 && value <= 2; };
    // The length must be finite, within the bound and above zero. The !(x > 0) form also refuses a
    // NaN.
    if (!storable(fade.seconds) || !(fade.seconds > 0) || !curve(fade.fadeOutCurve) || !curve(fade.fadeInCurve)
        || atEnd > 1)
        return std::nullopt;
    fade.atEnd = atEnd == 1;
    return fade;
}

const SettingsFields* namedFields(const std::string& location)
{
    EffectLocation where = splitEffectLocation(location);
    // Only locations in the editor's own module have a field table. Any other gives null, which
    // batchStepFrom treats as an unreadable step and storedStepOf as no settings to write.
    return where.module == builtinEffectModuleName ? builtinSettingsFields(where.displayName) : nullptr;
}

std::string fixed(double value, int decimals)
{
    char text[64];
    // std::to_chars does not depend on the locale, so 1.5 prints with a point, as "1.5".
    auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr);
}

// Reads a 13-byte position as editStepDescription finds it in a selection record: byte 0 is the
// unit, a double at offset 1 and an int32 origin at offset 9. For example, unit 1 with 12.34 gives
// "12.3%", and unit 2 with 4410 gives "4410s".
std::string positionText(const uint8_t* bytes)
{
    double value;
    int32_t origin;
    std::memcpy(&value, bytes + 1, sizeof value);
    std::memcpy(&origin, bytes + 9, sizeof origin);
    if (bytes[0] == 1)
        return fixed(value, 1) + "%";
    // Origin 1 prefixes "|+", origin 2 prefixes "T-", and any other origin adds nothing. A
    // percentage takes no prefix.
    std::string from = origin == 1 ? "|+" : origin == 2 ? "T-" : "";
    if (bytes[0] == 2)
        return from + fixed(value, 0) + "s";
    // As the editor writes a time: minutes and hours once there are any.
    return from + timeText(value, -3);
}

} // namespace

std::optional<BatchStep> batchStepFrom(const StoredBatchStep& stored)
{
    BatchStep step;
    step.caption = stored.caption;
    switch (stored.kind) {
    case StoredBatchStep::Effect: {
        step.kind = BatchStep::Effect;
        step.preset = stored.preset;
        // Fields are looked up only when there are settings to read. Settings on an effect without
        // named fields make the whole step unreadable, so they are not dropped silently.
        const SettingsFields* fields = stored.settings.empty() ? nullptr : namedFields(stored.caption);
        if (!stored.settings.empty() && !fields)
            return std::nullopt;
        // One "NAME=VALUE" text that does not parse drops the whole step.
        for (const std::string& text : stored.settings) {
            auto assignment = parseAssignment(*fields, text);
            if (!std::holds_alternative<FieldAssignment>(assignment))
                return std::nullopt;
            step.settings.push_back(std::get<FieldAssignment>(assignment));
        }
        return step;
    }
    case StoredBatchStep::Chain:
        step.kind = BatchStep::Chain;
        return step;
    case StoredBatchStep::Edit:
        break;
    }
    const std::vector<uint8_t>& record = stored.record;
    // A record too short to hold its kind, or over the size cap, is refused before anything else
    // is read.
    if (record.size() < 4 || record.size() > maxRecordSize)
        return std::nullopt;
    int32_t kind;
    std::memcpy(&kind, record.data(), sizeof kind);
    if (kind == FormulaRecord) {
        step.kind = BatchStep::Expression;
        // The caption is replaced with the fixed text, so a stored caption does not carry over to
        // a formula or crossfade step.
        step.caption = evaluationCaption;
        step.formula = formulaFrom(record);
        return step.formula ? std::optional(step) : std::nullopt;
    }
    if (kind == CrossfadeRecord) {
        step.kind = BatchStep::Crossfade;
        step.caption = crossfadeCaption;
        step.fade = crossfadeFrom(record);
        return step.fade ? std::optional(step) : std::nullopt;
    }
    // Any other kind goes to EditCommand, and the command's own name becomes the caption.
    std::unique_ptr<EditCommand> edit = EditCommand::fromRecord(record);
    if (!edit)
        return std::nullopt;
    step.kind = BatchStep::Edit;
    step.caption = edit->name();
    step.edit = std::move(edit);
    return step;
}

StoredBatchStep storedStepOf(const BatchStep& step)
{
    StoredBatchStep stored;
    stored.caption = step.caption;
    switch (step.kind) {
    case BatchStep::Effect:
        stored.kind = StoredBatchStep::Effect;
        stored.preset = step.preset;
        // Settings are written only while the caption still names one of the editor's own effects;
        // otherwise they are left out of the stored step.
        if (const SettingsFields* fields = step.settings.empty() ? nullptr : namedFields(step.caption))
            for (const FieldAssignment& assignment : step.settings) {
                const SettingsField& field = fields->fields[static_cast<size_t>(assignment.field)];
                // The shortest text that reads back as the same value.
                stored.settings.push_back(std::string(field.name) + "=" + valueText(field, assignment.value));
            }
        break;
    case BatchStep::Chain:
        stored.kind = StoredBatchStep::Chain;
        break;
    case BatchStep::Edit:
        stored.kind = StoredBatchStep::Edit;
        // An Edit, Expression or Crossfade step that lacks its payload stores an empty record,
        // which batchStepFrom refuses for being under 4 bytes.
        if (step.edit)
            stored.record = step.edit->record();
        break;
    case BatchStep::Expression:
        // Formula and crossfade steps are stored under the Edit kind too; on reading, the record's
        // first int32 tells them apart.
        stored.kind = StoredBatchStep::Edit;
        if (step.formula)
            stored.record = formulaRecord(*step.formula);
        break;
    case BatchStep::Crossfade:
        stored.kind = StoredBatchStep::Edit;
        if (step.fade)
            stored.record = crossfadeRecord(*step.fade);
        break;
    }
    return stored;
}

std::string editStepDescription(const std::vector<uint8_t>& record)
{
    // The record is parsed as an edit first, so only records that read as a known edit are
    // described. The fields below are then read straight from the bytes after the 8-byte header.
    std::unique_ptr<EditCommand> edit = EditCommand::fromRecord(record);
    if (!edit)
        return {};
    if (edit->kind() == EditCommand::setSelection)
        return "[" + positionText(record.data() + 8) + "] - [" + positionText(record.data() + 21) + "]";
    if (edit->kind() == EditCommand::Mix)
        return static_cast<const Mix&>(*edit).description();
    if (edit->kind() == EditCommand::InsertSilence) {
        double seconds;
        // The silence length is the double right after the header, shown to three decimals: 2.5
        // gives "2.500".
        std::memcpy(&seconds, record.data() + 8, sizeof seconds);
        return fixed(seconds, 3);
    }
    return {};
}

std::string stepDescription(const BatchStep& step)
{
    switch (step.kind) {
    case BatchStep::Effect:
        return step.preset;
    case BatchStep::Edit:
        return step.edit ? editStepDescription(step.edit->record()) : std::string();
    case BatchStep::Expression:
        return step.formula ? step.formula->text : std::string();
    case BatchStep::Crossfade:
        // A crossfade's length is shown as silence's is, so 0.25 gives "0.250". A chain shows
        // nothing.
        return step.fade ? fixed(step.fade->seconds, 3) : std::string();
    case BatchStep::Chain:
        break;
    }
    return {};
}
