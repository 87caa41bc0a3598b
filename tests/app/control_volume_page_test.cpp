// The volume page over an in-memory mixer: the inputs with their levels and
// selection, a multiplexer whose boxes follow a change, the master input,
// and a level range of one value.
#include "app/control_volume_page.h"
#include "support/fake_mixer.h"
#include "support/qt_application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Capture is the master (0–63), Line and Mic range 0–31, Aux has the single value 7, and the
// multiplexer offers Line, Mic and CD.
TEST(ControlVolumePage, SelectingMicOnAMultiplexerUnticksLine)
{
    testApplication();
    FakeMixer card;
    card.list = { capture("Capture", 0, 63, true), capture("Line", 0, 31, false), capture("Mic", 0, 31, false),
        capture("Aux", 7, 7, false), multiplexer({ "Line", "Mic", "CD" }) };
    card.states["Mic"].capture = 31;
    card.states["Capture"].capture = 63;
    ControlVolumePage page(card);
    EXPECT_EQ(
        page.findChild<QComboBox*>(QStringLiteral("VolumeDeviceBox"))->currentText(), QStringLiteral("Fake card"));
    // Rows are numbered in list order without the master, so Select0 is Line, Select1 is Mic and
    // Select2 is Aux.
    auto* line = page.findChild<QCheckBox*>(QStringLiteral("Select0"));
    auto* mic = page.findChild<QCheckBox*>(QStringLiteral("Select1"));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(mic, nullptr);
    EXPECT_NE(page.findChild<QCheckBox*>(QStringLiteral("Select2")), nullptr) << "a range of one value is shown";
    EXPECT_EQ(page.findChild<QCheckBox*>(QStringLiteral("Select3")), nullptr) << "the master has no row";
    // Line starts ticked because no multiplexer item is set in the fake mixer's state.
    EXPECT_TRUE(line->isChecked());
    EXPECT_FALSE(mic->isChecked());
    mic->click();
    // Item 1 is Mic's position in the multiplexer's list. Ticking it must also untick Line,
    // because only one source can be selected.
    EXPECT_EQ(card.states["Input Source"].item, 1);
    EXPECT_TRUE(mic->isChecked());
    EXPECT_FALSE(line->isChecked());

    auto* master = page.findChild<QSlider*>(QStringLiteral("VolumeMasterBar"));
    // The master's capture level of 63 is the top of its range, which the slider shows as 100.
    EXPECT_EQ(master->value(), 100);
    master->setValue(50);
    // Half of 63 is 31.5, and the level written is 31.
    EXPECT_EQ(card.states["Capture"].capture, 31);
    EXPECT_EQ(page.findChild<QSpinBox*>(QStringLiteral("VolumeMasterNum"))->value(), 50);
    page.findChild<QCheckBox*>(QStringLiteral("VolumeMasterMute"))->click();
}

TEST(ControlVolumePage, ADeviceThatCannotBeOpenedShowsNoInputs)
{
    testApplication();
    FakeMixer card;
    // The fake mixer refuses to open, so the page must build no input rows and leave the master
    // slider disabled.
    card.refuse = true;
    ControlVolumePage page(card);
    EXPECT_EQ(page.findChild<QCheckBox*>(QStringLiteral("Select0")), nullptr);
    EXPECT_FALSE(page.findChild<QSlider*>(QStringLiteral("VolumeMasterBar"))->isEnabled());
}

} // namespace
