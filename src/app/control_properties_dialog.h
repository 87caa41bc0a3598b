#pragma once

#include "config/control_settings.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class ControlVolumePage;
class DeviceTransport;
namespace Ui {
class ControlPropertiesDialog;
}

// The control window's properties: the play buttons and speeds, the record
// options, the mixer's volume page, the visuals, the devices with their
// qualities and latency, and the device troubleshooting report.
class ControlPropertiesDialog : public QDialog {
public:
    ControlPropertiesDialog(const ControlSettings& settings, DeviceTransport& devices, QStringList visualNames,
        QWidget* parent = nullptr);
    ~ControlPropertiesDialog() override;

    // The settings as the pages show them.
    ControlSettings settings() const;
    // Fills the test page's report; both devices are closed first.
    void troubleshoot();

    static constexpr const char* tooManyQuickMessage = "Only 15 items may be selected.";

private:
    void load();
    void done(int result) override;

    std::unique_ptr<Ui::ControlPropertiesDialog> ui_;
    ControlSettings settings_;
    DeviceTransport& devices_;
    QStringList visualNames_;
    QStringList playbackNames_;
    QStringList recordNames_;
    ControlVolumePage* volume_ = nullptr;
};
