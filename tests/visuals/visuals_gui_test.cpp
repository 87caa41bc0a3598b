/*
 * Exercises the visual windows, panel, settings pages and refresh loop inside a Qt application
 * with real widgets. Shown opens a VisualWindow of a given size and waits until it is exposed, so
 * the window has a picture to draw into. The helpers read that picture's 16-bit pixels under its
 * lock. The small visuals defined here throw, record mouse codes or record each render context,
 * which shows what the window and VisualRefresh hand to a visual. VisualFeed callbacks stand in
 * for the devices with fixed frames, positions, channel counts and countdowns.
 */
#include "config/settings_key.h"
#include "ostrevan/page.h"
#include "support/own_settings.h"
#include "support/qt_application.h"
#include "support/required_tools.h"
#include "visuals/builtin_visual.h"
#include "visuals/gl_surface.h"
#include "visuals/level_visuals.h"
#include "visuals/refresh_rules.h"
#include "visuals/spectrum_visuals.h"
#include "visuals/test_signal.h"
#include "visuals/visual_panel.h"
#include "visuals/visual_refresh.h"
#include "visuals/visual_window.h"
#include "visuals/wave_visuals.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Wraps createBuiltinVisual, which returns null for an unknown or null name, in a VisualPointer.
VisualPointer builtin(const char* name)
{
    return VisualPointer(createBuiltinVisual(name));
}

// Counts the pixels that are not 0. In these 16-bit pixels 0 is black, so the count shows whether
// anything was drawn.
int countNonBlack(VisualPicture& picture)
{
    std::lock_guard held(picture.lock());
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.row(y)[x] != 0;
    return count;
}

// Copies every row in order so two pictures can be compared whole.
std::vector<uint16_t> pixels(VisualPicture& picture)
{
    std::lock_guard held(picture.lock());
    std::vector<uint16_t> all;
    for (int y = 0; y < picture.height(); ++y)
        all.insert(all.end(), picture.row(y), picture.row(y) + picture.width());
    return all;
}

// A window of the size, shown so that it has its picture.
struct Shown : WithApplication {
    // Passing withOpenGl as false builds the window without OpenGL, for the fallback paths.
    explicit Shown(int width = 200, int height = 100, bool withOpenGl = true)
        : window(3, withOpenGl)
    {
        window.resize(width, height);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    VisualWindow window;
};

class Throwing final : public Ovp::Visual {
public:
    explicit Throwing(int* calls)
        : calls_(calls)
    {
    }
    const char* Name() override { return "Throwing"; }
    bool render(Ovp::RenderContext& context) override
    {
        // The call is counted before anything else, so any later call after the throw would show
        // in calls.
        ++*calls_;
        // Something drawn first, which stays beneath the message.
        for (int i = 0; i < 10; ++i)
            context.bits[i] = 0x001F;
        throw std::runtime_error("broken");
    }

private:
    int* calls_;
};

struct SpectrumOf {
    explicit SpectrumOf(const std::vector<float>& frames)
    {
        // Holds the 2048 floats of one spectrum: 1024 bins with left and right interleaved,
        // computed from stereo frames.
        std::memcpy(values, frame.compute(frames.data(), 2), sizeof values);
    }
    SpectrumFrame frame;
    float values[2048];
};

} // namespace

TEST(VisualWindow, EveryBuiltinVisualDrawsTheTestSignal)
{
    const auto frames = testSignal();
    SpectrumOf spectrum(frames);
    const Ovp::Interface& module = builtinVisualInterface();
    // 13 built-in visuals, interface version 1.0 and no configure function.
    ASSERT_EQ(module.count, 13);
    EXPECT_EQ(module.version, 1.0f);
    EXPECT_EQ(module.configure, nullptr);
    for (int i = 0; i < module.count; ++i) {
        const std::string name = module.entries[i].name;
        Shown shown(240, 120);
        shown.window.setVisual(builtin(name.c_str()), name + " <Ostrevan*>");
        ASSERT_NE(shown.window.visual(), nullptr) << name;
        EXPECT_EQ(std::string(shown.window.visual()->Name()), name);
        EXPECT_EQ(shown.window.visual()->Flags(), module.entries[i].flags) << name;
        // Five refreshes with a rising time, so visuals that move with time draw more than one
        // frame.
        for (int refresh = 0; refresh < 5; ++refresh)
            shown.window.renderNow(0.5 + refresh * 0.1, frames.data(), spectrum.values, Ovp::Running);
        EXPECT_FALSE(shown.window.failed()) << name;
        EXPECT_GT(countNonBlack(shown.window.picture()), 0) << name;
    }
    EXPECT_EQ(createBuiltinVisual("No Such Visual"), nullptr);
    EXPECT_EQ(createBuiltinVisual(nullptr), nullptr);
}

TEST(VisualWindow, AVisualThatThrowsShowsExceptionAndIsNotCalledAgain)
{
    Shown shown(120, 40);
    int calls = 0;
    shown.window.setVisual(VisualPointer(new Throwing(&calls)), "Throwing <Test>");
    const auto frames = testSignal();
    // A null spectrum is passed; the Throwing visual never reads it.
    shown.window.renderNow(0, frames.data(), nullptr, Ovp::Running);
    EXPECT_TRUE(shown.window.failed());
    EXPECT_EQ(calls, 1);
    const int written = countNonBlack(shown.window.picture());
    EXPECT_GT(written, 10); // the text over what the visual drew
    {
        std::lock_guard held(shown.window.picture().lock());
        // Pixel 0 keeps the blue the visual wrote before throwing, so the message is drawn over
        // the picture, not over a cleared one.
        EXPECT_EQ(shown.window.picture().bits()[0], 0x001F);
    }
    shown.window.renderNow(0, frames.data(), nullptr, Ovp::Running);
    // Neither renderNow nor render calls a failed visual again.
    shown.window.render(0, frames.data(), nullptr, Ovp::Running);
    EXPECT_EQ(calls, 1);
    // Another visual is called again.
    shown.window.setVisual(builtin("Blank"), "Blank <Ostrevan*>");
    // Setting a new visual clears the failed state.
    EXPECT_FALSE(shown.window.failed());
}

TEST(VisualWindow, GlVisualsWithoutOpenGlSayItOnce)
{
    Shown shown(240, 80, false);
    ASSERT_FALSE(shown.window.openGlAvailable());
    shown.window.setVisual(builtin("Spinning Logo"), "Spinning Logo <Ostrevan*>");
    Ovp::Visual* visual = shown.window.visual();
    Ovp::RenderContext context;
    VisualPicture& picture = shown.window.picture();
    // The picture stays locked for the direct render calls below.
    std::lock_guard held(picture.lock());
    context.dc = picture.image();
    context.bits = picture.bits();
    // The first render draws the message and returns true. Later renders return false until a
    // play-state change makes it draw once more.
    EXPECT_TRUE(visual->render(context));
    int lit = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            lit += picture.row(y)[x] != 0;
    EXPECT_GT(lit, 20);
    EXPECT_FALSE(visual->render(context));
    EXPECT_FALSE(visual->render(context));
    // Once more after a change of state.
    visual->stateChanged(visual->state, Ovp::PlayStateChanged);
    EXPECT_TRUE(visual->render(context));
}

TEST(VisualWindow, SpinningLogoDrawsThroughHeadlessOpenGl)
{
    auto surface = GlSurface::create();
    // This surface only shows that EGL can give a context; it is released before the window makes
    // its own.
    SKIP_WITHOUT(requireCondition(surface != nullptr, "an OpenGL context through EGL"));
    surface.reset();
    Shown shown(160, 120);
    ASSERT_TRUE(shown.window.openGlAvailable());
    const auto frames = testSignal();
    for (const char* name : { "Spinning Logo", "Bulge" }) {
        shown.window.setVisual(builtin(name), std::string(name) + " <Ostrevan*>");
        SpectrumOf spectrum(frames);
        for (int i = 0; i < 3; ++i)
            shown.window.renderNow(0, frames.data(), spectrum.values, Ovp::Running);
        EXPECT_FALSE(shown.window.failed()) << name;
        // More than 100 lit pixels out of 160 x 120 after three renders.
        EXPECT_GT(countNonBlack(shown.window.picture()), 100) << name;
    }
}

TEST(VisualWindow, PausedSpectrogramKeepsItsPicture)
{
    Shown shown(200, 100);
    shown.window.setVisual(builtin("Spectrogram"), "Spectrogram <Ostrevan*>");
    const auto frames = testSignal();
    SpectrumOf spectrum(frames);
    // Twenty running refreshes fill the picture, and twenty paused ones must then leave every
    // pixel as it was.
    for (int i = 0; i < 20; ++i)
        shown.window.renderNow(0, frames.data(), spectrum.values, Ovp::Running);
    const auto before = pixels(shown.window.picture());
    EXPECT_GT(countNonBlack(shown.window.picture()), 0);
    for (int i = 0; i < 20; ++i)
        shown.window.renderNow(0, frames.data(), spectrum.values, Ovp::Paused);
    EXPECT_EQ(pixels(shown.window.picture()), before);
    // Running again scrolls.
    const auto quiet = std::vector<float>(2 * 2048, 0.0f);
    SpectrumOf silence(quiet);
    shown.window.renderNow(0, quiet.data(), silence.values, Ovp::Running);
    EXPECT_NE(pixels(shown.window.picture()), before);
}

TEST(VisualWindow, SpectrogramColoursLevels)
{
    // A tone at -40 dB reads white, one at -75 dB green.
    struct Row {
        float decibels;
        bool white;
    } rows[] = { { -40, true }, { -75, false } };
    for (const Row& row : rows) {
        Shown shown(60, 40);
        shown.window.setVisual(builtin("Spectrogram"), "Spectrogram <Ostrevan*>");
        // Every bin of both channels sits at the same level, alongside the test signal's frames.
        std::vector<float> spectrum(2048, row.decibels);
        const auto frames = testSignal();
        shown.window.renderNow(0, frames.data(), spectrum.data(), Ovp::Running);
        std::lock_guard held(shown.window.picture().lock());
        const uint16_t p = shown.window.picture().row(20)[59];
        // Splits RGB565 into 5 bits of red, 6 of green and 5 of blue. Green is halved to put it on
        // the same 0..31 scale as the other two before comparing.
        const int red = p >> 11, green = (p >> 5) & 63, blue = p & 31;
        if (row.white) {
            EXPECT_EQ(p, 0xFFFF);
        } else {
            EXPECT_GT(green / 2, red);
            EXPECT_GT(green / 2, blue);
        }
    }
}

TEST(VisualWindow, ResizingKeepsThePictureAtTheTopLeft)
{
    Shown shown(100, 60);
    {
        std::lock_guard held(shown.window.picture().lock());
        // Red goes in the top-left corner and green in the bottom-right corner of the 100 x 60
        // picture.
        shown.window.picture().row(0)[0] = 0xF800;
        shown.window.picture().row(59)[99] = 0x07E0;
    }
    shown.window.resize(140, 90);
    // The resize reaches the picture through events, so the width is polled until it changes.
    QTRY_COMPARE(shown.window.picture().width(), 140);
    std::lock_guard held(shown.window.picture().lock());
    EXPECT_EQ(shown.window.picture().height(), 90);
    EXPECT_EQ(shown.window.picture().row(0)[0], 0xF800);
    EXPECT_EQ(shown.window.picture().row(59)[99], 0x07E0);
    // The new area past the old corner starts black.
    EXPECT_EQ(shown.window.picture().row(89)[139], 0);
}

TEST(VisualWindow, StateChangesReachTheVisual)
{
    Shown shown(100, 60);
    shown.window.setVisual(builtin("VU Meter"), "VU Meter <Ostrevan*>");
    Ovp::Visual* visual = shown.window.visual();
    EXPECT_EQ(visual->state.width, 100);
    EXPECT_EQ(visual->state.channelView, 3);
    // setFormat and setPlayState pass straight through to the visual's state, and Playing reads as
    // 2.
    shown.window.setFormat(22050, 1);
    shown.window.setPlayState(PlayState::Playing);
    EXPECT_EQ(visual->state.rate, 22050);
    EXPECT_EQ(visual->state.channels, 1);
    EXPECT_EQ(visual->state.playState, 2);
}

TEST(VisualWindow, StartingPlaybackDarkensTheClipLamps)
{
    Shown shown(200, 40);
    shown.window.setVisual(builtin("VU Meter"), "VU Meter <Ostrevan*>");
    auto* meter = static_cast<LevelVisual*>(shown.window.visual());
    // Every sample at 1.5 is above full scale, which lights the clip lamps.
    std::vector<float> loud(2 * 2048, 1.5f);
    shown.window.renderNow(0, loud.data(), nullptr, Ovp::Running);
    auto lampOf = [&] {
        std::lock_guard held(shown.window.picture().lock());
        // The pixel at column 195 of row 10 is read as the lamp.
        return shown.window.picture().row(10)[195];
    };
    const uint16_t lit = lampOf();
    const std::vector<float> quiet(2 * 2048, 0.0f);
    shown.window.renderNow(0, quiet.data(), nullptr, Ovp::Running);
    // Silence alone does not darken a lit lamp; only the change to Playing does.
    EXPECT_EQ(lampOf(), lit);
    shown.window.setPlayState(PlayState::Playing);
    shown.window.renderNow(0, quiet.data(), nullptr, Ovp::Running);
    EXPECT_NE(lampOf(), lit);
    (void)meter;
}

TEST(VisualPanel, FollowsTheFeedAndStopsCleanly)
{
    testApplication();
    const auto signal = testSignal();
    // The counter is atomic because the test reads it while the panel's refreshes add to it.
    std::atomic<int> copies { 0 };
    VisualFeed feed;
    feed.devices = [] { return DeviceStates { false, false, true, false, false }; };
    // Each copy fills the buffer with the test signal and counts itself. Only the output side may
    // be asked for, because only playback runs.
    feed.copyFrames = [&](VisualSource source, float* buffer) {
        EXPECT_EQ(source, VisualSource::Output);
        std::memcpy(buffer, signal.data(), signal.size() * sizeof(float));
        ++copies;
        return true;
    };
    feed.position = [](VisualSource) { return 1.25; };
    feed.channels = [](VisualSource) { return 2; };
    auto panel = std::make_unique<VisualPanel>(
        feed,
        [] {
            return TransportStatus { 44100, 2, PlayState::Playing, RecordingState::Idle };
        },
        100, false);
    panel->resize(800, 100);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QTRY_VERIFY(copies.load() > 5);
    QTRY_VERIFY(countNonBlack(panel->window(1).picture()) > 0);
    EXPECT_EQ(panel->window(0).state().playState, 2);
    EXPECT_FALSE(panel->setVisual(0, "Bars")); // the status window does not take it
    EXPECT_TRUE(panel->setVisual(2, "Spectrum"));
    // The panel is destroyed while the signal, counter and feed its callbacks use are still alive.
    panel.reset();
}

TEST(VisualPages, FixedRangeNarrowerThan100HzIsRefused)
{
    testApplication();
    struct Row {
        int from, to;
        bool applied;
    } rows[] = { { 1000, 1050, false }, { 5000, 1000, false }, { 1000, 1100, true }, { 0, 50000, true } };
    for (const Row& row : rows) {
        SpectrumVisual visual;
        std::unique_ptr<Obase::Page, void (*)(Obase::Page*)> page(
            visual.CreatePage(), [](Obase::Page* p) { p->Release(); });
        auto* form = static_cast<QWidget*>(page->window(nullptr));
        ScriptedBoxes boxes;
        // Message boxes raised by the form get scripted answers, and their warnings are collected
        // instead of blocking the test.
        boxes.answerFor(*form);
        form->findChild<QRadioButton*>(QStringLiteral("FixedRadio"))->setChecked(true);
        form->findChild<QSpinBox*>(QStringLiteral("Minimum"))->setValue(row.from);
        form->findChild<QSpinBox*>(QStringLiteral("Maximum"))->setValue(row.to);
        // apply refuses ranges narrower than 100 Hz or reversed, warns once with the rangeError
        // text and leaves the visual's range automatic. Accepted ranges become fixed.
        EXPECT_EQ(page->apply(), row.applied) << row.from << ".." << row.to;
        if (row.applied) {
            EXPECT_TRUE(boxes.warnings.isEmpty());
            EXPECT_TRUE(visual.range().fixed);
            EXPECT_EQ(visual.range().fromHz, row.from);
        } else {
            EXPECT_EQ(boxes.warnings,
                QStringList { QStringLiteral(
                    "Range must be greater than 100Hz and 'From' cannot be greater than or equal to 'To'.") });
            EXPECT_FALSE(visual.range().fixed);
        }
        EXPECT_EQ(std::string(page->helpKey()), "visual_spectrum");
    }
}

TEST(VisualPages, PagesHandTheirValuesToTheVisual)
{
    testApplication();
    auto release = [](Obase::Page* p) { p->Release(); };
    {
        LevelVisual visual;
        std::unique_ptr<Obase::Page, decltype(release)> page(visual.CreatePage(), release);
        auto* form = static_cast<QWidget*>(page->window(nullptr));
        EXPECT_DOUBLE_EQ(form->findChild<QDoubleSpinBox*>(QStringLiteral("DecayTime"))->value(), 0.83);
        // Setting the spin boxes changes the visual's settings at once, without apply.
        form->findChild<QDoubleSpinBox*>(QStringLiteral("DecayTime"))->setValue(2.5);
        form->findChild<QDoubleSpinBox*>(QStringLiteral("PeakTime"))->setValue(0);
        EXPECT_FLOAT_EQ(visual.settings().decayTime, 2.5f);
        EXPECT_FLOAT_EQ(visual.settings().peakTime, 0.0f);
    }
    {
        WaveVisual visual;
        std::unique_ptr<Obase::Page, decltype(release)> page(visual.CreatePage(), release);
        auto* form = static_cast<QWidget*>(page->window(nullptr));
        // One click turns Swap on, while the style stays at its default ColouredDots.
        form->findChild<QCheckBox*>(QStringLiteral("Swap"))->click();
        EXPECT_TRUE(visual.settings().swap);
        EXPECT_EQ(visual.settings().style, WaveStyle::ColouredDots);
    }
    {
        Bar3DVisual visual;
        std::unique_ptr<Obase::Page, decltype(release)> page(visual.CreatePage(), release);
        auto* form = static_cast<QWidget*>(page->window(nullptr));
        const auto buttons = form->findChildren<QRadioButton*>();
        // Seven scheme buttons, one for each of the schemes 0 to 6 that readColourScheme accepts.
        // A button's index is its scheme number.
        ASSERT_EQ(buttons.size(), 7);
        EXPECT_EQ(buttons[6]->text(), QStringLiteral("Дискретная радуга"));
        buttons[3]->click();
        EXPECT_EQ(visual.scheme(), 3);
    }
    // Every visual flagged with settings has a page.
    const Ovp::Interface& module = builtinVisualInterface();
    for (int i = 0; i < module.count; ++i) {
        VisualPointer visual(module.create(module.entries[i].name));
        Obase::Page* page = visual->CreatePage();
        // A page exists exactly when the entry's flags carry HasSettings.
        EXPECT_EQ(page != nullptr, (module.entries[i].flags & Ovp::HasSettings) != 0) << module.entries[i].name;
        if (page)
            page->Release();
    }
}

TEST(VisualPanel, ChoicesAndSettingsComeBack)
{
    testApplication();
    OwnSettings settings;
    VisualFeed feed;
    {
        VisualPanel panel(feed, {}, 60, false);
        ASSERT_TRUE(panel.setVisual(2, "Waveform"));
        static_cast<WaveVisual*>(panel.window(2).visual())->setSettings({ WaveStyle::Line, true, true, false });
        ASSERT_TRUE(panel.setVisual(3, "Spectrum"));
        static_cast<SpectrumVisual*>(panel.window(3).visual())->setRange({ true, true, 100, 9000 });
        // Saving writes the window choices and each visual's settings into the store.
        panel.save(settings.store());
    }
    {
        SettingsKey key(settings.store(), "Control\\Visual");
        // Window 2's choice is stored under Left as the full name.
        EXPECT_EQ(key.readText("Left", ""), "Waveform <Ostrevan*>");
        // A name that cannot be made gives the default.
        key.writeText("Level", "Gone <Elsewhere>");
    }
    VisualPanel panel(feed, {}, 60, false);
    // The name stored under Level cannot be made, and window 1 comes back as VU Meter. The other
    // choices return with their settings, and window 0 keeps Time and Status.
    panel.restore(settings.store());
    ASSERT_EQ(panel.window(2).visualName(), "Waveform <Ostrevan*>");
    const WaveSettings wave = static_cast<WaveVisual*>(panel.window(2).visual())->settings();
    EXPECT_EQ(wave.style, WaveStyle::Line);
    EXPECT_TRUE(wave.swap);
    EXPECT_FALSE(wave.grid);
    ASSERT_EQ(panel.window(3).visualName(), "Spectrum <Ostrevan*>");
    const FrequencyRange range = static_cast<SpectrumVisual*>(panel.window(3).visual())->range();
    EXPECT_TRUE(range.fixed);
    EXPECT_EQ(range.toHz, 9000);
    EXPECT_EQ(panel.window(1).visualName(), "VU Meter <Ostrevan*>");
    EXPECT_EQ(panel.window(0).visualName(), "Time and Status <Ostrevan*>");
}

namespace {

class MouseLog final : public Ovp::Visual {
public:
    explicit MouseLog(std::vector<int>* codes)
        : codes_(codes)
    {
    }
    const char* Name() override { return "Mouse Log"; }
    // WantsLeave asks for leave events, and each mouse code that arrives is recorded.
    int Flags() override { return Ovp::WantsLeave; }
    int mouse(const Ovp::MouseEvent& event) override
    {
        codes_->push_back(event.code);
        return 0;
    }

private:
    std::vector<int>* codes_;
};

} // namespace

TEST(VisualWindow, LeavingSendsOneLeaveEvent)
{
    Shown shown(100, 50);
    std::vector<int> codes;
    shown.window.setVisual(VisualPointer(new MouseLog(&codes)), "Mouse Log <Test>");
    // Moving into the window sends MouseEntered first.
    QTest::mouseMove(&shown.window, QPoint(10, 10));
    QTest::mouseMove(&shown.window, QPoint(20, 10));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&shown.window, &leave);
    // A second Leave without a new entry must not produce a second MouseLeft.
    QApplication::sendEvent(&shown.window, &leave);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), Ovp::MouseEntered);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), int(Ovp::MouseLeft)), 1);
    EXPECT_EQ(codes.back(), Ovp::MouseLeft);
}

namespace {

// Writes down what each refresh hands it.
class ContextLog final : public Ovp::Visual {
public:
    struct Seen {
        int transport;
        double time;
        bool frames;
        float right; // the first frame's right sample
    };
    explicit ContextLog(std::vector<Seen>* seen)
        : seen_(seen)
    {
    }
    const char* Name() override { return "Context Log"; }
    bool render(Ovp::RenderContext& context) override
    {
        // Records the transport, the time, whether frames came and the first frame's right sample.
        seen_->push_back(
            { context.transport, context.time, context.frames != nullptr, context.frames ? context.frames[1] : 0 });
        return false;
    }

private:
    std::vector<Seen>* seen_;
};

} // namespace

TEST(VisualRefresh, StillPictureIsNewOnceThenPausedAndFeedsTheChosenDevice)
{
    Shown shown(60, 30);
    QTRY_VERIFY(shown.window.isVisible());
    shown.window.repaint(); // painted once: refreshes reach it
    std::vector<ContextLog::Seen> seen;
    shown.window.setVisual(VisualPointer(new ContextLog(&seen)), "Context Log <Test>");
    std::vector<VisualSource> asked;
    DeviceStates devices { true, false, false, false, false }; // recording
    VisualFeed feed;
    feed.devices = [&] { return devices; };
    feed.copyFrames = [&](VisualSource source, float* buffer) {
        asked.push_back(source);
        std::fill_n(buffer, 4096, 0.5f);
        return true;
    };
    feed.position = [](VisualSource source) { return source == VisualSource::Capture ? 7.0 : 3.0; };
    feed.channels = [](VisualSource) { return 2; };
    VisualRefresh refresh(feed);
    refresh.addWindow(&shown.window);

    // Recording: frames come from the capture side, with transport 2 and time 7.
    refresh.refresh();
    std::vector<float> mono(4096, 0.0f);
    for (int i = 0; i < 2048; ++i)
        mono[2 * i] = 0.25f;
    // A still picture of one-channel frames at time 1.5 replaces the device frames. The first
    // refresh marks it 3 and shows the left 0.25 on the right too, and the next refresh reports it
    // as paused with 1.
    refresh.showStill(mono.data(), 1, 1.5);
    refresh.refresh();
    refresh.refresh();
    refresh.clearStill();
    devices = { false, false, true, true, false }; // playback paused
    // Playback paused: the output side is used, with transport 1 and time 3.
    refresh.refresh();
    refresh.removeWindow(&shown.window);
    // After removeWindow no render reaches the visual, so four renders are seen in all.
    refresh.refresh();

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].transport, 2);
    EXPECT_EQ(seen[0].time, 7.0);
    EXPECT_EQ(seen[1].transport, 3);
    EXPECT_EQ(seen[1].time, 1.5);
    EXPECT_EQ(seen[1].right, 0.25f); // mono duplicated to the right
    EXPECT_EQ(seen[2].transport, 1);
    EXPECT_EQ(seen[3].transport, 1);
    EXPECT_EQ(seen[3].time, 3.0);
    // copyFrames is asked three times, first for capture and then twice for output.
    EXPECT_EQ(asked, (std::vector<VisualSource> { VisualSource::Capture, VisualSource::Output, VisualSource::Output }));
}

// While a timed recording waits, the visuals get the seconds to its start
// and no frames; once it starts, the device's frames and position again.
TEST(VisualRefresh, APendingTimedRecordingShowsItsCountdown)
{
    Shown shown(60, 30);
    QTRY_VERIFY(shown.window.isVisible());
    shown.window.repaint();
    std::vector<ContextLog::Seen> seen;
    shown.window.setVisual(VisualPointer(new ContextLog(&seen)), "Context Log <Test>");
    std::optional<double> waiting = 42.0;
    VisualFeed feed;
    feed.devices = [] { return DeviceStates { true, false, false, false, true }; }; // capture paused
    feed.copyFrames = [](VisualSource, float* buffer) {
        std::fill_n(buffer, 4096, 0.5f);
        return true;
    };
    feed.position = [](VisualSource) { return 7.0; };
    feed.channels = [](VisualSource) { return 2; };
    feed.countdown = [&] { return waiting; };
    VisualRefresh refresh(feed);
    refresh.addWindow(&shown.window);
    // While the countdown holds 42 s, the visual gets that as its time and no frames, even though
    // the device is a paused capture.
    refresh.refresh();
    waiting.reset();
    // With the countdown gone, the capture's frames and its position of 7 come back.
    refresh.refresh();
    refresh.removeWindow(&shown.window);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].time, 42.0);
    EXPECT_FALSE(seen[0].frames);
    EXPECT_EQ(seen[1].time, 7.0);
    EXPECT_TRUE(seen[1].frames);
}
