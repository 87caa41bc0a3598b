/*
 * GUI tests of the Qt value fields, dialog validation, step buttons, the Fader slider and its
 * scale, and the level frame. Each test first makes sure the shared application exists through
 * testApplication(). The ScriptedBoxes member records warnings, and answerFor attaches it to a
 * widget. RateDialog builds a ValidatingDialog whose fields are bound to plain variables. Opening
 * the dialog shows those values. accept validates the fields and transfers them only if all pass,
 * and reject transfers nothing.
 */
#include "controls/fader.h"
#include "controls/validating_dialog.h"
#include "controls/value_fields.h"
#include "controls/value_frames.h"
#include "support/qt_application.h"
#include "support/required_tools.h"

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
    // Collects the warning texts the fields raise, so tests compare them instead of answering
    // message boxes.
    ScriptedBoxes boxes;
};

// A dialog with a rate field, a gain field, a time field and two bindings.
struct RateDialog {
    // Declared first so it exists when the field initialisers below pass it as parent.
    ValidatingDialog form;
    NumberEdit* rate = new NumberEdit(&form);
    NumberBox* gain = new NumberBox(&form);
    TimeEdit* start = new TimeEdit(&form);
    CheckField* loop = new CheckField(QStringLiteral("Loop"), &form);
    RadioField* mono = new RadioField(QStringLiteral("Mono"), &form);
    RadioField* stereo = new RadioField(QStringLiteral("Stereo"), &form);

    // The bound variables and their starting values, which every test compares against after OK or
    // Cancel.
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
        rate->label = QStringLiteral("Rate");
        rate->minimum = 1000;
        rate->maximum = 192000;
        gain->label = QStringLiteral("Gain");
        gain->minimum = -10;
        gain->maximum = 10;
        // One decimal makes the gain show as "3.0".
        gain->decimal = 1;
        start->label = QStringLiteral("Start");
        start->minimum = 0;
        start->maximum = 600;
        // A negative decimal on a TimeEdit shows four fraction digits here, so 1.5 appears as
        // "1.5000".
        start->decimal = -4;
        rate->bind(&rateValue);
        gain->bind(&gainValue);
        start->bind(&startValue);
        loop->bind(&loopValue);
        // Both radio fields share channels. The checked one decides whether 1 or 2 is written.
        mono->bind(&channels, 1);
        stereo->bind(&channels, 2);
        // Opening fills each field from its bound variable.
        form.open();
    }
};

TEST_F(ControlsGui, ConnectShowsTheBoundValues)
{
    RateDialog dialog;
    boxes.answerFor(dialog.form);
    EXPECT_EQ(dialog.rate->text(), "44100");
    EXPECT_EQ(dialog.gain->text(), "3.0");
    EXPECT_EQ(dialog.start->text(), "1.5000");
    EXPECT_TRUE(dialog.mono->isChecked());
}

TEST_F(ControlsGui, OkValidatesAndTransfersEveryField)
{
    RateDialog dialog;
    boxes.answerFor(dialog.form);
    dialog.rate->setText(QStringLiteral("48000"));
    dialog.gain->setEditText(QStringLiteral("1.5"));
    // "1:02.5" is read as minutes and seconds: 1×60+2.5 = 62.5.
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

// Each row makes one field invalid and checks the single warning and what the field shows
// afterwards. An out-of-range value is clamped in the field ("192000"), but OK still transfers
// nothing. Blank and malformed text keep the field shown as the row specifies.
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
        boxes.answerFor(dialog.form);
        // Indexed by the row's field number: 0 rate, 1 gain, 2 start.
        ValueField* fields[] = { dialog.rate, dialog.gain, dialog.start };
        QWidget* widget = fields[row.field]->widget();
        // The gain field's widget is a combo box, so its text is set through setEditText instead.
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

// A disabled field holding "zzz" and a hidden field are neither validated nor transferred, so OK
// closes and both variables keep their values.
TEST_F(ControlsGui, DisabledAndHiddenFieldsPassAndTransferNothing)
{
    RateDialog dialog;
    boxes.answerFor(dialog.form);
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
    NumberEdit field;
    field.minimum = -100;
    field.maximum = 100;
    field.lineChange = 5;
    field.setValue(7);
    StepButtons arrows;
    arrows.setAssociate(&field);
    int changes = 0;
    QObject::connect(&field, &NumberEdit::valueChanged, [&] { ++changes; });
    // With lineChange 5, the up arrow lands on the next multiple (7 to 10), and three downs give
    // 5, 0 and -5. That makes four valueChanged signals.
    arrows.delta(true);
    EXPECT_EQ(field.text(), "10");
    arrows.delta(false);
    arrows.delta(false);
    arrows.delta(false);
    EXPECT_EQ(field.text(), "-5") << "the down arrow keeps going below zero";
    EXPECT_EQ(changes, 4);
    field.setValue(100);
    arrows.delta(true);
    EXPECT_EQ(field.text(), "100") << "clamped";
}

// The fader takes its limits from the associated field. Typed text moves the fader. setValue moves
// it without emitting valueChanged.
TEST_F(ControlsGui, FieldAndSliderFollowEachOther)
{
    QWidget host;
    NumberEdit field(&host);
    Fader fader(&host);
    field.minimum = 0;
    field.maximum = 200;
    field.buddy = &fader;
    fader.setAssociate(&field);
    fader.setGeometry(0, 0, 60, 16);
    EXPECT_EQ(fader.maximum(), 200) << "limits come from the associate";
    field.setText(QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(fader.position(), 50);
    int fieldChanges = 0, faderChanges = 0;
    QObject::connect(&field, &NumberEdit::valueChanged, [&] { ++fieldChanges; });
    QObject::connect(&fader, &Fader::changed, [&] { ++faderChanges; });
    field.setValue(80);
    EXPECT_EQ(fieldChanges, 0) << "SetValue fires no change";
    EXPECT_DOUBLE_EQ(fader.position(), 80);
    // The right arrow (the last 14 pixels) steps up by lineStep; release fires once more.
    host.show();
    // x=55 lies in the last 14 pixels of a 60-pixel fader, so the click steps from 80 to 81. The
    // press and the release each emit changed, which gives 2.
    QTest::mouseClick(&fader, Qt::LeftButton, {}, QPoint(55, 8));
    EXPECT_DOUBLE_EQ(fader.position(), 81);
    EXPECT_EQ(field.text(), "81");
    EXPECT_EQ(faderChanges, 2);
    EXPECT_GE(fieldChanges, 1);
    // Dragging the thumb to the end of its travel.
    int thumb = fader.toScreen(fader.position());
    QTest::mousePress(&fader, Qt::LeftButton, {}, QPoint(thumb, 8));
    QTest::mouseMove(&fader, QPoint(59, 8));
    QTest::mouseRelease(&fader, Qt::LeftButton, {}, QPoint(59, 8));
    EXPECT_DOUBLE_EQ(fader.position(), 200);
    EXPECT_EQ(field.text(), "200");
}

// Before an associate is set, the border is 22. After that it is (3×height-6)/2+1: height 16 gives
// 22, and height 21 gives 57/2+1 = 29 by integer division.
TEST_F(ControlsGui, AScaleUnderASliderSpansTheThumbTravel)
{
    Fader fader;
    fader.resize(120, 16);
    FaderScale axis;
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

// Keys do nothing until focus is allowed. Then Right adds 1, PageUp takes 1 to 10, Home goes to
// the maximum and End to the minimum.
TEST_F(ControlsGui, SliderKeysNeedFocusAndHomeIsTheMaximum)
{
    Fader fader;
    fader.setLimits(0, 100);
    fader.resize(60, 16);
    fader.show();
    QTest::keyClick(&fader, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(fader.position(), 0) << "no keys without FocusAllowed";
    fader.setFocusAllowed(true);
    QTest::keyClick(&fader, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(fader.position(), 1);
    QTest::keyClick(&fader, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(fader.position(), 10);
    QTest::keyClick(&fader, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(fader.position(), 100);
    QTest::keyClick(&fader, Qt::Key_End);
    EXPECT_DOUBLE_EQ(fader.position(), 0);
}

// With minIsOff, the minimum -60 reads as volume 0 and shows "Off". -6.02 dB shows as 50.00%, and
// a volume of 0.25 is shown as -12.04 dB. Presets start at 1.0 because the maximum is 0 dB, and
// the last preset's label depends on minIsOff.
TEST_F(ControlsGui, VolumeRowShowsGainAndOffersPresetsWithinItsLimits)
{
    LevelFrame frame;
    frame.setLimits(-60, 0);
    frame.minIsOff = true;
    frame.setValue(-60);
    frame.valueEdit->setText(QStringLiteral("-60"));
    EXPECT_EQ(frame.volume(), 0);
    EXPECT_EQ(frame.percent->text(), "Off");
    frame.valueEdit->setText(QStringLiteral("-6.02"));
    EXPECT_EQ(frame.percent->text(), "50.00%");
    frame.setVolume(0.25);
    EXPECT_EQ(frame.valueEdit->text(), "-12.04");
    auto presets = frame.presets();
    ASSERT_FALSE(presets.empty());
    EXPECT_DOUBLE_EQ(presets.front().first, 1.0) << "gains above 0 dB lie outside the limits";
    EXPECT_EQ(presets.back().second, QString::fromUtf8("Выкл"));
    frame.minIsOff = false;
    EXPECT_NE(frame.presets().back().second, QString::fromUtf8("Выкл"));
}

// Numbers under a Russian desktop locale (decimal comma), built for the test
// with localedef.
TEST_F(ControlsGui, NumbersIgnoreARussianDesktopLocale)
{
    // mkdtemp makes a fresh folder, and localedef compiles the locale into it. If that fails the
    // folder is removed, so SKIP_WITHOUT skips the test.
    char pattern[] = "/tmp/ostrevan-locale-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    std::string command = "/usr/bin/localedef -i ru_RU -f UTF-8 '" + folder + "/ru_RU.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::filesystem::remove_all(folder);
    SKIP_WITHOUT(requireCondition(std::filesystem::exists(folder), "ru_RU.UTF-8 built by localedef (package locales)"));
    // LOCPATH makes setlocale load the locale built in the folder.
    setenv("LOCPATH", folder.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 2.5);
    EXPECT_STREQ(printed, "2,50") << "the desktop's locale is in force";

    NumberEdit field;
    boxes.answerFor(field);
    field.label = QStringLiteral("Level");
    field.decimal = 2;
    field.minimum = 0;
    field.maximum = 1;
    field.setValue(0.5);
    field.show();
    // The field still writes a decimal point even though printf now writes a comma.
    EXPECT_EQ(field.text(), "0.50");
    field.setText(QStringLiteral("0.75"));
    EXPECT_DOUBLE_EQ(field.typedValue(), 0.75);
    field.setText(QStringLiteral("0,75"));
    EXPECT_FALSE(field.validate(true)) << "a decimal comma is not a number here";
    field.setText(QStringLiteral("2"));
    EXPECT_FALSE(field.validate(true));
    // One warning for "0,75" and one for "2", the second clamped to the range written with the
    // field's two decimals.
    ASSERT_EQ(boxes.warnings.size(), 2);
    EXPECT_EQ(boxes.warnings[1], "\"Level\" is not in the range of 0.00 to 1.00.\nValue has been adjusted.");
    TimeEdit time;
    time.decimal = -3;
    time.maximum = 1000;
    time.setValue(65.25);
    // 65.25 seconds shows as one minute, 05 seconds and three fraction digits.
    EXPECT_EQ(time.text(), "1:05.250");
    LevelFrame volume;
    volume.valueEdit->setText(QStringLiteral("-6.02"));
    EXPECT_EQ(volume.percent->text(), "50.00%");

    // After the application object, the program puts numbers back to "C".
    useCNumbers();
    std::snprintf(printed, sizeof printed, "%.2f", 2.5);
    EXPECT_STREQ(printed, "2.50");
    // LOCPATH is cleared and the folder removed, so later tests see neither.
    unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
}

TEST_F(ControlsGui, NumbersIgnoreTheDesktopLocale)
{
    // The application object may have taken the desktop's numeric locale;
    // the fields never follow it.
    NumberEdit field;
    // Runs under whatever numeric locale the application object set. Two decimals must still print
    // and parse with a point.
    field.decimal = 2;
    field.maximum = 10;
    field.setValue(2.5);
    EXPECT_EQ(field.text(), "2.50");
    field.setText(QStringLiteral("3.25"));
    EXPECT_DOUBLE_EQ(field.typedValue(), 3.25);
}

} // namespace
