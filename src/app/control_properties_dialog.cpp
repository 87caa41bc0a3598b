/*
 * Copies a ControlSettings value onto the dialog's widgets when it is built, and reads the widgets
 * back into a copy of that value on request. The constructor connects signals. It embeds a
 * ControlVolumePage only when the transport has a mixer, and then calls load, which fills every
 * page from the stored settings and the current device lists. settings() starts from the stored
 * copy, so any field without a widget passes through unchanged. done refuses an accept while too
 * many quick visuals are checked. troubleshoot closes the devices before it builds its HTML report
 * from the combo boxes' current choices.
 */
#include "app/control_properties_dialog.h"

#include "app/control_volume_page.h"
#include "app/device_transport.h"
#include "devices/device_list.h"
#include "devices/device_report.h"

#include "ui_control_properties.h"

#include <QMessageBox>
#include <QTime>

namespace {

// One play button's widgets: seven radio buttons indexed by range mode, the loop flag and the loop
// count. Green and yellow share showButton and readButton through this grouping.
struct ButtonWidgets {
    QRadioButton* modes[7];
    QCheckBox* loop;
    QSpinBox* count;
};

ButtonWidgets greenWidgets(Ui::ControlPropertiesDialog& ui)
{
    return { { ui.GreenMode0, ui.GreenMode1, ui.GreenMode2, ui.GreenMode3, ui.GreenMode4, ui.GreenMode5,
                 ui.GreenMode6 },
        ui.GreenLoop, ui.GreenLoopCount };
}

ButtonWidgets yellowWidgets(Ui::ControlPropertiesDialog& ui)
{
    return { { ui.YellowMode0, ui.YellowMode1, ui.YellowMode2, ui.YellowMode3, ui.YellowMode4, ui.YellowMode5,
                 ui.YellowMode6 },
        ui.YellowLoop, ui.YellowLoopCount };
}

void showButton(const ButtonWidgets& widgets, const ControlSettings::Button& button)
{
    // rangeMode is used directly as the index into modes, so it is expected to be in 0..6.
    widgets.modes[button.rangeMode]->setChecked(true);
    widgets.loop->setChecked(button.loop);
    widgets.count->setValue(button.loopCount);
    // Qt shows this text in place of the number whenever the spin box sits at its minimum.
    widgets.count->setSpecialValueText(QStringLiteral("∞")); // 0 loops for ever
}

ControlSettings::Button readButton(const ButtonWidgets& widgets)
{
    ControlSettings::Button button;
    // If no radio button is checked, rangeMode keeps whatever a default-constructed Button holds.
    // With exclusive buttons, at most one matches.
    for (int mode = 0; mode < 7; ++mode)
        if (widgets.modes[mode]->isChecked())
            button.rangeMode = mode;
    button.loop = widgets.loop->isChecked();
    button.loopCount = widgets.count->value();
    return button;
}

// The names keep the list's own order, so a combo row index equals the device's index in
// list.devices().
QStringList namesOf(const DeviceList& list)
{
    QStringList names;
    for (const auto& device : list.devices())
        names << QString::fromStdString(device->name);
    return names;
}

void fillDevices(QComboBox* box, const QStringList& names, const DeviceList& list, const std::string& stored)
{
    box->addItems(names);
    // The combo rows and list.devices() share one order, so the index found for the stored name
    // selects the matching row.
    box->setCurrentIndex(storedDeviceIndex(list.devices(), stored));
}

} // namespace

ControlPropertiesDialog::ControlPropertiesDialog(
    const ControlSettings& settings, DeviceTransport& devices, QStringList visualNames, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::ControlPropertiesDialog>())
    , settings_(settings)
    , devices_(devices)
    , visualNames_(std::move(visualNames))
{
    ui_->setupUi(this);
    connect(ui_->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->Troubleshoot, &QPushButton::clicked, this, &ControlPropertiesDialog::troubleshoot);
    // The volume page exists only when the transport offers a mixer. Otherwise volume_ stays null,
    // and load and settings skip every volume step.
    if (MixerAccess* mixer = devices_.mixer()) {
        volume_ = new ControlVolumePage(*mixer, ui_->VolumePage);
        ui_->volumeLayout->addWidget(volume_);
    }
    // Each option enables its own fields.
    const std::pair<QCheckBox*, std::vector<QWidget*>> enabling[] = {
        { ui_->RecordTimer, { ui_->RecordTimeEdit, ui_->RecordDayBox } },
        { ui_->RecordLevel, { ui_->RecordThresholdEdit, ui_->RecordDurationEdit, ui_->RecordPrebufferEdit } },
        { ui_->RecordTimeStamp, { ui_->RecordTimeStampFormat } },
    };
    // Each lambda holds its own copy of the field vector, so the connections stay valid after the
    // local array goes away.
    for (const auto& [box, fields] : enabling)
        connect(box, &QCheckBox::toggled, this, [fields](bool on) {
            for (QWidget* field : fields)
                field->setEnabled(on);
        });
    // load runs after the connections, so the toggled signals it emits set the dependent fields'
    // enabled state.
    load();
}

ControlPropertiesDialog::~ControlPropertiesDialog() = default;

void ControlPropertiesDialog::load()
{
    const ControlSettings& s = settings_;
    showButton(greenWidgets(*ui_), s.green);
    showButton(yellowWidgets(*ui_), s.yellow);
    ui_->FastSpeed->setValue(s.fastSpeed);
    ui_->RewindSpeed->setValue(s.rewindSpeed);

    ui_->RecordMonitor->setChecked(s.recordMonitor);
    ui_->RecordSafety->setChecked(s.recordSafety);
    ui_->RecordSetFinish->setChecked(s.recordSetFinish);
    ui_->RecordShowSettings->setChecked(s.recordShowSettings);
    ui_->RecordTimer->setChecked(s.recordTimer);
    // recordTime is seconds after midnight. For example, 3723 shows as 01:02:03. settings()
    // converts back with secsTo.
    ui_->RecordTimeEdit->setTime(QTime(0, 0).addSecs(s.recordTime));
    ui_->RecordDayBox->setCurrentIndex(s.recordDay);
    ui_->RecordLevel->setChecked(s.recordLevel);
    ui_->RecordThresholdEdit->setValue(s.recordThreshold);
    ui_->RecordDurationEdit->setValue(s.recordDuration);
    ui_->RecordPrebufferEdit->setValue(s.recordPrebuffer);
    ui_->RecordTimeStamp->setChecked(s.recordTimeStamp);
    ui_->RecordTimeStampFormat->setText(QString::fromStdString(s.recordTimeStampFormat));
    QRadioButton* modes[] = { ui_->RecordOverwrite, ui_->RecordOverwriteLoop, ui_->RecordReplace };
    // recordMode 0, 1 and 2 pick overwrite, overwrite-loop and replace, the same mapping
    // settings() reads back. The value is expected in 0..2.
    modes[s.recordMode]->setChecked(true);
    // setChecked emits toggled only on a change, so a box already in its stored state would not
    // update its fields. Emitting by hand applies the enabling for all three boxes.
    for (QCheckBox* box : { ui_->RecordTimer, ui_->RecordLevel, ui_->RecordTimeStamp })
        emit box->toggled(box->isChecked());

    if (volume_) {
        // The page's combo is filled from the same MixerList, so position n is the same row. If
        // several names match, the last one wins. With no match, the page keeps its own current
        // device.
        const std::vector<std::string> mixers = MixerList(*devices_.mixer()).names;
        for (size_t n = 0; n < mixers.size(); ++n)
            if (mixers[n] == s.volumeDevice)
                volume_->selectDevice(static_cast<int>(n));
    }

    for (const QString& name : visualNames_) {
        auto* item = new QListWidgetItem(name, ui_->QuickList);
        // An unset quickVisuals means every visual is offered. Otherwise only the names in the
        // stored list start checked.
        const bool offered = !s.quickVisuals
            || std::find(s.quickVisuals->begin(), s.quickVisuals->end(), name.toStdString())
                != s.quickVisuals->end();
        item->setCheckState(offered ? Qt::Checked : Qt::Unchecked);
    }
    ui_->VisualFrameRateEdit->setValue(s.visualFrameRate);
    ui_->VisualFFTWindowBox->setCurrentIndex(s.visualFftWindow);

    // Device lists are built fresh from the backend each time the dialog loads.
    DeviceListPlayback outputs(devices_.backend());
    DeviceListRecord inputs(devices_.backend());
    playbackNames_ = namesOf(outputs);
    recordNames_ = namesOf(inputs);
    fillDevices(ui_->PlaybackBox, playbackNames_, outputs, s.playbackDevice);
    fillDevices(ui_->RecordBox, recordNames_, inputs, s.recordDevice);
    // The quality combo's row index equals the SampleResolution value, and settings() casts it
    // back the same way.
    ui_->PlaybackQuality->setCurrentIndex(static_cast<int>(s.playResolution));
    ui_->RecordQuality->setCurrentIndex(static_cast<int>(s.recordResolution));
    ui_->DeviceLatency->setValue(s.latency);
    ui_->DeviceDelayStart->setChecked(s.delayStart);
    ui_->DeviceJoystick->setChecked(s.joystick);
}

ControlSettings ControlPropertiesDialog::settings() const
{
    // Starting from the stored copy keeps every field that the pages do not show.
    ControlSettings s = settings_;
    s.green = readButton(greenWidgets(*ui_));
    s.yellow = readButton(yellowWidgets(*ui_));
    s.fastSpeed = ui_->FastSpeed->value();
    s.rewindSpeed = ui_->RewindSpeed->value();

    s.recordMonitor = ui_->RecordMonitor->isChecked();
    s.recordSafety = ui_->RecordSafety->isChecked();
    s.recordSetFinish = ui_->RecordSetFinish->isChecked();
    s.recordShowSettings = ui_->RecordShowSettings->isChecked();
    s.recordTimer = ui_->RecordTimer->isChecked();
    // This is the inverse of load: 01:02:03 gives 3723 seconds.
    s.recordTime = QTime(0, 0).secsTo(ui_->RecordTimeEdit->time());
    s.recordDay = ui_->RecordDayBox->currentIndex();
    s.recordLevel = ui_->RecordLevel->isChecked();
    s.recordThreshold = ui_->RecordThresholdEdit->value();
    s.recordDuration = ui_->RecordDurationEdit->value();
    s.recordPrebuffer = ui_->RecordPrebufferEdit->value();
    s.recordTimeStamp = ui_->RecordTimeStamp->isChecked();
    // An empty format field leaves the stored format in place instead of storing an empty one.
    if (!ui_->RecordTimeStampFormat->text().isEmpty())
        s.recordTimeStampFormat = ui_->RecordTimeStampFormat->text().toStdString();
    // When neither the loop nor the replace button is checked, the mode is 0 (overwrite).
    s.recordMode = ui_->RecordOverwriteLoop->isChecked() ? 1 : ui_->RecordReplace->isChecked() ? 2 : 0;

    if (volume_) {
        const std::vector<std::string> mixers = MixerList(*devices_.mixer()).names;
        const int device = volume_->device();
        // A device box with no selection (-1), or an index past the mixer list, keeps the stored
        // volumeDevice.
        if (device >= 0 && device < static_cast<int>(mixers.size()))
            s.volumeDevice = mixers[device];
    }

    // With no visuals listed, the stored quickVisuals is kept, even if unset. Otherwise an
    // explicit list is stored, even when every item is checked.
    if (ui_->QuickList->count() > 0) {
        std::vector<std::string> offered;
        for (int n = 0; n < ui_->QuickList->count(); ++n)
            if (ui_->QuickList->item(n)->checkState() == Qt::Checked)
                offered.push_back(ui_->QuickList->item(n)->text().toStdString());
        s.quickVisuals = offered;
    }
    s.visualFrameRate = ui_->VisualFrameRateEdit->value();
    s.visualFftWindow = ui_->VisualFFTWindowBox->currentIndex();

    // Index -1 means the combo holds no devices, so the stored name is kept.
    if (ui_->PlaybackBox->currentIndex() >= 0)
        s.playbackDevice = ui_->PlaybackBox->currentText().toStdString();
    if (ui_->RecordBox->currentIndex() >= 0)
        s.recordDevice = ui_->RecordBox->currentText().toStdString();
    s.playResolution = static_cast<SampleResolution>(ui_->PlaybackQuality->currentIndex());
    s.recordResolution = static_cast<SampleResolution>(ui_->RecordQuality->currentIndex());
    s.latency = ui_->DeviceLatency->value();
    s.delayStart = ui_->DeviceDelayStart->isChecked();
    s.joystick = ui_->DeviceJoystick->isChecked();
    return s;
}

// Only an accept is checked. On too many quick visuals, the dialog shows the visuals page, warns,
// and returns without calling QDialog::done, so it stays open.
void ControlPropertiesDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        const ControlSettings s = settings();
        if (s.quickVisuals && s.quickVisuals->size() > ControlSettings::mostQuickVisuals) {
            ui_->Pages->setCurrentWidget(ui_->VisualsPage);
            QMessageBox::warning(this, windowTitle(), QString::fromLatin1(tooManyQuickMessage));
            return;
        }
    }
    QDialog::done(result);
}

void ControlPropertiesDialog::troubleshoot()
{
    // The devices are closed before the report is built. The choices used are the combo boxes'
    // current texts, even if the dialog is never accepted.
    devices_.closeDevices();
    const ReportChoice chosen { ui_->PlaybackBox->currentText().toStdString(),
        ui_->RecordBox->currentText().toStdString() };
    ui_->Report->setHtml(QString::fromStdString(reportHtml(deviceReport(devices_.backend(), devices_.mixer(), chosen))));
}
