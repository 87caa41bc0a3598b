/*
 * Runs the effect commands against the active sound window. It caches whether each effect location
 * can be made, runs one effect through its settings dialog, and applies a train built in the chain
 * editor. Both kinds of run report a failure through the error dialog, and then refresh the window
 * and the idle state either way.
 */
#include "app/main_window.h"
#include "app/sound_child.h"
#include "document/sound_document.h"
#include "effects/effect_manager.h"
#include "effects/pages/chain_editor.h"
#include "effects/pages/effect_settings_dialog.h"
#include "pipeline/train.h"

#include <map>
#include <memory>
#include <string>

bool MainWindow::effectAvailable(const char* location)
{
    // Asked on every idle pass; what the modules make does not change.
    auto [entry, fresh] = availableEffects_.try_emplace(location, false);
    // Only the first call for a location asks the modules; later calls, including ones that found
    // nothing, return the stored answer.
    if (fresh)
        entry->second = ::effectAvailable(context_.documents.effectModules(), splitEffectLocation(location));
    return entry->second;
}

void MainWindow::runEffectCommand(const QString& location)
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    auto settings = [this](Ofx::Effect& effect, Train& train) {
        return !showSettings(effect, this, effectDialogContext(), &train);
    };
    if (auto failure = runEffect(sound->document(), location.toStdString(), {}, settings))
        dialogs_->error(location + QStringLiteral(": ") + QString::fromStdString(*failure));
    // Reached whether or not runEffect reported a failure.
    sound->documentChanged();
    idle();
}

void MainWindow::toolEffectChainEditor()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    ChainEditor chain(sound->document(), effectDialogContext(), this);
    // Nothing is applied, and the window is not refreshed, when the editor is cancelled or holds
    // no links.
    if (chain.exec() != QDialog::Accepted || chain.links().empty())
        return;
    if (auto failure = applyTrain(sound->document(), chain.train(), chainUndoName))
        dialogs_->error(QString::fromStdString(*failure));
    sound->documentChanged();
    idle();
}
