/*
 * Shows a mixer page whose combo box picks a mixer device, and each change of choice rebuilds a
 * RecordMixer and its input rows through load. The master controls are fixed widgets. The input
 * rows live in a holder widget that load deletes and recreates at position 2 of the page layout.
 * The master is taken to be the mixer's last line, count() - 1, and the inputs are the lines
 * before it. Fader, spin box, mute and per-row changes write straight to mixer_, and readSelection
 * copies the mixer's selection back to the checkboxes without emitting.
 */
#include "app/control_volume_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

ControlVolumePage::ControlVolumePage(MixerAccess& access, QWidget* parent)
    : QWidget(parent)
    , access_(access)
    , deviceBox_(new QComboBox(this))
    , masterBar_(new QSlider(Qt::Horizontal, this))
    , masterNum_(new QSpinBox(this))
    , masterMute_(new QCheckBox(QString::fromUtf8("Выкл. все"), this))
    , rows_(nullptr)
    , rowsHolder_(nullptr)
{
    deviceBox_->setObjectName(QStringLiteral("VolumeDeviceBox"));
    masterBar_->setObjectName(QStringLiteral("VolumeMasterBar"));
    masterNum_->setObjectName(QStringLiteral("VolumeMasterNum"));
    masterMute_->setObjectName(QStringLiteral("VolumeMasterMute"));
    masterBar_->setRange(0, 100);
    masterNum_->setRange(0, 100);
    // The combo rows follow MixerList's order, so a row index is the device number that
    // RecordMixer::load takes.
    for (const std::string& name : MixerList(access_).names)
        deviceBox_->addItem(QString::fromStdString(name));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(deviceBox_);
    auto* master = new QHBoxLayout;
    master->addWidget(masterBar_);
    master->addWidget(masterNum_);
    master->addWidget(masterMute_);
    layout->addLayout(master);
    layout->addStretch();

    // This is connected after the items are added, so filling the box triggers no load. The
    // constructor calls load itself at the end.
    connect(deviceBox_, &QComboBox::currentIndexChanged, this, [this] { load(); });
    // The bar and the spin box share this handler. For example, dragging the bar to 40 writes 40
    // to the master line, then sets both widgets to 40 under blockers, so the mirror update does
    // not call the handler again.
    auto writeMaster = [this](int percent) {
        if (!mixer_->hasMaster())
            return;
        mixer_->setLevel(mixer_->count() - 1, percent);
        const QSignalBlocker barBlock(masterBar_), numBlock(masterNum_);
        masterBar_->setValue(percent);
        masterNum_->setValue(percent);
    };
    connect(masterBar_, &QSlider::valueChanged, this, writeMaster);
    connect(masterNum_, &QSpinBox::valueChanged, this, writeMaster);
    connect(masterMute_, &QCheckBox::toggled, this, [this](bool muted) {
        if (mixer_->hasMaster())
            mixer_->setMuted(mixer_->count() - 1, muted);
    });
    load();
}

void ControlVolumePage::selectDevice(int device)
{
    if (device >= 0 && device < deviceBox_->count())
        deviceBox_->setCurrentIndex(device);
}

int ControlVolumePage::device() const
{
    return deviceBox_->currentIndex();
}

void ControlVolumePage::load()
{
    mixer_ = std::make_unique<RecordMixer>(access_);
    // Deleting the holder removes the old rows with their connections. selects_ is cleared because
    // its checkboxes are gone.
    delete rowsHolder_;
    selects_.clear();
    rowsHolder_ = new QWidget(this);
    rows_ = new QGridLayout(rowsHolder_);
    // Position 2 puts the rows after the device box (0) and the master row (1), ahead of the
    // stretch.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, rowsHolder_);
    // With no device chosen, mixer_->load is skipped, so the page shows no master and no rows.
    const bool loaded = deviceBox_->currentIndex() >= 0 && mixer_->load(deviceBox_->currentIndex());
    const bool master = loaded && mixer_->hasMaster();
    masterBar_->setEnabled(master);
    masterNum_->setEnabled(master);
    // Short-circuiting means line(count() - 1) is only read when a master exists.
    masterMute_->setEnabled(master && (mixer_->line(mixer_->count() - 1).flags & VolumeControl::HasMute));
    {
        // The blockers keep these display updates from being written back to the mixer.
        const QSignalBlocker barBlock(masterBar_), numBlock(masterNum_), muteBlock(masterMute_);
        masterBar_->setValue(master ? mixer_->level(mixer_->count() - 1) : 0);
        masterNum_->setValue(masterBar_->value());
        masterMute_->setChecked(master && mixer_->muted(mixer_->count() - 1));
    }
    // For example, a count of 5 with a master gives input rows 0..3. Without a master it gives
    // rows 0..4.
    const int inputs = loaded ? mixer_->count() - (master ? 1 : 0) : 0;
    for (int line = 0; line < inputs; ++line) {
        const VolumeControl& control = mixer_->line(line);
        auto* label = new QLabel(rowsHolder_);
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromStdString(control.name));
        auto* fader = new QSlider(Qt::Horizontal, rowsHolder_);
        fader->setRange(0, 100);
        // A line without HasVolume still shows its level, on a disabled fader.
        fader->setEnabled(control.flags & VolumeControl::HasVolume);
        fader->setValue(mixer_->level(line));
        auto* select = new QCheckBox(QStringLiteral("Select"), rowsHolder_);
        select->setObjectName(QStringLiteral("Select%1").arg(line));
        rows_->addWidget(label, line, 0);
        rows_->addWidget(fader, line, 1);
        rows_->addWidget(select, line, 2);
        selects_.push_back(select);
        connect(fader, &QSlider::valueChanged, this, [this, line](int percent) { mixer_->setLevel(line, percent); });
        connect(select, &QCheckBox::toggled, this, [this, line](bool selected) {
            mixer_->setSelected(line, selected);
            // One input at a time: the others change with it.
            if (mixer_->singleSelect())
                readSelection();
        });
    }
    // This syncs the new checkboxes with the mixer's current selection.
    readSelection();
}

void ControlVolumePage::readSelection()
{
    for (size_t line = 0; line < selects_.size(); ++line) {
        const QSignalBlocker block(selects_[line]);
        // The blocker stops the sync from calling setSelected again through the toggled handler.
        selects_[line]->setChecked(mixer_->isSelected(static_cast<int32_t>(line)));
    }
}
