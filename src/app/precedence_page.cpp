/*
 * Shows the file-type modules as checkable rows in their precedence order and lets the user
 * reorder them with the up and down buttons. Each row keeps its module index in a data role, so
 * order() reads back the modules in row order with their check marks, whatever moves took place.
 * move() changes the list and then refreshes the buttons, and updateButtons also runs whenever the
 * current row changes.
 */
#include "app/precedence_page.h"

#include "ui_plugin_precedence.h"

namespace {

// Holds the module index on column 0, so the module still follows its row after the row is moved.
constexpr int moduleRole = Qt::UserRole;

QString typeNames(const Oap::Interface& table)
{
    QStringList names;
    for (int i = 0; i < table.typeCount; ++i)
        names << QString::fromUtf8(table.types[i].name);
    return names.join(QStringLiteral(", "));
}

} // namespace

PrecedencePage::PrecedencePage(const AudioManager& manager, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PluginPrecedencePage>())
{
    ui->setupUi(this);
    for (const AudioManager::Precedence& entry : manager.precedence()) {
        auto* row = new QTreeWidgetItem(ui->PrecedenceList);
        row->setText(0, QString::fromStdString(manager.moduleName(entry.moduleIndex)));
        row->setText(1, typeNames(manager.moduleInterface(entry.moduleIndex)));
        row->setCheckState(0, entry.enabled ? Qt::Checked : Qt::Unchecked);
        row->setData(0, moduleRole, entry.moduleIndex);
        // Rows take a check mark but are not drop targets, so no row can be dropped under another.
        row->setFlags((row->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsDropEnabled);
    }
    ui->PrecedenceList->resizeColumnToContents(0);
    connect(ui->Up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(ui->Down, &QPushButton::clicked, this, [this] { move(1); });
    connect(ui->PrecedenceList, &QTreeWidget::currentItemChanged, this, &PrecedencePage::updateButtons);
    // On an empty list topLevelItem(0) is null, so nothing is current and both buttons stay
    // disabled.
    ui->PrecedenceList->setCurrentItem(ui->PrecedenceList->topLevelItem(0));
    updateButtons();
}

PrecedencePage::~PrecedencePage() = default;

std::vector<AudioManager::Precedence> PrecedencePage::order() const
{
    std::vector<AudioManager::Precedence> order;
    for (int i = 0; i < ui->PrecedenceList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ui->PrecedenceList->topLevelItem(i);
        // A row the user unchecked comes back with enabled false; it stays in the order.
        order.push_back({ row->data(0, moduleRole).toInt(), row->checkState(0) == Qt::Checked });
    }
    return order;
}

void PrecedencePage::move(int step)
{
    QTreeWidget* list = ui->PrecedenceList;
    QTreeWidgetItem* row = list->currentItem();
    if (!row)
        return;
    int from = list->indexOfTopLevelItem(row);
    int to = from + step;
    // Stops at either end. For example, with 3 rows a step of 1 from row 2 gives 3 and nothing
    // moves.
    if (to < 0 || to >= list->topLevelItemCount())
        return;
    list->takeTopLevelItem(from);
    // After the take the list has one row fewer, and to is at most that count, so the insert
    // position is valid. For example, moving row 1 up takes it from 1 and inserts it at 0.
    list->insertTopLevelItem(to, row);
    list->setCurrentItem(row);
    // Called directly because the current row may stay the same item, in which case
    // currentItemChanged may not fire.
    updateButtons();
}

void PrecedencePage::updateButtons()
{
    QTreeWidget* list = ui->PrecedenceList;
    int at = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    ui->Up->setEnabled(at > 0);
    // Up needs a current row above the first, and Down needs one before the last. With no current
    // row both are off.
    ui->Down->setEnabled(at >= 0 && at + 1 < list->topLevelItemCount());
}
