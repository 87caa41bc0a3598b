/*
 * Reads and writes the control window's settings under controlKey, each value under a fixed name.
 * Loading starts from a default-built ControlSettings and passes each field's current value as the
 * fallback, so a missing or unusable value leaves the default in place. The range helpers decide
 * between falling back and clamping. Saving writes every field inside one ConfigTransaction, so a
 * throw part-way rolls the writes back.
 */
#include "config/control_settings.h"

#include "config/config_store.h"
#include "config/settings_key.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t integerWithin(SettingsKey& key, const char* name, int32_t fallback, int32_t lowest, int32_t highest)
{
    const int32_t value = key.readInteger(name, fallback);
    // Out-of-range integers are discarded, not clamped: a stored "Record Day" of 9 gives back the
    // fallback, which is 0 by default.
    return value < lowest || value > highest ? fallback : value;
}

double realWithin(SettingsKey& key, const char* name, double fallback, double lowest, double highest)
{
    const double value = key.readReal(name, fallback);
    // Finite reals are clamped instead: a "Fast speed" of 7.5 becomes 5.0, while NaN or infinity
    // takes the fallback.
    return std::isfinite(value) ? std::clamp(value, lowest, highest) : fallback;
}

void readButton(SettingsKey& key, const char* colour, ControlSettings::Button& button)
{
    const std::string name(colour);
    // The button's own fields serve as fallbacks, so yellow keeps its looping default when nothing
    // is stored.
    button.rangeMode = integerWithin(key, (name + " Region").c_str(), button.rangeMode, 0, 6);
    button.loop = key.readBool(name + " Loop", button.loop);
    button.loopCount = integerWithin(key, (name + " Loop Count").c_str(), button.loopCount, 0, 9999);
}

void writeButton(SettingsKey& key, const char* colour, const ControlSettings::Button& button)
{
    const std::string name(colour);
    key.writeInteger(name + " Region", button.rangeMode);
    key.writeBool(name + " Loop", button.loop);
    key.writeInteger(name + " Loop Count", button.loopCount);
}

// Enums are stored as their integer index, from 0 to the enumerator passed as highest; e.g. a
// stored "Play Resolution" of 3 falls back to the current choice.
template <typename Choice> Choice choiceWithin(SettingsKey& key, const char* name, Choice fallback, Choice highest)
{
    return static_cast<Choice>(
        integerWithin(key, name, static_cast<int32_t>(fallback), 0, static_cast<int32_t>(highest)));
}

// Names count from 0, so the first quick visual is "Visual Quick Name 0".
std::string quickName(int n)
{
    return "Visual Quick Name " + std::to_string(n);
}

} // namespace

ControlSettings loadControlSettings(ConfigStore& store)
{
    SettingsKey key(store, controlKey);
    ControlSettings s;
    readButton(key, "Green", s.green);
    readButton(key, "Yellow", s.yellow);
    s.fastSpeed = realWithin(key, "Fast speed", s.fastSpeed, 0.1, 5.0);
    s.rewindSpeed = realWithin(key, "Rewind speed", s.rewindSpeed, 0.1, 5.0);
    s.playResolution = choiceWithin(key, "Play Resolution", s.playResolution, SampleResolution::Float32);
    s.recordResolution = choiceWithin(key, "Record Resolution", s.recordResolution, SampleResolution::Float32);
    s.playbackDevice = key.readText("Playback device", "");
    s.recordDevice = key.readText("Record device", "");
    s.latency = realWithin(key, "LatencyTime", s.latency, 0.1, 2.0);
    s.delayStart = key.readBool("DelayStart", s.delayStart);

    s.recordMonitor = key.readBool("Record Monitor", s.recordMonitor);
    s.recordSafety = key.readBool("Record Safety", s.recordSafety);
    s.recordSetFinish = key.readBool("Record Set Finish", s.recordSetFinish);
    s.recordShowSettings = key.readBool("Record Show Settings", s.recordShowSettings);
    s.recordMode = integerWithin(key, "Record Mode", s.recordMode, 0, 2);
    s.recordTimer = key.readBool("Record Timer", s.recordTimer);
    s.recordTime = integerWithin(key, "Record Time", s.recordTime, 0, 86399);
    s.recordDay = integerWithin(key, "Record Day", s.recordDay, 0, 6);
    s.recordLevel = key.readBool("Record Level", s.recordLevel);
    s.recordThreshold = realWithin(key, "Record Threshold", s.recordThreshold, 0.0, 1.0);
    s.recordDuration = realWithin(key, "Record Duration", s.recordDuration, 0.0, 10000.0);
    s.recordPrebuffer = realWithin(key, "Record Prebuffer", s.recordPrebuffer, 0.0, 1.0);
    s.recordTimeStamp = key.readBool("Record Time Stamp", s.recordTimeStamp);
    std::string format = key.readText("Record Time Stamp Format", s.recordTimeStampFormat);
    // An empty format, or one longer than longestTimeStampFormat bytes, keeps the default.
    if (!format.empty() && format.size() <= ControlSettings::longestTimeStampFormat)
        s.recordTimeStampFormat = format;

    s.volumeDevice = key.readText("Volume Device", "");
    // Volume and balance are clamped rather than reset: a volume of 150 becomes 100, and a balance
    // of -120 becomes -100.
    s.volume = std::clamp(key.readInteger("Громкость", s.volume), 0, 100);
    s.balance = std::clamp(key.readInteger("Balance", s.balance), -100, 100);

    s.visualFftWindow = integerWithin(key, "Visual FFT Window", s.visualFftWindow, 0, 3);
    s.visualFrameRate = std::clamp(key.readInteger("Visual Frame Rate", s.visualFrameRate), 20, 200);
    // Without a stored count the optional stays empty, meaning all visuals. A stored count of 0
    // gives an empty list instead.
    if (key.valueExists("Visual Quick Count")) {
        const int count = std::clamp(key.readInteger("Visual Quick Count", 0), 0, ControlSettings::mostQuickVisuals);
        std::vector<std::string> names;
        // Empty names are skipped, so the list can be shorter than the count, which is already
        // clamped to 0..mostQuickVisuals.
        for (int n = 0; n < count; ++n)
            if (std::string name = key.readText(quickName(n), ""); !name.empty())
                names.push_back(name);
        s.quickVisuals = names;
    }

    s.joystick = key.readBool("Joystick", s.joystick);
    s.layout = choiceWithin(key, "Layout", s.layout, ControlLayout::Vertical);
    // Read only when present, so an absent rectangle stays empty; saving deletes the value for an
    // empty location.
    if (key.valueExists("Location"))
        s.location = key.readRect("Location", {});
    return s;
}

void saveControlSettings(ConfigStore& store, const ControlSettings& s)
{
    SettingsKey key(store, controlKey);
    ConfigTransaction transaction(key.store());
    writeButton(key, "Green", s.green);
    writeButton(key, "Yellow", s.yellow);
    key.writeReal("Fast speed", s.fastSpeed);
    key.writeReal("Rewind speed", s.rewindSpeed);
    key.writeInteger("Play Resolution", static_cast<int32_t>(s.playResolution));
    key.writeInteger("Record Resolution", static_cast<int32_t>(s.recordResolution));
    key.writeText("Playback device", s.playbackDevice);
    key.writeText("Record device", s.recordDevice);
    key.writeReal("LatencyTime", s.latency);
    key.writeBool("DelayStart", s.delayStart);

    key.writeBool("Record Monitor", s.recordMonitor);
    key.writeBool("Record Safety", s.recordSafety);
    key.writeBool("Record Set Finish", s.recordSetFinish);
    key.writeBool("Record Show Settings", s.recordShowSettings);
    key.writeInteger("Record Mode", s.recordMode);
    key.writeBool("Record Timer", s.recordTimer);
    key.writeInteger("Record Time", s.recordTime);
    key.writeInteger("Record Day", s.recordDay);
    key.writeBool("Record Level", s.recordLevel);
    key.writeReal("Record Threshold", s.recordThreshold);
    key.writeReal("Record Duration", s.recordDuration);
    key.writeReal("Record Prebuffer", s.recordPrebuffer);
    key.writeBool("Record Time Stamp", s.recordTimeStamp);
    key.writeText("Record Time Stamp Format", s.recordTimeStampFormat);

    key.writeText("Volume Device", s.volumeDevice);
    key.writeInteger("Громкость", s.volume);
    key.writeInteger("Balance", s.balance);

    key.writeInteger("Visual FFT Window", s.visualFftWindow);
    key.writeInteger("Visual Frame Rate", s.visualFrameRate);
    // Nothing is written when the list is unset, and at most mostQuickVisuals names are stored.
    // Names left beyond the count by an earlier save are never read back, since loading stops at
    // the count.
    if (s.quickVisuals) {
        const int count = std::min<int>(static_cast<int>(s.quickVisuals->size()), ControlSettings::mostQuickVisuals);
        key.writeInteger("Visual Quick Count", count);
        for (int n = 0; n < count; ++n)
            key.writeText(quickName(n), (*s.quickVisuals)[n]);
    }

    key.writeBool("Joystick", s.joystick);
    key.writeInteger("Layout", static_cast<int32_t>(s.layout));
    if (s.location)
        key.writeRect("Location", *s.location);
    else
        key.deleteValue("Location"); // docked: no rectangle of its own
    transaction.commit();
}

// e.g. on a desktop of 0,0,1920,1080 the rectangle's left and top must be at least 10, its right
// at most 1910, its bottom at most 1070, and its width 20 or more.
bool usableLocation(const ConfigRect& location, const ConfigRect& desktop)
{
    return location.right - location.left >= 20 && location.left >= desktop.left + 10
        && location.top >= desktop.top + 10 && location.right <= desktop.right - 10
        && location.bottom <= desktop.bottom - 10;
}
