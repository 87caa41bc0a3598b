// The control window docked in the main window, over a fake card whose
// clock the tests step: the transport keys, the joystick through a FIFO,
// the properties and the troubleshooting report.
#include "app/control_properties_dialog.h"
#include "app/control_window.h"
#include "app/device_transport.h"
#include "config/config_store.h"
#include "config/control_settings.h"
#include "devices/device.h"
#include "support/fake_backend.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/temporary_folder.h"
#include "visuals/visual_panel.h"
#include "visuals/visual_window.h"

#include "window_test_support.h"
#include "support/test_editor.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>

#include <cmath>
#include <fcntl.h>
#include <linux/joystick.h>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ControlWindowTest : public ::testing::Test {
protected:
    // The fake card's capture signal alternates between +0.25 and −0.25 on every frame. The
    // transport is set on the context before the main window is built.
    void SetUp() override
    {
        testApplication();
        card.setCaptureSignal([](int64_t frame, int32_t) { return frame % 2 ? 0.25f : -0.25f; });
        context.setTransport(&devices);
        form = std::make_unique<MainWindow>(context, CommandLine {});
        form->setDialogs(&dialogs);
        form->setDevices(&devices);
        form->idle();
    }
    // The windows are closed and the form destroyed while the transport is still attached. Only
    // then is the transport detached.
    void TearDown() override
    {
        closeAll(*form);
        form.reset();
        context.setTransport(nullptr);
    }
    // A ten-second 8 kHz mono sound, wholly selected.
    SoundDocument& addSound()
    {
        // A 10 s sound at 8 kHz holds 80000 frames. Selecting all of it makes the play and record
        // commands apply to the whole sound.
        SoundChild* sound = form->addSound(
            std::make_unique<SoundDocument>(context.documents, 10.0, 8000, 1, MemoryKind, Referencer<Oap::Format>()));
        SoundDocument& document = sound->document();
        sound->setSelection(0, document.length());
        form->idle();
        return document;
    }
    // Lets the card play frames, and the device take them.
    int64_t playOn(SoundDocument& document, int64_t frames)
    {
        // The card advances its clock by the given frames, then the output device is waited on for
        // two ticks so the play cursor has caught up.
        card.advance(frames);
        devices.outputDevice().waitTicks(2);
        return devices.playCursor(document);
    }
    void press(const char* command, QKeySequence key)
    {
        // Each command must carry its documented shortcut and be enabled before it is triggered,
        // so the key binding is checked along with the effect.
        QAction* item = form->action(command);
        ASSERT_EQ(item->shortcut(), key) << command;
        ASSERT_TRUE(item->isEnabled()) << command;
        item->trigger();
    }
    // Only the first word of the status text is kept, such as "Play" or "Stop".
    QString status() { return form->controlWindow()->statusText().section(QLatin1Char(' '), 0, 0); }

    TemporaryFolder home;
    FakeBackend card;
    std::vector<std::string> told;
    // Every message the transport reports is appended to told.
    DeviceTransport devices { card, [this](const std::string& message) { told.push_back(message); } };
    TestEditorContext context;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> form;
};

TEST_F(ControlWindowTest, WithTheDevicesEveryCommandIsCarriedOut)
{
    // Every entry of the command table must be handled once the devices are attached.
    for (const Command& command : commandTable())
        EXPECT_TRUE(form->carries(command.name)) << command.name;
}

TEST_F(ControlWindowTest, TransportKeysSwitchModesAndOnlyPlainPlayRestarts)
{
    ASSERT_NE(form->findChild<QDockWidget*>(QStringLiteral("ControlDock")), nullptr);
    EXPECT_FALSE(form->action("FastAction")->isEnabled()) << "no sound and nothing playing";
    SoundDocument& document = addSound();
    EXPECT_FALSE(form->action("PauseAction")->isEnabled()) << "nothing playing";
    EXPECT_EQ(status(), QStringLiteral("Stop"));

    press("PlayActionGreen", QKeySequence(Qt::Key_F4));
    ASSERT_TRUE(devices.outputRunning());
    EXPECT_EQ(status(), QStringLiteral("Play"));
    // After 8000 frames of the card's clock, the cursor must have moved well past the start.
    const int64_t playing = playOn(document, 8000);
    ASSERT_GT(playing, 2000);

    press("FastAction", QKeySequence(Qt::Key_F6));
    EXPECT_EQ(devices.outputMode(), Device::Fast);
    EXPECT_EQ(status(), QStringLiteral("Fast"));
    const int64_t fast = playOn(document, 800);
    // The cursor keeps growing from where it was, so switching to fast did not restart playback.
    EXPECT_GT(fast, playing) << "switched without a restart";

    press("PlayActionGreen", QKeySequence(Qt::Key_F4));
    EXPECT_EQ(devices.outputMode(), Device::Normal);
    const int64_t normal = playOn(document, 800);
    EXPECT_GT(normal, fast) << "back to normal without a restart";

    press("PauseAction", QKeySequence(Qt::Key_F7));
    EXPECT_EQ(devices.outputMode(), Device::Paused);
    EXPECT_EQ(status(), QStringLiteral("Pause"));
    press("PauseAction", QKeySequence(Qt::Key_F7));
    EXPECT_EQ(devices.outputMode(), Device::Normal);

    press("PlayActionGreen", QKeySequence(Qt::Key_F4));
    const int64_t restarted = playOn(document, 800);
    // Plain play pressed during plain play restarts, so the cursor falls back below its earlier
    // value.
    EXPECT_LT(restarted, normal) << "plain play during plain play restarts";

    press("RewindAction", QKeySequence(Qt::Key_F5));
    EXPECT_EQ(devices.outputMode(), Device::Rewind);
    press("StopAction", QKeySequence(Qt::Key_F8));
    EXPECT_FALSE(devices.outputRunning());
    form->idle();
    // The stop command only turns disabled after an idle pass updates the actions.
    EXPECT_FALSE(form->action("StopAction")->isEnabled());
}

TEST_F(ControlWindowTest, RecordAndStopCommitOneRecordStep)
{
    SoundDocument& document = addSound();
    press("RecordAction", QKeySequence(Qt::CTRL | Qt::Key_F9));
    ASSERT_EQ(devices.recordingDocument(), &document);
    EXPECT_EQ(status(), QStringLiteral("Record"));
    CaptureDevice& capture = devices.recorder().device();
    // Recording only starts once the capture device has run two ticks. The loop then feeds ten
    // blocks of 400 frames.
    capture.waitTicks(2);
    for (int i = 0; i < 10; ++i) {
        card.advance(400);
        capture.waitTicks(2);
    }
    press("StopRecordAction", QKeySequence(Qt::CTRL | Qt::Key_F8));
    EXPECT_EQ(devices.recordingDocument(), nullptr);
    ASSERT_TRUE(document.canUndo());
    EXPECT_STREQ(document.undoName(), "Record");
    // A second undo step would mean the recording was committed more than once.
    EXPECT_EQ(document.undoName(1), nullptr) << "one step";
}

// Writes joystick events as the kernel hands them to readers of /dev/input/js*.
class JoystickFifo {
public:
    // The FIFO is created with owner-only permissions. The reader is the control window, opened
    // through the path set by setJoystickPath.
    explicit JoystickFifo(const std::string& path)
        : path_(path)
    {
        mkfifo(path.c_str(), 0600);
    }
    ~JoystickFifo()
    {
        if (writer_ >= 0)
            close(writer_);
    }
    // The write end is opened lazily and non-blocking. Under POSIX such an open fails while no
    // reader has the FIFO open, so send must come after the joystick is switched on. The event
    // fields are filled in struct js_event order: time, value, type, number.
    void send(uint8_t type, uint8_t number, int16_t value)
    {
        if (writer_ < 0)
            writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        js_event event { 0, value, type, number };
        ASSERT_EQ(write(writer_, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    }

private:
    std::string path_;
    int writer_ = -1;
};

TEST_F(ControlWindowTest, JoystickRightFastForwardsCentreReturnsAndTheButtonStops)
{
    SoundDocument& document = addSound();
    JoystickFifo stick(home.path() + "/js0");
    ControlWindow& control = *form->controlWindow();
    control.setJoystickPath(home.path() + "/js0");
    ControlSettings settings = control.settings();
    settings.joystick = true;
    control.apply(settings);
    ASSERT_TRUE(control.joystickOn());
    press("PlayActionGreen", QKeySequence(Qt::Key_F4));
    playOn(document, 800);

    // Axis 0 at its maximum, 32767, is full right, which must bring fast mode within two control
    // ticks.
    stick.send(JS_EVENT_AXIS, 0, 32767);
    for (int tick = 0; tick < 2 && devices.outputMode() != Device::Fast; ++tick)
        control.tick();
    EXPECT_EQ(devices.outputMode(), Device::Fast) << "within two ticks";
    const int64_t fast = playOn(document, 800);

    // Returning axis 0 to the centre goes back to normal play. The cursor must keep growing, so
    // playback was not restarted.
    stick.send(JS_EVENT_AXIS, 0, 0);
    control.tick();
    EXPECT_EQ(devices.outputMode(), Device::Normal);
    EXPECT_GT(playOn(document, 800), fast) << "not restarted";

    // Pressing button 0 stops playback.
    stick.send(JS_EVENT_BUTTON, 0, 1);
    control.tick();
    EXPECT_FALSE(devices.outputRunning());
}

// Playback the platform loses for good (a sound server gone) ends with a
// message; one that plays to its end or is stopped ends without one.
TEST_F(ControlWindowTest, PlaybackLostWithTheDeviceSaysSo)
{
    ControlWindow& control = *form->controlWindow();
    QString said;
    control.tell = [&](const QString& message) { said = message; };
    SoundDocument& document = addSound();
    press("PlayActionGreen", QKeySequence(Qt::Key_F4));
    ASSERT_TRUE(devices.outputRunning());
    control.tick();
    playOn(document, 800);
    // loseBuffer makes the card drop its output. After three device ticks the output must have
    // stopped on its own, and the next control tick reports the loss through tell.
    card.loseBuffer(false);
    devices.outputDevice().waitTicks(3);
    ASSERT_FALSE(devices.outputRunning());
    control.tick();
    EXPECT_EQ(said, QString::fromUtf8(OutputDevice::outputLostMessage));

    said.clear();
    // A stop by command must leave said empty, so the loss message is only given when the device
    // lost its output.
    press("PlayActionGreen", QKeySequence(Qt::Key_F4));
    control.tick();
    press("StopAction", QKeySequence(Qt::Key_F8));
    control.tick();
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
}

TEST_F(ControlWindowTest, AMissingJoystickSaysSoAndSwitchesItOff)
{
    ControlWindow& control = *form->controlWindow();
    QString said;
    control.tell = [&](const QString& message) { said = message; };
    // No FIFO exists at this path. Switching the joystick on must fail, turn the setting back off
    // and tell the user once.
    control.setJoystickPath(home.path() + "/none");
    ControlSettings settings = control.settings();
    settings.joystick = true;
    control.apply(settings);
    EXPECT_FALSE(control.joystickOn());
    EXPECT_FALSE(control.settings().joystick);
    EXPECT_EQ(said,
        QStringLiteral("Joystick not detected.  Joystick control disabled.\nSee Controls Properties, Device tab."));
}

TEST_F(ControlWindowTest, PropertiesShowAndReturnEverySetting)
{
    // The playback list holds two devices, with USB second. The capture list holds only USB.
    card.setDevices(
        { { "hw:0", "Built-in", "ALSA" }, { "hw:1", "USB", "ALSA" } }, { { "hw:1", "USB", "ALSA" } }, "hw:0");
    ControlSettings s;
    s.green = { 5, true, 0 };
    s.yellow = { 2, false, 7 };
    s.fastSpeed = 3.25;
    s.rewindSpeed = 0.5;
    s.recordMonitor = s.recordSafety = s.recordTimer = s.recordLevel = s.recordTimeStamp = true;
    s.recordSetFinish = false;
    s.recordMode = 1;
    s.recordTime = 3723;
    s.recordDay = 5;
    s.recordThreshold = 0.375;
    s.recordDuration = 12.5;
    s.recordPrebuffer = 0.25;
    s.recordTimeStampFormat = "%H:%M";
    s.visualFrameRate = 75;
    s.visualFftWindow = 2;
    s.quickVisuals = std::vector<std::string> { "Spectrum" };
    // The stored ordinal 1 no longer matches USB's position. The dialog finds the device by the
    // name after the ordinal and returns it with its current place, 2.
    s.playbackDevice = "1. USB"; // moved from second to first place
    s.playResolution = SampleResolution::Float32;
    s.recordResolution = SampleResolution::Pcm24;
    s.latency = 0.35;
    s.delayStart = true;
    ControlPropertiesDialog dialog(s, devices, { QStringLiteral("VU Meter"), QStringLiteral("Spectrum") });
    const ControlSettings back = dialog.settings();
    EXPECT_EQ(back.green.rangeMode, 5);
    EXPECT_TRUE(back.green.loop);
    EXPECT_EQ(back.green.loopCount, 0);
    EXPECT_EQ(back.yellow.rangeMode, 2);
    EXPECT_EQ(back.yellow.loopCount, 7);
    EXPECT_DOUBLE_EQ(back.fastSpeed, 3.25);
    EXPECT_DOUBLE_EQ(back.rewindSpeed, 0.5);
    EXPECT_TRUE(
        back.recordMonitor && back.recordSafety && back.recordTimer && back.recordLevel && back.recordTimeStamp);
    EXPECT_FALSE(back.recordSetFinish);
    EXPECT_EQ(back.recordMode, 1);
    EXPECT_EQ(back.recordTime, 3723);
    EXPECT_EQ(back.recordDay, 5);
    EXPECT_DOUBLE_EQ(back.recordThreshold, 0.375);
    EXPECT_DOUBLE_EQ(back.recordDuration, 12.5);
    EXPECT_DOUBLE_EQ(back.recordPrebuffer, 0.25);
    EXPECT_EQ(back.recordTimeStampFormat, "%H:%M");
    EXPECT_EQ(back.visualFrameRate, 75);
    EXPECT_EQ(back.visualFftWindow, 2);
    EXPECT_EQ(back.quickVisuals, s.quickVisuals);
    EXPECT_EQ(back.playbackDevice, "2. USB") << "found by its name after the ordinal";
    EXPECT_EQ(back.playResolution, SampleResolution::Float32);
    EXPECT_EQ(back.recordResolution, SampleResolution::Pcm24);
    EXPECT_DOUBLE_EQ(back.latency, 0.35);
    EXPECT_TRUE(back.delayStart);
}

// The visual frame rate is offered from 20 to 200 in steps of 5.
TEST_F(ControlWindowTest, FrameRateBoxStepsByFive)
{
    struct Case {
        int start;
        int steps;
        int value;
    } cases[] = { { 60, 1, 65 }, { 60, -2, 50 }, { 20, -1, 20 }, { 195, 1, 200 }, { 200, 1, 200 } };
    for (const Case& c : cases) {
        ControlSettings s;
        s.visualFrameRate = c.start;
        ControlPropertiesDialog dialog(s, devices, {});
        auto* box = dialog.findChild<QSpinBox*>(QStringLiteral("VisualFrameRateEdit"));
        ASSERT_NE(box, nullptr);
        box->stepBy(c.steps);
        EXPECT_EQ(dialog.settings().visualFrameRate, c.value) << c.start << " by " << c.steps;
    }
}

// Each choice of the transform window is labelled for the window the
// visuals then use; the stored number of each choice never changes, so
// settings stored earlier keep choosing the same window.
TEST_F(ControlWindowTest, EachFftWindowChoiceNamesTheWindowItSelects)
{
    // stored is the number kept in settings for each choice. fourierWindowNumbered must map it to
    // the same window whatever the labels say.
    const struct {
        const char* label;
        int stored;
        FourierWindow window;
    } rows[] = {
        {"Нет", 0, FourierWindow::Rectangular},
        {"Hann", 1, FourierWindow::Hann},
        {"Triangular", 2, FourierWindow::TriangleOnPedestal},
        {"Kaiser 7", 3, FourierWindow::Kaiser},
    };
    ControlPropertiesDialog dialog(ControlSettings {}, devices, {});
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("VisualFFTWindowBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), static_cast<int>(std::size(rows)));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const int index = box->findText(QString::fromUtf8(row.label));
        ASSERT_NE(index, -1) << "no choice labelled so";
        box->setCurrentIndex(index);
        const ControlSettings chosen = dialog.settings();
        EXPECT_EQ(chosen.visualFftWindow, row.stored);
        EXPECT_EQ(fourierWindowNumbered(chosen.visualFftWindow), row.window);
    }
}

TEST_F(ControlWindowTest, TroubleshootingWithoutDevicesSaysSo)
{
    // With empty playback and capture lists, the report must still include the record-devices
    // heading next to the no-playback warning.
    card.setDevices({}, {}, "");
    ControlPropertiesDialog dialog(ControlSettings {}, devices, {});
    dialog.troubleshoot();
    const QString report = dialog.findChild<QTextBrowser*>(QStringLiteral("Report"))->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("No playback devices detected!"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Record Devices:")));
}

TEST_F(ControlWindowTest, TheFourVisualWindowsLiveInTheControlWindowAtTheStoredRate)
{
    ControlWindow& control = *form->controlWindow();
    ASSERT_NE(control.visuals(), nullptr);
    // The four visual windows must be found by object name inside the control window.
    for (const char* name : { "Status", "Level", "Left", "Right" }) {
        auto* window = control.findChild<VisualWindow*>(QString::fromLatin1(name));
        ASSERT_NE(window, nullptr) << name;
    }
    ControlSettings settings = control.settings();
    settings.visualFrameRate = 30;
    control.apply(settings);
    // Applying the settings must pass the frame rate on to the visuals' thread.
    EXPECT_EQ(control.visuals()->thread().frameRate(), 30);
}

// Hiding the control window hands its status and level windows to the main
// window's status bar; showing it again takes them back to their places.
TEST_F(ControlWindowTest, AHiddenControlWindowLendsItsStatusAndLevelWindows)
{
    form->show();
    QTRY_VERIFY(form->isVisible());
    ControlWindow& control = *form->controlWindow();
    auto placeOf = [&](const char* name) -> QString {
        auto* window = form->findChild<VisualWindow*>(QString::fromLatin1(name));
        if (!window)
            return QStringLiteral("gone");
        return control.isAncestorOf(window)              ? QStringLiteral("control")
            : form->statusBar()->isAncestorOf(window) ? QStringLiteral("status bar")
                                                        : QStringLiteral("elsewhere");
    };
    // The starting state of the ToolControl toggle is kept so it can be restored at the end. The
    // test shows the control window first if needed.
    const bool shownAtStart = form->action("ToolControl")->isChecked();
    if (!shownAtStart)
        form->action("ToolControl")->trigger();
    ASSERT_EQ(placeOf("Status"), QStringLiteral("control"));

    form->action("ToolControl")->trigger(); // hidden
    EXPECT_EQ(placeOf("Status"), QStringLiteral("status bar"));
    EXPECT_EQ(placeOf("Level"), QStringLiteral("status bar"));
    EXPECT_EQ(placeOf("Left"), QStringLiteral("control"));
    EXPECT_TRUE(form->findChild<VisualWindow*>(QStringLiteral("Level"))->isVisible());

    form->action("ToolControl")->trigger(); // shown again
    EXPECT_EQ(placeOf("Status"), QStringLiteral("control"));
    EXPECT_EQ(placeOf("Level"), QStringLiteral("control"));
    // In their order again: status, level, left, right.
    auto* row = control.visuals()->layout();
    ASSERT_EQ(row->count(), 4);
    EXPECT_EQ(row->itemAt(0)->widget()->objectName(), QStringLiteral("Status"));
    EXPECT_EQ(row->itemAt(1)->widget()->objectName(), QStringLiteral("Level"));
    if (!shownAtStart)
        form->action("ToolControl")->trigger();
}

// The editor closing while the windows are lent: they go home first, so the
// visual thread never renders into a window the status bar took down.
TEST_F(ControlWindowTest, ClosingWithTheWindowsLentIsClean)
{
    form->show();
    QTRY_VERIFY(form->isVisible());
    // The control window is hidden so that the status and level windows are lent to the status bar
    // when TearDown closes the editor.
    if (form->action("ToolControl")->isChecked())
        form->action("ToolControl")->trigger();
    ASSERT_TRUE(form->controlWindow()->visuals()->lent());
    // A zero wait processes pending events once before TearDown closes the window with the windows
    // still lent.
    QTest::qWait(0);
}

// While nothing plays, the visuals show the sound around its cursor: a
// 1 kHz tone at 8 kHz peaks at bin 1000 / 8000 × 2048 = 256.
TEST_F(ControlWindowTest, TheVisualsShowTheSoundAroundTheCursorWhileNothingPlays)
{
    Frames tone { 1, {} };
    // The first 8000 samples are silent and the last 8000 are a 1 kHz tone. The cursor at 12000
    // therefore lies half a second into the tone.
    for (int i = 0; i < 16000; ++i)
        tone.samples.push_back(
            i < 8000 ? 0.0f : static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * i / 8000.0)));
    auto document
        = std::make_unique<SoundDocument>(context.documents, 0.0, 8000, 1, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(tone);
    document->insertRegion(store.get(), 0);
    SoundChild* sound = form->addSound(std::move(document));
    sound->setSelection(12000, 12000);
    ControlWindow& control = *form->controlWindow();
    control.tick();
    const float* spectrum = control.visuals()->refresh().spectrum();
    int peak = 0;
    // The spectrum interleaves the two channels per bin, at 2 × bin and 2 × bin + 1. Only the left
    // value is scanned, over 1024 bins.
    for (int bin = 0; bin < 1024; ++bin)
        if (spectrum[2 * bin] > spectrum[2 * peak])
            peak = bin;
    EXPECT_EQ(peak, 256);
    EXPECT_EQ(spectrum[2 * peak], spectrum[2 * peak + 1]) << "mono shows on both sides";
}

TEST_F(ControlWindowTest, FadersReachTheDevicesAndAreStored)
{
    ControlWindow& control = *form->controlWindow();
    control.findChild<QSlider*>(QStringLiteral("VolumeBar"))->setValue(40);
    control.findChild<QSlider*>(QStringLiteral("BalanceBar"))->setValue(-100);
    // The speed slider counts in hundredths, so 250 shows as "2.50".
    control.findChild<QSlider*>(QStringLiteral("SpeedBar"))->setValue(250);
    EXPECT_EQ(control.findChild<QLabel*>(QStringLiteral("SpeedLabel"))->text(), QStringLiteral("2.50"));
    const ControlSettings current = control.current();
    EXPECT_EQ(current.volume, 40);
    EXPECT_EQ(current.balance, -100);
    // The current fader values are saved, then loaded back, to check the volume round trip through
    // the settings store.
    saveControlSettings(context.settings(), current);
    EXPECT_EQ(loadControlSettings(context.settings()).volume, 40);
}

} // namespace
