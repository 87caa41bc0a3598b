/*
 * Reads and writes the spectral view's settings in the config store, and lets the user edit them
 * in a dialog. readSpectrogramSettings checks each stored value against its allowed range and
 * falls back to the value of a fresh SpectrogramSettings. writeSpectrogramSettings stores the
 * values without checking them. The dialog fills its controls from the settings it is given, and
 * settings() reads them back. A caller reads the store, shows the dialog and writes back what
 * settings() returns.
 */
#include "app/spectral_view_dialog.h"

#include "config/settings_key.h"
#include "ui_spectral_view.h"
#include "visuals/spectrum_visuals.h"

#include <algorithm>

namespace {

// The windows offered, by their stored numbers.
constexpr FourierWindow windows[] = { FourierWindow::Rectangular, FourierWindow::Hann,
    FourierWindow::TriangleOnPedestal, FourierWindow::Kaiser };
// windowNames matches windows by index: the dialog pairs entry i of each, so both arrays must keep
// the same order and length.
constexpr const char* windowNames[] = { "Rectangular", "Hann", "Triangular", "Kaiser 7" };
// Inclusive bounds for a stored "Range" in dB; a value outside them reads as the default.
constexpr int smallestRange = 20, largestRange = 180;

} // namespace

SpectrogramSettings readSpectrogramSettings(ConfigStore& store)
{
    SpectrogramSettings defaults, read;
    SettingsKey key(store, spectralViewKey);
    read.log2Window = key.readInteger("Window", defaults.log2Window);
    if (read.log2Window < smallestSpectrogramWindow || read.log2Window > largestSpectrogramWindow)
        read.log2Window = defaults.log2Window;
    // A stored number that fourierWindowNumbered does not know gives an empty optional, and so the
    // default window.
    read.window = fourierWindowNumbered(key.readInteger("WindowType", static_cast<int>(defaults.window)))
                      .value_or(defaults.window);
    read.logarithmic = key.readBool("Logarithmic", defaults.logarithmic);
    const int range = key.readInteger("Range", static_cast<int>(defaults.rangeDecibels));
    // For example, a stored 200 is above 180 and reads as the default, while a stored 20 is kept
    // as 20.0f.
    read.rangeDecibels = range >= smallestRange && range <= largestRange ? static_cast<float>(range)
                                                                           : defaults.rangeDecibels;
    read.scheme = key.readInteger("Scheme", defaults.scheme);
    if (read.scheme < 0 || read.scheme >= colourSchemeCount)
        read.scheme = defaults.scheme;
    return read;
}

void writeSpectrogramSettings(ConfigStore& store, const SpectrogramSettings& settings)
{
    SettingsKey key(store, spectralViewKey);
    key.writeInteger("Window", settings.log2Window);
    key.writeInteger("WindowType", static_cast<int>(settings.window));
    key.writeBool("Logarithmic", settings.logarithmic);
    // The range is cut to whole dB when written, so 60.5 is stored as 60.
    key.writeInteger("Range", static_cast<int>(settings.rangeDecibels));
    key.writeInteger("Scheme", settings.scheme);
}

SpectralViewDialog::SpectralViewDialog(const SpectrogramSettings& settings, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SpectralViewDialog>())
{
    ui->setupUi(this);
    // One entry for each window size, shown as its frame count and carrying its log2 as item data;
    // for example, log2 10 shows as 1024.
    for (int log2 = smallestSpectrogramWindow; log2 <= largestSpectrogramWindow; ++log2)
        ui->WindowSize->addItem(QString::number(1 << log2), log2);
    // The index counts from smallestSpectrogramWindow, so log2Window must already be in range, as
    // readSpectrogramSettings ensures.
    ui->WindowSize->setCurrentIndex(settings.log2Window - smallestSpectrogramWindow);
    for (size_t i = 0; i < std::size(windows); ++i) {
        ui->WindowType->addItem(QString::fromUtf8(windowNames[i]), static_cast<int>(windows[i]));
        // A window that is not among those offered leaves the combo at the first entry it was
        // given.
        if (windows[i] == settings.window)
            ui->WindowType->setCurrentIndex(static_cast<int>(i));
    }
    ui->Scale->addItem(tr("Linear"));
    ui->Scale->addItem(tr("Logarithmic"));
    // Index 1 means logarithmic; settings() decodes it the same way.
    ui->Scale->setCurrentIndex(settings.logarithmic ? 1 : 0);
    ui->Range->setValue(static_cast<int>(settings.rangeDecibels));
    for (const char* name : ColourScale::names)
        ui->Scheme->addItem(QString::fromUtf8(name));
    ui->Scheme->setCurrentIndex(settings.scheme);
}

SpectralViewDialog::~SpectralViewDialog() = default;

SpectrogramSettings SpectralViewDialog::settings() const
{
    SpectrogramSettings chosen;
    // Window size and window type are read from item data, not from their index; the scheme is
    // read by index, which follows the order of ColourScale::names.
    chosen.log2Window = ui->WindowSize->currentData().toInt();
    chosen.window = static_cast<FourierWindow>(ui->WindowType->currentData().toInt());
    chosen.logarithmic = ui->Scale->currentIndex() == 1;
    chosen.rangeDecibels = static_cast<float>(ui->Range->value());
    chosen.scheme = ui->Scheme->currentIndex();
    return chosen;
}
