// The control window's rules that need no window: choosing a stored device,
// the joystick (read through a FIFO standing in for /dev/input/js0) and its
// transport rules, and the troubleshooting report.
#include "devices/device.h"
#include "devices/device_list.h"
#include "devices/device_report.h"
#include "devices/joystick.h"
#include "devices/joystick_steering.h"
#include "support/fake_backend.h"
#include "support/fake_mixer.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of the stored-name lookup: the name as stored, the index it should resolve to, and the
// reason, printed when the row fails.
struct StoredDeviceCase {
    const char* stored;
    int index;
    const char* why;
};

// A device list whose entries carry only a name, so the lookup is exercised on names alone.
class NamedDevices : public DeviceList {
public:
    explicit NamedDevices(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            auto info = std::make_unique<DeviceInfo>();
            info->name = name;
            devices_.push_back(std::move(info));
        }
    }
};

// The rows show the order of matching: the whole stored name first, then the text after its "N. "
// ordinal against the text after each entry's ordinal, and otherwise index 0.
TEST(StoredDevice, FoundByNameOrByTheNameAfterItsOrdinal)
{
    NamedDevices list { "1. Default output", "2. Built-in Audio", "3. USB Headset" };
    const StoredDeviceCase cases[] = {
        { "3. USB Headset", 2, "the same name" },
        { "2. USB Headset", 2, "moved from second to third place" },
        { "9. Built-in Audio", 1, "any ordinal" },
        { "4. HDMI", 0, "gone: the first" },
        { "", 0, "none stored: the first" },
        { "2. ", 0, "nothing after the ordinal to match" },
        { "USB", 0, "a name shorter than an ordinal is matched whole only" },
    };
    for (const StoredDeviceCase& c : cases)
        EXPECT_EQ(storedDeviceIndex(list.devices(), c.stored), c.index) << c.why;
    // An empty list has no first entry to fall back on, so the lookup gives -1 instead of 0.
    EXPECT_EQ(storedDeviceIndex(NamedDevices {}.devices(), "1. Any"), -1);
}

struct ScaleCase {
    int32_t raw;
    int32_t scaled;
};

// The rows trace the scaling: 28671 is 8749 on the ±10000 scale, and (8749 − 7500) × 10000 / 2500
// = 4996. Both -32767 and -32768 give -10000.
TEST(Joystick, AxesScaleToTenThousandWithoutTheDeadZone)
{
    const ScaleCase cases[] = {
        { 0, 0 },
        { 24575, 0 }, // 7499 on the ±10000 scale: still in the dead zone
        { -24575, 0 },
        { 24577, 0 }, // 7500: its edge
        { 28671, 4996 }, // about halfway through the live travel
        { 32767, 10000 },
        { -32767, -10000 },
        { -32768, -10000 },
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(Joystick::scaled(c.raw), c.scaled) << c.raw;
}

// Writes events as the kernel hands them to readers of /dev/input/js*.
class JoystickFifo {
public:
    // folder_ is declared before path_, so it is built first and its path is ready when path_ is
    // initialised.
    JoystickFifo()
        : path_(folder_.path() + "/js0")
    {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    }
    ~JoystickFifo()
    {
        if (writer_ >= 0)
            close(writer_);
    }
    const std::string& path() const { return path_; }
    // Opening a FIFO's write end without blocking fails while no reader has it open, so this must
    // come after the joystick has opened the read end.
    void connect() { writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK); }
    void send(uint8_t type, uint8_t number, int16_t value)
    {
        // Fields in the kernel struct's order: time (left at zero), value, type, number.
        js_event event { 0, value, type, number };
        ASSERT_EQ(write(writer_, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    }

private:
    TemporaryFolder folder_;
    std::string path_;
    // -1 until connect() succeeds; the destructor closes only a descriptor that was opened.
    int writer_ = -1;
};

TEST(Joystick, ReadsAxesAndButtonsFromTheEventStream)
{
    JoystickFifo fifo;
    Joystick stick(fifo.path());
    ASSERT_TRUE(stick.open());
    // Reading a FIFO with no writer returns end of file at once, which poll() takes as no events
    // rather than a lost device.
    EXPECT_TRUE(stick.poll()) << "no writer yet: nothing to read, not lost";
    fifo.connect();
    // An initial-state event for axis 0 comes first, as the kernel sends one per axis and button
    // when the device is opened; the live event after it must still win.
    fifo.send(JS_EVENT_AXIS | JS_EVENT_INIT, 0, 0);
    fifo.send(JS_EVENT_AXIS, 0, 32767);
    fifo.send(JS_EVENT_AXIS, 1, -32767);
    fifo.send(JS_EVENT_BUTTON, 0, 1);
    // Only two buttons and two axes are kept, so events for higher numbers leave the position
    // unchanged.
    fifo.send(JS_EVENT_BUTTON, 5, 1); // a third button is not used
    fifo.send(JS_EVENT_AXIS, 3, 32767); // nor a third axis
    ASSERT_TRUE(stick.poll());
    EXPECT_EQ(stick.position().x, 10000);
    EXPECT_EQ(stick.position().y, -10000);
    EXPECT_TRUE(stick.position().buttons[0]);
    EXPECT_FALSE(stick.position().buttons[1]);
    // 100 falls inside the dead zone, so x drops back to 0 instead of keeping the earlier 10000.
    fifo.send(JS_EVENT_AXIS, 0, 100);
    fifo.send(JS_EVENT_BUTTON, 0, 0);
    ASSERT_TRUE(stick.poll());
    EXPECT_EQ(stick.position().x, 0);
    EXPECT_FALSE(stick.position().buttons[0]);
}

TEST(Joystick, AMissingDeviceDoesNotOpen)
{
    Joystick stick("/nonexistent/js0");
    // A joystick that never opened reports false from poll(), unlike the open FIFO with no writer
    // above.
    EXPECT_FALSE(stick.open());
    EXPECT_FALSE(stick.poll());
}

using Action = JoystickSteering::Action;

// The state is what the transport reports at that tick; actions are what the steering should ask
// for in response.
struct SteeringStep {
    JoystickPosition position;
    TransportState state;
    std::vector<Action> actions;
    const char* what;
};

JoystickPosition at(int32_t x, int32_t y, bool first = false, bool second = false)
{
    return { x, y, { first, second } };
}

// The constants give names to the transport states the steps use; they differ only in their three
// fields.
constexpr TransportState stopped { false, Device::Normal, false };
constexpr TransportState playing { true, Device::Normal, false };
constexpr TransportState fast { true, Device::Fast, false };
constexpr TransportState rewinding { true, Device::Rewind, false };
constexpr TransportState paused { true, Device::Paused, false };
constexpr TransportState recording { false, Device::Normal, true };

// The steering reacts to edges: a push or press yields one action, and which action depends on the
// state at that moment.
TEST(JoystickSteering, PushesAndButtonsDriveTheTransport)
{
    // One session: each step sees the state its predecessors left.
    const SteeringStep steps[] = {
        { at(0, 0), playing, {}, "resting" },
        { at(10000, 0), playing, { Action::Fast }, "pushed right" },
        { at(10000, 0), fast, {}, "held right while fast" },
        { at(0, 0), fast, { Action::Normal }, "back to the middle" },
        { at(0, 0), playing, {}, "once per push" },
        { at(-10000, 0), playing, { Action::Rewind }, "pushed left" },
        { at(-10000, 0), rewinding, {}, "held left while rewinding" },
        { at(0, 0), stopped, {}, "back to the middle after playback ended" },
        { at(0, 10000), playing, { Action::Pause }, "down pauses" },
        { at(0, 10000), paused, {}, "down while paused" },
        { at(0, -10000), paused, { Action::Resume }, "up resumes" },
        { at(0, -10000), playing, {}, "up while playing" },
        { at(0, 0, true), playing, { Action::Stop }, "the first button stops" },
        { at(0, 0, true), stopped, {}, "held: once per press" },
        { at(0, 0, false), stopped, {}, "let go" },
        { at(0, 0, true), stopped, { Action::Play }, "pressed while stopped plays" },
        { at(0, 0, false), paused, {}, "let go" },
        { at(0, 0, true), paused, { Action::Play }, "pressed while paused plays" },
        { at(0, 0, false, true), stopped, { Action::StartRecording }, "the second button records" },
        { at(0, 0, false, false), recording, {}, "let go" },
        { at(0, 0, false, true), recording, { Action::StopRecording }, "and stops recording" },
    };
    // One steering object runs through every step, because what counts as a new push depends on
    // the position it saw at the previous tick.
    JoystickSteering steering;
    for (const SteeringStep& step : steps)
        EXPECT_EQ(steering.tick(step.position, step.state), step.actions) << step.what;
}

TEST(DeviceReport, NoDevicesAreSaid)
{
    FakeBackend backend;
    // With both device lists empty the report must still print its heading, followed by the
    // warning in maroon.
    backend.setDevices({}, {}, "");
    const std::string html = reportHtml(deviceReport(backend, nullptr, {}));
    EXPECT_NE(html.find("Playback Devices:"), std::string::npos);
    EXPECT_NE(html.find("<span style=\"color:maroon\">No playback devices detected!</span>"), std::string::npos)
        << html;
}

TEST(DeviceReport, MarksTheSelectedDeviceAndTheProblems)
{
    FakeBackend backend;
    // hw:0 is both a playback and a record device; the stored name "2. USB" selects the second
    // playback device by the text after its ordinal.
    backend.setDevices({ { "hw:0", "Built-in <Audio>", "ALSA" }, { "hw:1", "USB", "ALSA" } },
        { { "hw:0", "Built-in <Audio>", "ALSA" } }, "hw:0");
    FakeMixer card;
    card.list = { playback("PCM", 0, 255), playback("Master", 0, 255), capture("Mic", 0, 31, true),
        capture("Line", 0, 31, true), capture("Capture", 0, 63, true) };
    // Master at 255 of 0..255 reads 100%; PCM, left unset, reads 0%.
    card.states["Master"].playback = 255;
    // Mic is switched on but at 0, so it is flagged with "!" and shown as selected; Line is at its
    // top, 31, but not switched on, so it reads 100% and is shown as unselected.
    card.states["Mic"].capture = 0;
    card.states["Mic"].captureOn = true;
    card.states["Line"].capture = 31;
    const std::string html = reportHtml(deviceReport(backend, &card, { "2. USB", "" }));
    const char* expected[] = {
        "Volume Devices:",
        "1. Fake card",
        "Master Output:&nbsp;&nbsp;&nbsp;&nbsp;100%",
        "PCM:&nbsp;&nbsp;&nbsp;&nbsp;0%",
        "Master Input:",
        "Mic:&nbsp;&nbsp;&nbsp;&nbsp;0%<span style=\"color:maroon\"> !</span><span style=\"color:green\">"
        "&nbsp;&nbsp;&nbsp;&nbsp;(selected)</span>",
        "Line:&nbsp;&nbsp;&nbsp;&nbsp;100%<span style=\"color:maroon\">&nbsp;&nbsp;&nbsp;&nbsp;(unselected)</span>",
        "1. Built-in &lt;Audio&gt;</div>",
        "2. USB<span style=\"color:green\"> (selected)</span>",
        "Max rate: 192000Hz",
        "Record Devices:",
        "Formats claimed to be supported: 44100Hz, 16 bit, 24 bit, 32 bit; 48000Hz",
    };
    for (const char* text : expected)
        EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;
    // Names go into the HTML escaped, so the raw angle brackets must not appear anywhere.
    EXPECT_EQ(html.find("<Audio>"), std::string::npos) << "device names are escaped";

    // When both the mixer and the backend refuse to open, each of the three refusal messages must
    // appear in place of the device details.
    card.refuse = true;
    backend.setRefuseOpen(true);
    const std::string refused = reportHtml(deviceReport(backend, &card, {}));
    for (const char* text : { "Playback outputs for this device cannot be opened.",
             "Recording inputs for this device cannot be opened.", "Device cannot be opened (may be in use)." })
        EXPECT_NE(refused.find(text), std::string::npos) << text;
}

} // namespace
