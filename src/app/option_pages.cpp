/*
 * Holds the window, colour and tool-bar option dialogs, plus the reading and writing of colours to
 * the settings store. A colour is stored as one integer, with red in the low byte, then green,
 * then blue. readColours starts from the defaults and replaces only the values that are valid.
 * WindowOptionsDialog copies Options fields into its widgets and back, with combo box indices used
 * as option values. ColourOptionsDialog edits its own copy of the table and shows each colour as a
 * swatch. ToolBarDialog shows the commands grouped by category next to the bar's entries, and most
 * edits rebuild the entry list through setButtons and cleanToolBarLayout.
 */
#include "app/option_pages.h"

#include "app/commands.h"
#include "app/tool_bar_layout.h"
#include "config/settings_key.h"
#include "soundwindow/wave_options.h"

#include "ui_colours.h"
#include "ui_tool_bar.h"
#include "ui_window_options.h"

#include <QColorDialog>
#include <QPixmap>

#include <cstring>

namespace {

// These are the three 8-bit channels; a stored value with any higher bit set is not a colour.
constexpr uint32_t colourBits = 0x00FFFFFF;

QColor colourOfStored(uint32_t value)
{
    // For example, 0x0080FF gives red 0xFF, green 0x80 and blue 0.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QIcon swatch(const QColor& colour)
{
    // A filled 24×14 pixmap serves as the list item's icon.
    QPixmap picture(24, 14);
    picture.fill(colour);
    return QIcon(picture);
}

// The names of the tool bar's list carry the command's name as data.
constexpr int nameRole = Qt::UserRole;

QString separatorText()
{
    // This is only the shown text; the item's data holds toolBarSeparator.
    return QStringLiteral("———— разделитель ————");
}

} // namespace

ColourTable defaultColours()
{
    // The defaults are those of a default-constructed WaveOptions.
    return WaveOptions {}.colours;
}

uint32_t storedColour(const QColor& colour)
{
    // toRgb converts colours given in other specs before the channels are read; alpha is dropped.
    QColor rgb = colour.toRgb();
    return static_cast<uint32_t>(rgb.red()) | static_cast<uint32_t>(rgb.green()) << 8
        | static_cast<uint32_t>(rgb.blue()) << 16;
}

ColourTable readColours(ConfigStore& store)
{
    ColourTable colours = defaultColours();
    SettingsKey key(store, colourKey);
    for (size_t i = 0; i < colours.size(); ++i) {
        // Each value is named by its index in decimal: "0", "1" and so on.
        std::string name = std::to_string(i);
        // -1 cannot be a colour, so it marks an absent value.
        int stored = key.readInteger(name, -1);
        // A negative value (including the absent marker) or one above 24 bits, such as 0x01000000,
        // keeps the default.
        if (stored >= 0 && (static_cast<uint32_t>(stored) & ~colourBits) == 0)
            colours[i] = colourOfStored(static_cast<uint32_t>(stored));
    }
    return colours;
}

void writeColours(ConfigStore& store, const ColourTable& colours)
{
    std::vector<std::pair<std::string, ConfigValue>> values;
    for (size_t i = 0; i < colours.size(); ++i)
        values.emplace_back(std::to_string(i), ConfigValue(static_cast<int32_t>(storedColour(colours[i]))));
    SettingsKey stored(store, colourKey);
    stored.replaceValues(values);
}

const std::array<const char*, 12>& colourNames()
{
    // Row i of the colour list edits colours_[i], so these names follow the table's index order.
    static const std::array<const char*, 12> names { "Фон", "Фон выделения", "Левый канал", "Левый канал в выделении",
        "Правый канал", "Правый канал в выделении", "Границы выделения", "Позиция воспроизведения", "Позиция записи",
        "Сетка", "Значения сетки", "Рисование" };
    return names;
}

WindowOptionsDialog::WindowOptionsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::WindowOptionsDialog>())
{
    ui->setupUi(this);
}

WindowOptionsDialog::~WindowOptionsDialog() = default;

void WindowOptionsDialog::load(const Options& o)
{
    ui->DrawOverview->setChecked(o.drawOverview);
    // Combo indices are the option values, so the order of items in the .ui file defines those
    // values.
    ui->XAxis->setCurrentIndex(o.xAxis);
    ui->YAxis->setCurrentIndex(o.yAxis);
    ui->InitialZoom->setCurrentIndex(o.initialZoom);
    ui->PresetZoom->setValue(o.presetZoom);
    ui->OldMouse->setChecked(o.oldMouse);
    ui->ZeroSnap->setChecked(o.zeroSnap);
    ui->MouseWheel->setCurrentIndex(o.mouseWheel);
    // Enum values and combo indices convert directly here and in store.
    ui->MainWindowMode->setCurrentIndex(static_cast<int>(o.mainWindowMode));
    ui->SoundWindowMode->setCurrentIndex(static_cast<int>(o.soundWindowMode));
    ui->ConfirmSave->setChecked(o.confirmSave);
    ui->UpdateDefaultPreset->setChecked(o.updateDefaultPreset);
}

void WindowOptionsDialog::store(Options& o) const
{
    o.drawOverview = ui->DrawOverview->isChecked();
    o.xAxis = ui->XAxis->currentIndex();
    o.yAxis = ui->YAxis->currentIndex();
    o.initialZoom = ui->InitialZoom->currentIndex();
    o.presetZoom = ui->PresetZoom->value();
    o.oldMouse = ui->OldMouse->isChecked();
    o.zeroSnap = ui->ZeroSnap->isChecked();
    o.mouseWheel = ui->MouseWheel->currentIndex();
    o.mainWindowMode = static_cast<MainWindowPlacement>(ui->MainWindowMode->currentIndex());
    o.soundWindowMode = static_cast<SoundWindowArrangement>(ui->SoundWindowMode->currentIndex());
    o.confirmSave = ui->ConfirmSave->isChecked();
    o.updateDefaultPreset = ui->UpdateDefaultPreset->isChecked();
}

ColourOptionsDialog::ColourOptionsDialog(const ColourTable& colours, QWidget* parent)
    : QDialog(parent)
    , pickColour([](const QColor& current, QWidget* owner) { return QColorDialog::getColor(current, owner); })
    , ui(std::make_unique<Ui::ColourOptionsDialog>())
    , colours_(colours)
{
    ui->setupUi(this);
    for (const char* name : colourNames())
        ui->ColourList->addItem(QString::fromUtf8(name));
    // The first row is selected at the start, so Change works without a click.
    ui->ColourList->setCurrentRow(0);
    showColours();
    connect(ui->ChangeColour, &QPushButton::clicked, this, &ColourOptionsDialog::changeCurrent);
    connect(ui->ColourList, &QListWidget::itemDoubleClicked, this, &ColourOptionsDialog::changeCurrent);
    connect(ui->DefaultColours, &QPushButton::clicked, this, &ColourOptionsDialog::resetColours);
}

ColourOptionsDialog::~ColourOptionsDialog() = default;

void ColourOptionsDialog::showColours()
{
    for (int i = 0; i < ui->ColourList->count(); ++i)
        ui->ColourList->item(i)->setIcon(swatch(colours_[i]));
}

void ColourOptionsDialog::changeCurrent()
{
    int row = ui->ColourList->currentRow();
    if (row < 0 || row >= static_cast<int>(colours_.size()))
        return;
    // On cancel the colour comes back invalid and the table is left unchanged.
    QColor chosen = pickColour(colours_[row], this);
    if (!chosen.isValid())
        return;
    colours_[row] = chosen.toRgb();
    showColours();
}

void ColourOptionsDialog::resetColours()
{
    // Only the dialog's copy is reset; the caller reads it through colours().
    colours_ = defaultColours();
    showColours();
}

QString toolButtonText(const char* name)
{
    // A name missing from the command table is shown as it stands.
    int index = commandIndex(name);
    if (index < 0)
        return QString::fromUtf8(name);
    const Command& command = commandTable()[index];
    // The short tool caption is used when it is not empty, and every "..." is removed from the
    // text.
    return QString::fromUtf8(*command.toolCaption ? command.toolCaption : command.caption)
        .remove(QStringLiteral("..."));
}

ToolBarDialog::ToolBarDialog(const std::vector<std::string>& layout, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ToolBarDialog>())
{
    ui->setupUi(this);
    // The categories in the order of the menus.
    std::vector<std::string> categories;
    // Categories are listed in the order each first appears in the command table.
    for (const Command& command : commandTable())
        if (std::find(categories.begin(), categories.end(), command.category) == categories.end())
            categories.push_back(command.category);
    for (const std::string& category : categories) {
        auto* group = new QTreeWidgetItem(ui->Commands, { QString::fromStdString(category) });
        // Category rows can be enabled but not selected, and they hold no name data, so Add stays
        // disabled on them.
        group->setFlags(Qt::ItemIsEnabled);
        for (const Command& command : commandTable()) {
            if (category != command.category)
                continue;
            auto* item = new QTreeWidgetItem(group,
                { QString::fromUtf8(command.caption).remove(QStringLiteral("...")), toolButtonText(command.name) });
            // Column 0's data holds the command name that addCommand inserts.
            item->setData(0, nameRole, QString::fromLatin1(command.name));
        }
    }
    ui->Commands->expandAll();
    ui->Commands->resizeColumnToContents(0);
    setButtons(layout);
    connect(ui->AddButton, &QPushButton::clicked, this, &ToolBarDialog::addCommand);
    connect(ui->Commands, &QTreeWidget::itemDoubleClicked, this, &ToolBarDialog::addCommand);
    connect(ui->AddSeparator, &QPushButton::clicked, this, &ToolBarDialog::addSeparator);
    connect(ui->RemoveButton, &QPushButton::clicked, this, &ToolBarDialog::removeButton);
    connect(ui->MoveUp, &QPushButton::clicked, this, [this] { moveButton(-1); });
    connect(ui->MoveDown, &QPushButton::clicked, this, [this] { moveButton(1); });
    // Reset replaces only the list in the dialog; layout() then reports it.
    connect(ui->ResetButtons, &QPushButton::clicked, this, [this] { setButtons(defaultToolBarLayout()); });
    connect(ui->Commands, &QTreeWidget::currentItemChanged, this, &ToolBarDialog::enableButtons);
    connect(ui->Buttons, &QListWidget::currentRowChanged, this, &ToolBarDialog::enableButtons);
    enableButtons();
}

ToolBarDialog::~ToolBarDialog() = default;

void ToolBarDialog::setButtons(const std::vector<std::string>& layout)
{
    ui->Buttons->clear();
    for (const std::string& name : cleanToolBarLayout(layout)) {
        auto* item = new QListWidgetItem(
            name == toolBarSeparator ? separatorText() : toolButtonText(name.c_str()), ui->Buttons);
        item->setData(nameRole, QString::fromStdString(name));
        int index = commandIndex(name.c_str());
        // Only names found in the command table get the full caption as a tool tip.
        if (index >= 0)
            item->setToolTip(QString::fromUtf8(commandTable()[index].caption));
    }
    enableButtons();
}

std::vector<std::string> ToolBarDialog::layout() const
{
    std::vector<std::string> names;
    for (int i = 0; i < ui->Buttons->count(); ++i)
        names.push_back(ui->Buttons->item(i)->data(nameRole).toString().toStdString());
    // The result goes through the same cleaning that setButtons applies.
    return cleanToolBarLayout(names);
}

void ToolBarDialog::insertEntry(const std::string& name)
{
    std::vector<std::string> names;
    for (int i = 0; i < ui->Buttons->count(); ++i)
        names.push_back(ui->Buttons->item(i)->data(nameRole).toString().toStdString());
    // A command already on the bar moves to the new place.
    int at = ui->Buttons->currentRow() < 0 ? static_cast<int>(names.size()) : ui->Buttons->currentRow() + 1;
    if (name != toolBarSeparator) {
        auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end()) {
            // Removing an earlier copy shifts the target left by one: in [A,B,C] with row 2
            // current, at is 3; A is found at 0, so at becomes 2, and the result is [B,C,A].
            if (found - names.begin() < at)
                --at;
            names.erase(found);
        }
    }
    names.insert(names.begin() + at, name);
    // Rebuilding through setButtons cleans the list, which may move entries, so the new entry is
    // looked up by name in what is shown.
    setButtons(names);
    std::vector<std::string> shown = layout();
    auto placed = std::find(shown.begin(), shown.end(), name);
    // Separators can repeat, so they are never searched for by name; the row is clamped to the
    // list instead.
    if (name != toolBarSeparator && placed != shown.end())
        ui->Buttons->setCurrentRow(static_cast<int>(placed - shown.begin()));
    else
        ui->Buttons->setCurrentRow(std::min(at, ui->Buttons->count() - 1));
}

void ToolBarDialog::addCommand()
{
    QTreeWidgetItem* item = ui->Commands->currentItem();
    // Category rows hold null data and add nothing.
    if (!item || item->data(0, nameRole).isNull())
        return;
    insertEntry(item->data(0, nameRole).toString().toStdString());
}

void ToolBarDialog::addSeparator()
{
    insertEntry(toolBarSeparator);
}

void ToolBarDialog::removeButton()
{
    int row = ui->Buttons->currentRow();
    if (row < 0)
        return;
    // The rest of the list is rebuilt, so cleaning applies after the removal.
    delete ui->Buttons->takeItem(row);
    std::vector<std::string> names = layout();
    setButtons(names);
    if (ui->Buttons->count() > 0)
        ui->Buttons->setCurrentRow(std::min(row, ui->Buttons->count() - 1));
}

void ToolBarDialog::moveButton(int step)
{
    int row = ui->Buttons->currentRow();
    int to = row + step;
    if (row < 0 || to < 0 || to >= ui->Buttons->count())
        return;
    // A move keeps the item and its data and does no cleaning; layout() cleans the list when it is
    // read.
    QListWidgetItem* item = ui->Buttons->takeItem(row);
    ui->Buttons->insertItem(to, item);
    ui->Buttons->setCurrentRow(to);
}

void ToolBarDialog::enableButtons()
{
    QTreeWidgetItem* command = ui->Commands->currentItem();
    // Add is enabled only for command rows.
    ui->AddButton->setEnabled(command && !command->data(0, nameRole).isNull());
    int row = ui->Buttons->currentRow();
    ui->RemoveButton->setEnabled(row >= 0);
    ui->MoveUp->setEnabled(row > 0);
    // Move Down needs a row below the current one.
    ui->MoveDown->setEnabled(row >= 0 && row + 1 < ui->Buttons->count());
}
