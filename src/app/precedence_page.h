#pragma once

#include "audiofile/audio_manager.h"

#include <QWidget>
#include <memory>
#include <vector>

namespace Ui {
class PluginPrecedencePage;
} // namespace Ui

// The file-type modules in the order they may claim a file: one checkable
// row a module (its name and its types), moved with "Вверх" and "Вниз".
class PrecedencePage : public QWidget {
    Q_OBJECT
public:
    explicit PrecedencePage(const AudioManager& manager, QWidget* parent = nullptr);
    ~PrecedencePage() override;

    // The rows in their order, each with its module and check mark.
    std::vector<AudioManager::Precedence> order() const;

    std::unique_ptr<Ui::PluginPrecedencePage> ui;

private:
    void move(int step);
    void updateButtons();
};
