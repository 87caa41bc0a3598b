#include "app/control_properties_dialog.h"

#include "app/control_volume_page.h"
#include "app/device_transport.h"
#include "devices/device_list.h"
#include "devices/device_report.h"

#include "ui_control_properties.h"

#include <QMessageBox>
#include <QTime>

namespace {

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
    widgets.modes[button.rangeMode]->setChecked(true);
    widgets.loop->setChecked(button.loop);
    widgets.count->setValue(button.loopCount);
    widgets.count->setSpecialValueText(QStringLiteral("∞")); // 0 loops for ever
}

ControlSettings::Button readButton(const ButtonWidgets& widgets)
{
    ControlSettings::Button button;
    for (int mode = 0; mode < 7; ++mode)
        if (widgets.modes[mode]->isChecked())
            button.rangeMode = mode;
    button.loop = widgets.loop->isChecked();
    button.loopCount = widgets.count->value();
    return button;
}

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
    box->setCurrentIndex(storedDeviceIndex(list.devices(), stored));
}

} // namespace

ControlPropertiesDialog::ControlPropertiesDialog(
    const ControlSettings& settings, DeviceTransport& devices, QStringList visualNames, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ControlPropertiesDialog>())
    , settings_(settings)
    , devices_(devices)
    , visualNames_(std::move(visualNames))
{
    ui->setupUi(this);
    connect(ui->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->Troubleshoot, &QPushButton::clicked, this, &ControlPropertiesDialog::troubleshoot);
    if (MixerAccess* mixer = devices_.mixer()) {
        volume_ = new ControlVolumePage(*mixer, ui->VolumePage);
        ui->volumeLayout->addWidget(volume_);
    }
    // Each option enables its own fields.
    const std::pair<QCheckBox*, std::vector<QWidget*>> enabling[] = {
        { ui->RecordTimer, { ui->RecordTimeEdit, ui->RecordDayBox } },
        { ui->RecordLevel, { ui->RecordThresholdEdit, ui->RecordDurationEdit, ui->RecordPrebufferEdit } },
        { ui->RecordTimeStamp, { ui->RecordTimeStampFormat } },
    };
    for (const auto& [box, fields] : enabling)
        connect(box, &QCheckBox::toggled, this, [fields](bool on) {
            for (QWidget* field : fields)
                field->setEnabled(on);
        });
    load();
}

ControlPropertiesDialog::~ControlPropertiesDialog() = default;

void ControlPropertiesDialog::load()
{
    const ControlSettings& s = settings_;
    showButton(greenWidgets(*ui), s.green);
    showButton(yellowWidgets(*ui), s.yellow);
    ui->FastSpeed->setValue(s.fastSpeed);
    ui->RewindSpeed->setValue(s.rewindSpeed);

    ui->RecordMonitor->setChecked(s.recordMonitor);
    ui->RecordSafety->setChecked(s.recordSafety);
    ui->RecordSetFinish->setChecked(s.recordSetFinish);
    ui->RecordShowSettings->setChecked(s.recordShowSettings);
    ui->RecordTimer->setChecked(s.recordTimer);
    ui->RecordTimeEdit->setTime(QTime(0, 0).addSecs(s.recordTime));
    ui->RecordDayBox->setCurrentIndex(s.recordDay);
    ui->RecordLevel->setChecked(s.recordLevel);
    ui->RecordThresholdEdit->setValue(s.recordThreshold);
    ui->RecordDurationEdit->setValue(s.recordDuration);
    ui->RecordPrebufferEdit->setValue(s.recordPrebuffer);
    ui->RecordTimeStamp->setChecked(s.recordTimeStamp);
    ui->RecordTimeStampFormat->setText(QString::fromStdString(s.recordTimeStampFormat));
    QRadioButton* modes[] = { ui->RecordOverwrite, ui->RecordOverwriteLoop, ui->RecordReplace };
    modes[s.recordMode]->setChecked(true);
    for (QCheckBox* box : { ui->RecordTimer, ui->RecordLevel, ui->RecordTimeStamp })
        emit box->toggled(box->isChecked());

    if (volume_) {
        const std::vector<std::string> mixers = MixerList(*devices_.mixer()).names;
        for (size_t n = 0; n < mixers.size(); ++n)
            if (mixers[n] == s.volumeDevice)
                volume_->selectDevice(static_cast<int>(n));
    }

    for (const QString& name : visualNames_) {
        auto* item = new QListWidgetItem(name, ui->QuickList);
        const bool offered = !s.quickVisuals
            || std::find(s.quickVisuals->begin(), s.quickVisuals->end(), name.toStdString())
                != s.quickVisuals->end();
        item->setCheckState(offered ? Qt::Checked : Qt::Unchecked);
    }
    ui->VisualFrameRateEdit->setValue(s.visualFrameRate);
    ui->VisualFFTWindowBox->setCurrentIndex(s.visualFftWindow);

    DeviceListPlayback outputs(devices_.backend());
    DeviceListRecord inputs(devices_.backend());
    playbackNames_ = namesOf(outputs);
    recordNames_ = namesOf(inputs);
    fillDevices(ui->PlaybackBox, playbackNames_, outputs, s.playbackDevice);
    fillDevices(ui->RecordBox, recordNames_, inputs, s.recordDevice);
    ui->PlaybackQuality->setCurrentIndex(s.playResolution);
    ui->RecordQuality->setCurrentIndex(s.recordResolution);
    ui->DeviceLatency->setValue(s.latency);
    ui->DeviceDelayStart->setChecked(s.delayStart);
    ui->DeviceJoystick->setChecked(s.joystick);
}

ControlSettings ControlPropertiesDialog::settings() const
{
    ControlSettings s = settings_;
    s.green = readButton(greenWidgets(*ui));
    s.yellow = readButton(yellowWidgets(*ui));
    s.fastSpeed = ui->FastSpeed->value();
    s.rewindSpeed = ui->RewindSpeed->value();

    s.recordMonitor = ui->RecordMonitor->isChecked();
    s.recordSafety = ui->RecordSafety->isChecked();
    s.recordSetFinish = ui->RecordSetFinish->isChecked();
    s.recordShowSettings = ui->RecordShowSettings->isChecked();
    s.recordTimer = ui->RecordTimer->isChecked();
    s.recordTime = QTime(0, 0).secsTo(ui->RecordTimeEdit->time());
    s.recordDay = ui->RecordDayBox->currentIndex();
    s.recordLevel = ui->RecordLevel->isChecked();
    s.recordThreshold = ui->RecordThresholdEdit->value();
    s.recordDuration = ui->RecordDurationEdit->value();
    s.recordPrebuffer = ui->RecordPrebufferEdit->value();
    s.recordTimeStamp = ui->RecordTimeStamp->isChecked();
    if (!ui->RecordTimeStampFormat->text().isEmpty())
        s.recordTimeStampFormat = ui->RecordTimeStampFormat->text().toStdString();
    s.recordMode = ui->RecordOverwriteLoop->isChecked() ? 1 : ui->RecordReplace->isChecked() ? 2 : 0;

    if (volume_) {
        const std::vector<std::string> mixers = MixerList(*devices_.mixer()).names;
        const int device = volume_->device();
        if (device >= 0 && device < static_cast<int>(mixers.size()))
            s.volumeDevice = mixers[device];
    }

    if (ui->QuickList->count() > 0) {
        std::vector<std::string> offered;
        for (int n = 0; n < ui->QuickList->count(); ++n)
            if (ui->QuickList->item(n)->checkState() == Qt::Checked)
                offered.push_back(ui->QuickList->item(n)->text().toStdString());
        s.quickVisuals = offered;
    }
    s.visualFrameRate = ui->VisualFrameRateEdit->value();
    s.visualFftWindow = ui->VisualFFTWindowBox->currentIndex();

    if (ui->PlaybackBox->currentIndex() >= 0)
        s.playbackDevice = ui->PlaybackBox->currentText().toStdString();
    if (ui->RecordBox->currentIndex() >= 0)
        s.recordDevice = ui->RecordBox->currentText().toStdString();
    s.playResolution = ui->PlaybackQuality->currentIndex();
    s.recordResolution = ui->RecordQuality->currentIndex();
    s.latency = ui->DeviceLatency->value();
    s.delayStart = ui->DeviceDelayStart->isChecked();
    s.joystick = ui->DeviceJoystick->isChecked();
    return s;
}

void ControlPropertiesDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        const ControlSettings s = settings();
        if (s.quickVisuals && s.quickVisuals->size() > ControlSettings::mostQuickVisuals) {
            ui->Pages->setCurrentWidget(ui->VisualsPage);
            QMessageBox::warning(this, windowTitle(), QString::fromLatin1(tooManyQuickMessage));
            return;
        }
    }
    QDialog::done(result);
}

void ControlPropertiesDialog::troubleshoot()
{
    devices_.closeDevices();
    const ReportChoice chosen { ui->PlaybackBox->currentText().toStdString(),
        ui->RecordBox->currentText().toStdString() };
    ui->Report->setHtml(QString::fromStdString(reportHtml(deviceReport(devices_.backend(), devices_.mixer(), chosen))));
}
