#pragma once

#include "soundwindow/spectrogram_scanner.h"

#include <QDialog>

#include <memory>

class ConfigStore;

namespace Ui {
class SpectralViewDialog;
}

// How the sound windows' spectral view analyses and colours the sound,
// kept under the key "SpectralView": "Window" (log2 of the frames, 8 to 13),
// "WindowType" (the Fourier window's stored number), "Logarithmic",
// "Range" (dB) and "Scheme" (the visuals' colour schemes). A value out of
// range reads as its default.
inline constexpr const char spectralViewKey[] = "SpectralView";
SpectrogramSettings readSpectrogramSettings(ConfigStore& store);
void writeSpectrogramSettings(ConfigStore& store, const SpectrogramSettings& settings);

class SpectralViewDialog : public QDialog {
    Q_OBJECT
public:
    explicit SpectralViewDialog(const SpectrogramSettings& settings, QWidget* parent = nullptr);
    ~SpectralViewDialog() override;
    SpectrogramSettings settings() const;

    std::unique_ptr<Ui::SpectralViewDialog> ui;
};
