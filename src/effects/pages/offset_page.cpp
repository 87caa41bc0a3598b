/*
 * Builds the Offset effect's page: two rows for the left and right channel offsets, limited to
 * -1..1 with seven decimals, and a Scan button. Edits in either row are written straight into the
 * OffsetEffect. showSettings copies the effect back into the rows inside a Showing scope, and
 * settingsChange skips writing while showing_ is set. A 200 ms timer keeps the button's enabled
 * state in step with canScanNow.
 */
#include "effects/pages/offset_page.h"

#include "controls/value_frames.h"
#include "effects/offset.h"
#include "effects/pages/page_rows.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

OffsetPage::OffsetPage(OffsetEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , offset_(effect)
{
    auto* layout = new QVBoxLayout(this);
    left = numberFrame(this, "Left", QStringLiteral("Левый канал:"), -1, 1, 7);
    right = numberFrame(this, "Right", QStringLiteral("Правый канал:"), -1, 1, 7);
    scan = new QPushButton(QStringLiteral("Сканировать"), this);
    scan->setObjectName(QStringLiteral("Scan"));
    layout->addWidget(left);
    layout->addWidget(right);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(scan);
    layout->addLayout(row);
    layout->addStretch(1);
    fitToRows(this);
    // Either row changing sends both values, so the effect always receives the pair exactly as
    // shown.
    for (NumberFrame* frame : { left, right })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
    connect(scan, &QPushButton::clicked, this, &OffsetPage::scanClick);
    // The scan is offered only until a preview has started reading.
    idle_ = new QTimer(this);
    connect(idle_, &QTimer::timeout, this, &OffsetPage::updateScan);
    idle_->start(200);
}

void OffsetPage::updateScan()
{
    scan->setEnabled(offset_.canScanNow());
}

void OffsetPage::showSettings()
{
    Showing showing(*this);
    left->setValue(offset_.leftOffset());
    right->setValue(offset_.rightOffset());
    // A channel the effect does not process keeps its row on the page but greyed out.
    left->setEnabled(offset_.processesLeft());
    right->setEnabled(offset_.processesRight());
    updateScan();
}

void OffsetPage::settingsChange()
{
    if (!showing_)
        offset_.setOffsets(left->value(), right->value());
}

void OffsetPage::scanClick()
{
    // Only a scan that reports success reloads the rows; the button state is refreshed in both
    // cases.
    if (offset_.scanOffsets())
        showSettings();
    updateScan();
}
