#include "controls/fader.h"
#include "controls/valid_form.h"
#include "controls/value_fields.h"
#include "controls/value_frames.h"
#include "support/qt_application.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

class ControlsGui : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
    ScriptedBoxes boxes;
};

// A dialog with a rate field, a gain field, a time field and two bindings.
struct RateDialog {
    TValidForm form;
    TNumEdit* rate = new TNumEdit(&form);
    TNumBox* gain = new TNumBox(&form);
    TTimeEdit* start = new TTimeEdit(&form);
    TCheck* loop = new TCheck(QStringLiteral("Loop"), &form);
    TRadio* mono = new TRadio(QStringLiteral("Mono"), &form);
    TRadio* stereo = new TRadio(QStringLiteral("Stereo"), &form);

    double rateValue = 44100;
    int32_t gainValue = 3;
    double startValue = 1.5;
    bool loopValue = false;
    int32_t channels = 1;

    RateDialog()
    {
        auto* layout = new QVBoxLayout(&form);
        for (QWidget* widget : std::initializer_list<QWidget*> { rate, gain, start, loop, mono, stereo })
            layout->addWidget(widget);
        rate->Label = QStringLiteral("Rate");
        rate->Min = 1000;
        rate->Max = 192000;
        gain->Label = QStringLiteral("Gain");
        gain->Min = -10;
        gain->Max = 10;
        gain->Decimal = 1;
        start->Label = QStringLiteral("Start");
        start->Min = 0;
        start->Max = 600;
        start->Decimal = -4;
        rate->Connect(&rateValue);
        gain->Connect(&gainValue);
        start->Connect(&startValue);
        loop->Connect(&loopValue);
        mono->Connect(&channels, 1);
        stereo->Connect(&channels, 2);
        form.open();
    }
};

TEST_F(ControlsGui, ConnectShowsTheBoundValues)
{
    RateDialog dialog;
    EXPECT_EQ(dialog.rate->text(), "44100");
    EXPECT_EQ(dialog.gain->text(), "3.0");
    EXPECT_EQ(dialog.start->text(), "1.5000");
    EXPECT_TRUE(dialog.mono->isChecked());
}

TEST_F(ControlsGui, OkValidatesAndTransfersEveryField)
{
    RateDialog dialog;
    dialog.rate->setText(QStringLiteral("48000"));
    dialog.gain->setEditText(QStringLiteral("1.5"));
    dialog.start->setText(QStringLiteral("1:02.5"));
    dialog.loop->setChecked(true);
    dialog.stereo->setChecked(true);
    dialog.form.accept();
    EXPECT_FALSE(dialog.form.isVisible());
    EXPECT_TRUE(boxes.warnings.isEmpty());
    EXPECT_EQ(dialog.rateValue, 48000);
    EXPECT_EQ(dialog.gainValue, 2) << "an int32 receives 1.5 rounded half up";
    EXPECT_DOUBLE_EQ(dialog.startValue, 62.5);
    EXPECT_TRUE(dialog.loopValue);
    EXPECT_EQ(dialog.channels, 2);
}

TEST_F(ControlsGui, AnInvalidFieldKeepsOkFromClosingAndNamesItself)
{
    struct Row {
        const char* name;
        int field; // 0 rate, 1 gain, 2 start
        const char* text;
        const char* warning;
        const char* shownAfter;
    } rows[] = {
        { "blank", 0, "", "\"Rate\" is blank.\nPlease enter a number.", "44100" },
        { "not a number", 0, "4x", "\"Rate\" is not a valid number.\nPlease enter a number.", "4x" },
        { "nan", 0, "nan", "\"Rate\" is not a valid number.\nPlease enter a number.", "nan" },
        { "above the range", 0, "192001", "\"Rate\" is not in the range of 1000 to 192000.\nValue has been adjusted.",
            "192000" },
        { "range with decimals", 1, "-11", "\"Gain\" is not in the range of -10.0 to 10.0.\nValue has been adjusted.",
            "-10.0" },
        { "time text", 2, "0:60",
            "\"Start\" entry error.\nA value greater than 59 is not allowed for minutes or seconds in the given "
            "format.",
            "0:60" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.warnings.clear();
        RateDialog dialog;
        ValueField* fields[] = { dialog.rate, dialog.gain, dialog.start };
        QWidget* widget = fields[row.field]->widget();
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(QString::fromUtf8(row.text));
        else
            static_cast<QComboBox*>(widget)->setEditText(QString::fromUtf8(row.text));
        dialog.form.accept();
        EXPECT_TRUE(dialog.form.isVisible()) << "OK must not close";
        ASSERT_EQ(boxes.warnings.size(), 1);
        EXPECT_EQ(boxes.warnings[0], QString::fromUtf8(row.warning));
        EXPECT_EQ(fields[row.field]->text(), QString::fromUtf8(row.shownAfter));
        EXPECT_EQ(dialog.rateValue, 44100) << "nothing transferred";
        EXPECT_EQ(dialog.gainValue, 3);
        // Cancel closes with the field still invalid, and changes nothing.
        dialog.form.reject();
        EXPECT_FALSE(dialog.form.isVisible());
        EXPECT_EQ(dialog.rateValue, 44100);
        EXPECT_EQ(dialog.gainValue, 3);
        EXPECT_DOUBLE_EQ(dialog.startValue, 1.5);
        EXPECT_EQ(boxes.warnings.size(), 1) << "Cancel validates nothing";
    }
}

TEST_F(ControlsGui, DisabledAndHiddenFieldsPassAndTransferNothing)
{
    RateDialog dialog;
    dialog.rate->setText(QStringLiteral("zzz"));
    dialog.rate->setEnabled(false);
    dialog.gain->setEditText(QStringLiteral("9"));
    dialog.gain->hide();
    dialog.form.accept();
    EXPECT_FALSE(dialog.form.isVisible());
    EXPECT_EQ(dialog.rateValue, 44100);
    EXPECT_EQ(dialog.gainValue, 3);
}

TEST_F(ControlsGui, ArrowButtonsStepTheField)
{
    TNumEdit field;
    field.Min = -100;
    field.Max = 100;
    field.LineChange = 5;
    field.SetValue(7);
    TBuddyUpDown arrows;
    arrows.setAssociate(&field);
    int changes = 0;
    QObject::connect(&field, &TNumEdit::valueChanged, [&] { ++changes; });
    arrows.Delta(true);
    EXPECT_EQ(field.text(), "10");
    arrows.Delta(false);
    arrows.Delta(false);
    arrows.Delta(false);
    EXPECT_EQ(field.text(), "-5") << "the down arrow keeps going below zero";
    EXPECT_EQ(changes, 4);
    field.SetValue(100);
    arrows.Delta(true);
    EXPECT_EQ(field.text(), "100") << "clamped";
}

TEST_F(ControlsGui, FieldAndSliderFollowEachOther)
{
    QWidget host;
    TNumEdit field(&host);
    TFader fader(&host);
    field.Min = 0;
    field.Max = 200;
    field.Buddy = &fader;
    fader.setAssociate(&field);
    fader.setGeometry(0, 0, 60, 16);
    EXPECT_EQ(fader.Max(), 200) << "limits come from the associate";
    field.setText(QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(fader.Position(), 50);
    int fieldChanges = 0, faderChanges = 0;
    QObject::connect(&field, &TNumEdit::valueChanged, [&] { ++fieldChanges; });
    QObject::connect(&fader, &TFader::changed, [&] { ++faderChanges; });
    field.SetValue(80);
    EXPECT_EQ(fieldChanges, 0) << "SetValue fires no change";
    EXPECT_DOUBLE_EQ(fader.Position(), 80);
    // The right arrow (the last 14 pixels) steps up by Line; release fires once more.
    host.show();
    QTest::mouseClick(&fader, Qt::LeftButton, {}, QPoint(55, 8));
    EXPECT_DOUBLE_EQ(fader.Position(), 81);
    EXPECT_EQ(field.text(), "81");
    EXPECT_EQ(faderChanges, 2);
    EXPECT_GE(fieldChanges, 1);
    // Dragging the thumb to the end of its travel.
    int thumb = fader.ToScreen(fader.Position());
    QTest::mousePress(&fader, Qt::LeftButton, {}, QPoint(thumb, 8));
    QTest::mouseMove(&fader, QPoint(59, 8));
    QTest::mouseRelease(&fader, Qt::LeftButton, {}, QPoint(59, 8));
    EXPECT_DOUBLE_EQ(fader.Position(), 200);
    EXPECT_EQ(field.text(), "200");
}

TEST_F(ControlsGui, AScaleUnderASliderSpansTheThumbTravel)
{
    TFader fader;
    fader.resize(120, 16);
    TDogAxis axis;
    EXPECT_EQ(axis.border(), 22);
    axis.setAssociate(&fader);
    EXPECT_EQ(axis.border(), (3 * 16 - 6) / 2 + 1);
    fader.resize(120, 21);
    EXPECT_EQ(axis.border(), (3 * 21 - 6) / 2 + 1) << "integer division";
    // An empty range draws no ticks and does not divide by zero.
    fader.setLimits(5, 5);
    axis.resize(120, 16);
    EXPECT_FALSE(axis.grab().isNull());
}

TEST_F(ControlsGui, SliderKeysNeedFocusAndHomeIsTheMaximum)
{
    TFader fader;
    fader.setLimits(0, 100);
    fader.resize(60, 16);
    fader.show();
    QTest::keyClick(&fader, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(fader.Position(), 0) << "no keys without FocusAllowed";
    fader.setFocusAllowed(true);
    QTest::keyClick(&fader, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(fader.Position(), 1);
    QTest::keyClick(&fader, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(fader.Position(), 10);
    QTest::keyClick(&fader, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(fader.Position(), 100);
    QTest::keyClick(&fader, Qt::Key_End);
    EXPECT_DOUBLE_EQ(fader.Position(), 0);
}

TEST_F(ControlsGui, VolumeRowShowsGainAndOffersPresetsWithinItsLimits)
{
    TVolFrame frame;
    frame.setLimits(-60, 0);
    frame.MinIsOff = true;
    frame.setValue(-60);
    frame.ValueEdit->setText(QStringLiteral("-60"));
    EXPECT_EQ(frame.Volume(), 0);
    EXPECT_EQ(frame.Percent->text(), "Off");
    frame.ValueEdit->setText(QStringLiteral("-6.02"));
    EXPECT_EQ(frame.Percent->text(), "50.00%");
    frame.setVolume(0.25);
    EXPECT_EQ(frame.ValueEdit->text(), "-12.04");
    auto presets = frame.presets();
    ASSERT_FALSE(presets.empty());
    EXPECT_DOUBLE_EQ(presets.front().first, 1.0) << "gains above 0 dB lie outside the limits";
    EXPECT_EQ(presets.back().second, QString::fromUtf8("Выкл"));
    frame.MinIsOff = false;
    EXPECT_NE(frame.presets().back().second, QString::fromUtf8("Выкл"));
}

// Numbers under a Russian desktop locale (decimal comma), built for the test
// with localedef.
TEST_F(ControlsGui, NumbersIgnoreARussianDesktopLocale)
{
    char pattern[] = "/tmp/ostrevan-locale-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    std::string command = "/usr/bin/localedef -i ru_RU -f UTF-8 '" + folder + "/ru_RU.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "localedef could not build ru_RU.UTF-8";
    }
    setenv("LOCPATH", folder.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 2.5);
    EXPECT_STREQ(printed, "2,50") << "the desktop's locale is in force";

    TNumEdit field;
    field.Label = QStringLiteral("Level");
    field.Decimal = 2;
    field.Min = 0;
    field.Max = 1;
    field.SetValue(0.5);
    field.show();
    EXPECT_EQ(field.text(), "0.50");
    field.setText(QStringLiteral("0.75"));
    EXPECT_DOUBLE_EQ(field.GetValue(), 0.75);
    field.setText(QStringLiteral("0,75"));
    EXPECT_FALSE(field.Validate(true)) << "a decimal comma is not a number here";
    field.setText(QStringLiteral("2"));
    EXPECT_FALSE(field.Validate(true));
    ASSERT_EQ(boxes.warnings.size(), 2);
    EXPECT_EQ(boxes.warnings[1], "\"Level\" is not in the range of 0.00 to 1.00.\nValue has been adjusted.");
    TTimeEdit time;
    time.Decimal = -3;
    time.Max = 1000;
    time.SetValue(65.25);
    EXPECT_EQ(time.text(), "1:05.250");
    TVolFrame volume;
    volume.ValueEdit->setText(QStringLiteral("-6.02"));
    EXPECT_EQ(volume.Percent->text(), "50.00%");

    // After the application object, the program puts numbers back to "C".
    useCNumbers();
    std::snprintf(printed, sizeof printed, "%.2f", 2.5);
    EXPECT_STREQ(printed, "2.50");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
}

TEST_F(ControlsGui, NumbersIgnoreTheDesktopLocale)
{
    // The application object may have taken the desktop's numeric locale;
    // the fields never follow it.
    TNumEdit field;
    field.Decimal = 2;
    field.Max = 10;
    field.SetValue(2.5);
    EXPECT_EQ(field.text(), "2.50");
    field.setText(QStringLiteral("3.25"));
    EXPECT_DOUBLE_EQ(field.GetValue(), 3.25);
}

} // namespace
