// Visual windows with plug-in modules: the SDK's meter example offered,
// made, drawn, stored and restored by its full name, and a module whose
// visuals throw from each of their calls.
#include "engine/visual_manager.h"
#include "config/settings_key.h"
#include "support/own_settings.h"
#include "support/qt_application.h"
#include "support/temporary_folder.h"
#include "visuals/builtin_visual.h"
#include "visuals/test_signal.h"
#include "visuals/visual_panel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A plug-in root holding the meter example and the throwing fixture in
// "Visual", loaded with the editor's own module first.
struct VisualModules {
    VisualModules()
    {
        fs::create_directories(root.path() + "/Visual");
        fs::copy_file(EXAMPLE_PLUGIN_DIR "/Visual/Example.pig", root.path() + "/Visual/Example.pig");
        fs::copy_file(PLUGIN_FIXTURE_DIR "/Thrower.pig", root.path() + "/Visual/Thrower.pig");
        manager = std::make_unique<VisualManager>(root.path(), &builtinVisualInterface());
    }
    TemporaryFolder root;
    std::unique_ptr<VisualManager> manager;
};

// A shown panel over a given module list, drawn only by the test (its
// thread stopped); it goes before the modules.
struct ShownPanel : WithApplication {
    explicit ShownPanel(const VisualManager* modules)
        : panel(VisualFeed {}, {}, 60, false)
    {
        panel.thread().stop();
        panel.setModules(modules);
        panel.resize(800, 100);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    VisualPanel panel;
};

// Pixels of one colour in a row (from the top) of the picture.
int countInRow(VisualPicture& picture, int y, uint16_t colour)
{
    std::lock_guard held(picture.lock());
    return static_cast<int>(std::count(picture.row(y), picture.row(y) + picture.width(), colour));
}

int countNonBlack(VisualPicture& picture)
{
    std::lock_guard held(picture.lock());
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.row(y)[x] != 0;
    return count;
}

constexpr uint16_t meterGreen = (224 >> 2) << 5;

TEST(PlugInVisuals, WindowsOfferTheModulesVisualsAfterTheBuiltInOnes)
{
    VisualModules modules;
    ShownPanel shown(modules.manager.get());
    struct Row {
        int window;
        bool offersMeter;
    } rows[] = { { 0, false }, { 1, true }, { 2, true }, { 3, true } };
    for (const Row& row : rows) {
        const std::vector<std::string> offered = shown.panel.offeredVisuals(row.window);
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(offered.front().find("<Ostrevan*>") != std::string::npos, true) << row.window;
        const bool meter = std::find(offered.begin(), offered.end(), "Peak Meter <Example>") != offered.end();
        EXPECT_EQ(meter, row.offersMeter) << row.window;
        EXPECT_EQ(shown.panel.setVisualByFullName(row.window, "Peak Meter <Example>"), row.offersMeter);
    }
    // Every throwing visual is offered (their table takes every window);
    // the built-in ones come first, in table order.
    const std::vector<std::string> status = shown.panel.offeredVisuals(0);
    EXPECT_EQ(std::vector<std::string>(status.end() - 5, status.end()),
        (std::vector<std::string> {
            "Create <Thrower>", "Name <Thrower>", "Render <Thrower>", "State <Thrower>", "Mouse <Thrower>" }));
    EXPECT_EQ(status.front(), "Blank <Ostrevan*>");

    // Without modules, the built-in visuals alone.
    ShownPanel alone(nullptr);
    const std::vector<std::string> builtin = alone.panel.offeredVisuals(2);
    EXPECT_TRUE(std::none_of(builtin.begin(), builtin.end(),
        [](const std::string& name) { return name.find("<Ostrevan*>") == std::string::npos; }));
    EXPECT_FALSE(alone.panel.setVisualByFullName(2, "Peak Meter <Example>"));
    EXPECT_TRUE(alone.panel.setVisualByFullName(2, "Spectrum <Ostrevan*>"));
}

TEST(PlugInVisuals, MeterExampleDrawsBothChannelsOfTheTestSignal)
{
    VisualModules modules;
    ShownPanel shown(modules.manager.get());
    ASSERT_TRUE(shown.panel.setVisualByFullName(1, "Peak Meter <Example>"));
    VisualWindow& window = shown.panel.window(1);
    EXPECT_EQ(window.visualName(), "Peak Meter <Example>");
    EXPECT_STREQ(window.visual()->moduleName, "Example");
    QTRY_VERIFY(window.picture().width() > 100);
    const int width = window.picture().width();
    const int height = window.picture().height();

    const auto frames = testSignal(); // left 0.8 (-1.9 dB), right 0.2 (-14 dB)
    window.renderNow(0, frames.data(), nullptr, Ovp::Running);
    EXPECT_FALSE(window.failed());
    EXPECT_GT(countNonBlack(window.picture()), 0);
    // The left bar (upper half) reaches into the red, the right one (lower
    // half) stays in the green, ending near 46/60 of the width.
    const int left = height / 4;
    const int right = 3 * height / 4;
    EXPECT_GT(countInRow(window.picture(), left, 0xF800), 0);
    EXPECT_EQ(countInRow(window.picture(), right, 0xF800), 0);
    const int rightGreen = countInRow(window.picture(), right, meterGreen);
    EXPECT_NEAR(rightGreen, width * 46 / 60, 2);
    EXPECT_GT(countInRow(window.picture(), left, meterGreen), rightGreen);
}

TEST(PlugInVisuals, StoredFullNameComesBackThroughTheModules)
{
    OwnSettings settings;
    VisualModules modules;
    {
        ShownPanel shown(modules.manager.get());
        ASSERT_TRUE(shown.panel.setVisualByFullName(2, "Peak Meter <Example>"));
        shown.panel.save(settings.store());
    }
    EXPECT_EQ(SettingsKey(settings.store(), "Control\\Visual").readText("Left", ""), "Peak Meter <Example>");
    {
        ShownPanel shown(modules.manager.get());
        shown.panel.restore(settings.store());
        EXPECT_EQ(shown.panel.window(2).visualName(), "Peak Meter <Example>");
    }
    // Without the module the window's default comes back.
    ShownPanel shown(nullptr);
    shown.panel.restore(settings.store());
    EXPECT_EQ(shown.panel.window(2).visualName(), "Blowing Inferno <Ostrevan*>");
}

TEST(PlugInVisuals, AVisualThatThrowsShowsExceptionAndThePanelGoesOn)
{
    VisualModules modules;
    ShownPanel shown(modules.manager.get());
    VisualWindow& window = shown.panel.window(3);
    QTRY_VERIFY(window.picture().width() > 50);
    const auto frames = testSignal();
    struct Case {
        const char* name;
        bool made; // false: the window keeps the visual it had
        bool failedAttached; // failed as soon as it is set
    } cases[] = {
        { "Create", false, false },
        { "Name", true, true },
        { "State", true, true },
        { "Render", true, false },
        { "Mouse", true, false },
    };
    for (const Case& test : cases) {
        ASSERT_TRUE(shown.panel.setVisual(3, "Bars"));
        const std::string full = std::string(test.name) + " <Thrower>";
        EXPECT_EQ(shown.panel.setVisualByFullName(3, full), test.made) << test.name;
        EXPECT_EQ(window.visualName(), test.made ? full : "Bars <Ostrevan*>") << test.name;
        EXPECT_EQ(window.failed(), test.failedAttached) << test.name;
        // State changes, the mouse and rendering: a failed visual is not
        // called again, and whatever throws is caught.
        window.setPlayState(PlayState::Playing);
        window.setPlayState(PlayState::Stopped);
        for (const QPoint at : { QPoint(10, 10), QPoint(12, 12) }) {
            QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &move);
        }
        window.renderNow(0, frames.data(), nullptr, Ovp::Running);
        window.renderNow(0, frames.data(), nullptr, Ovp::Running);
        EXPECT_EQ(window.failed(), test.made) << test.name;
    }
    // A failed window shows "Exception" over what the visual drew; the
    // other windows and another visual in this one go on.
    EXPECT_GT(countNonBlack(window.picture()), 10);
    ASSERT_TRUE(shown.panel.setVisualByFullName(3, "Peak Meter <Example>"));
    EXPECT_FALSE(window.failed());
    window.renderNow(0, frames.data(), nullptr, Ovp::Running);
    EXPECT_FALSE(window.failed());
}

} // namespace
