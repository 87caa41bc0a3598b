#pragma once

#include "app/options.h"

#include <QColor>
#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ConfigStore;

namespace Ui {
class WindowOptionsDialog;
class ColourOptionsDialog;
class ToolBarDialog;
} // namespace Ui

// The waveform display's twelve colours, kept under the key "Colour" as the
// integer values "0" to "11", each 0x00BBGGRR.
using ColourTable = std::array<QColor, 12>;
inline constexpr const char colourKey[] = "Colour";

ColourTable defaultColours();
// An absent value, or one with bits above the 24 of a colour, reads as its default.
ColourTable readColours(ConfigStore& store);
void writeColours(ConfigStore& store, const ColourTable& colours);
uint32_t storedColour(const QColor& colour);
// What each entry of the table colours, in its order.
const std::array<const char*, 12>& colourNames();

// The options of the display, the mouse and the windows.
class WindowOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit WindowOptionsDialog(QWidget* parent = nullptr);
    ~WindowOptionsDialog() override;
    void load(const Options& options);
    // Writes only the fields the form shows.
    void store(Options& options) const;
    std::unique_ptr<Ui::WindowOptionsDialog> ui;
};

// The colour table: one entry per colour, each changed with a colour dialog.
class ColourOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColourOptionsDialog(const ColourTable& colours, QWidget* parent = nullptr);
    ~ColourOptionsDialog() override;
    const ColourTable& colours() const { return colours_; }
    // Changes the current entry through pickColour.
    void changeCurrent();
    void resetColours();

    // Asks for a colour; an invalid colour leaves the entry as it was.
    std::function<QColor(const QColor& current, QWidget* parent)> pickColour;
    std::unique_ptr<Ui::ColourOptionsDialog> ui;

private:
    void showColours();
    ColourTable colours_;
};

// The tool bar's buttons: the commands by category on the left, the bar on
// the right.
class ToolBarDialog : public QDialog {
    Q_OBJECT
public:
    explicit ToolBarDialog(const std::vector<std::string>& layout, QWidget* parent = nullptr);
    ~ToolBarDialog() override;
    std::vector<std::string> layout() const;
    void setButtons(const std::vector<std::string>& layout);

    // Adds the chosen command after the chosen button (or at the end).
    void addCommand();
    void addSeparator();
    void removeButton();
    void moveButton(int step);
    std::unique_ptr<Ui::ToolBarDialog> ui;

private:
    void insertEntry(const std::string& name);
    void enableButtons();
};

// The text a button of the tool bar shows for a command: its short caption,
// or its menu caption when it has none.
QString toolButtonText(const char* name);
