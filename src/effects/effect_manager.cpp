/*
 * Turns an effect location into a live effect at the end of a train, then runs that train, or a
 * stored chain built the same way, over the document's selection as one undo step. The pipeline is
 * createFromLocation, then the optional settings step, then keepUnselectedChannel, then
 * applyTrain. createFromLocation creates the effect through its module table. It then gives the
 * effect a clipboard reader, runs its scan and loads its preset, each only when the effect's flags
 * call for it. Every failure comes back as the text the user sees, and once the effect is in the
 * train it is dropped again before returning. For a chain, TrainChainBuilder repeats this for each
 * link, and readSettings fills whichever effect was appended last.
 */
#include "effects/effect_manager.h"

#include "audiofile/plugin_loader.h"
#include "base/errors.h"
#include "config/presets.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "pipeline/second_input_transforms.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "pipeline/train_progress.h"

namespace {

// Failure texts are returned as they stand to callers, who show them to the user.
constexpr const char* cannotCreate = "Невозможно создать эффект.";
constexpr const char* notAllowedNow = "Эффект в данный момент недопустим.";
constexpr const char* needsClipboard = "The effect requires compatible clipboard audio.  Copy audio to the clipboard "
                                       "with the same sampling rate and number of channels as the current file.";
constexpr const char* scanFailed = "The effect scan failed or was cancelled.";
constexpr const char* presetFailed = "Эффект заготовки не может быть загружен или несовместим с файлом.";

// Takes the last transform, an effect, out of the train and releases it.
void dropLast(Train& train)
{
    // The taken owner is reset at once, so the effect is destroyed here and nothing keeps it.
    train.takeTransform(train.last(), false).reset();
}

// Effects that shift time or change the length would move the channel that
// is not selected: it is taken again, unchanged, from the document.
void keepUnselectedChannel(SoundDocument& document, Train& train, int flags)
{
    // Either flag alone is enough. With both channels selected, or with neither flag set, nothing
    // is appended.
    if ((flags & (Ofx::ShiftsTime | Ofx::ChangesLength)) && document.singleChannelSelected())
        train.appendOwn(makeTransform<TransformReplaceUnusedChannel>(makeTransform<TransformReader>(
            document, document.selectionStart, document.selectionEnd, document.channelSelection)));
}

// Builds a chain's effects into a train.
class TrainChainBuilder final : public ChainBuilder {
public:
    TrainChainBuilder(Train& train, SoundDocument& clipboard)
        : train_(train)
        , clipboard_(clipboard)
    {
    }
    // The location is joined back into text for createFromLocation to split again. It passes no
    // preset name, so the stored default is loaded. Only a success is counted, so effects()
    // matches what the train holds.
    std::optional<std::string> appendEffect(const EffectLocation& location) override
    {
        auto failure = createFromLocation(effectLocation(location.displayName, location.module), train_, clipboard_);
        if (!failure)
            ++effects_;
        return failure;
    }
    // This works on the train's last transform, which is the effect appendEffect just added. If
    // that transform is not an Ofx::Effect, the result is false. A config read that throws also
    // becomes false rather than escaping into the chain loader.
    bool readSettings(Obase::ConfigRead& stream) override
    {
        auto* effect = dynamic_cast<Ofx::Effect*>(train_.last());
        if (effect && !(effect->Flags() & Ofx::HasSettings))
            return true; // an effect without settings stores an empty block
        try {
            return effect && effect->ReadConfig(stream);
        } catch (const Obase::ConfigException&) {
            return false;
        }
    }
    // This assumes the last transform came from a successful appendEffect; otherwise the count
    // drifts from the train.
    void removeLastEffect() override
    {
        dropLast(train_);
        --effects_;
    }
    int effects() const { return effects_; }

private:
    Train& train_;
    SoundDocument& clipboard_;
    int effects_ = 0;
};

} // namespace

// The list is built once, on the first call, and shared by every later caller.
const std::vector<EffectModule>& builtinEffectModules()
{
    static const std::vector<EffectModule> modules { { builtinEffectModuleName, &builtinEffectInterface(), {} } };
    return modules;
}

Ofx::Effect* createEffect(const std::vector<EffectModule>& modules, const EffectLocation& location)
{
    // With an empty name or module nothing is searched, so null comes back without any plug-in
    // being called.
    if (location.displayName.empty() || location.module.empty())
        return nullptr;
    for (const EffectModule& module : modules) {
        // Modules with a matching name but no table or create are skipped, so a later module of
        // the same name can still serve. The first usable one decides, even if its create returns
        // null.
        if (module.name != location.module || !module.table || !module.table->create)
            continue;
        Ofx::Effect* effect
            = guardPlugin(module.name, [&] { return module.table->create(location.displayName.c_str()); });
        // The name points into the module list's string, so that list must outlive the effect.
        if (effect)
            effect->moduleName = module.name.c_str();
        return effect;
    }
    return nullptr;
}

bool effectAvailable(const std::vector<EffectModule>& modules, const EffectLocation& location)
{
    // Whether the effect exists is tested by creating it and releasing it at once. A plug-in fault
    // counts as unavailable.
    Ofx::Effect* effect = nullptr;
    try {
        effect = createEffect(modules, location);
    } catch (const PluginFault&) {
        return false;
    }
    if (effect)
        effect->Release();
    return effect != nullptr;
}

std::optional<std::string> createFromLocation(const std::string& location, Train& train, SoundDocument& clipboard,
    const std::string& presetName, Ofx::Progress* progress, std::mutex* settingsLock)
{
    // A scan releases its progress; one no scan took goes here.
    struct Unused {
        // The caller's progress is released here on every return path unless a scan took it.
        Ofx::Progress* progress;
        ~Unused()
        {
            if (progress)
                progress->release();
        }
    } unused { progress };
    const DocumentContext& context = clipboard.context();
    OwnedTransform<Ofx::Effect> made;
    try {
        made.reset(createEffect(context.effectModules(), splitEffectLocation(location)));
    } catch (const PluginFault& fault) {
        return std::string(fault.what());
    }
    if (!made)
        return cannotCreate;
    // The train keeps it from here; refused, it is released.
    Ofx::Effect* effect = made.get();
    // The raw pointer is kept before the move, because made is empty afterwards.
    if (!train.append(std::move(made)))
        return notAllowedNow;
    int flags = effect->Flags();
    if (flags & (Ofx::UsesClipboard | Ofx::RequiresClipboard)) {
        bool accepted = false;
        if (clipboard.length() > 0) {
            // The reader covers the whole clipboard, all channels (-1). The effect keeps it only
            // if setAuxiliary accepts it; otherwise it is destroyed here.
            auto* reader = new TransformReader(clipboard, 0, clipboard.length(), -1);
            accepted = effect->setAuxiliary(reader, 0);
            if (!accepted)
                reader->destroy();
        }
        // An empty or refused clipboard is fatal only for RequiresClipboard. With UsesClipboard
        // the effect runs without it.
        if (!accepted && (flags & Ofx::RequiresClipboard)) {
            dropLast(train);
            return needsClipboard;
        }
    }
    if (flags & (Ofx::WantsScan | Ofx::NeedsScan)) {
        // The scan gets the caller's progress or a new one. Clearing unused stops a second
        // release, since the scan releases the progress itself.
        Ofx::Progress* scanProgress = progress ? progress : new TrainProgress;
        unused.progress = nullptr;
        // A failed scan drops the effect only under NeedsScan. A WantsScan effect continues either
        // way.
        if (!effect->scan(*scanProgress) && (flags & Ofx::NeedsScan)) {
            dropLast(train);
            return scanFailed;
        }
    }
    // The lock stays held until return, so it covers the preset read.
    std::unique_lock<std::mutex> reading;
    if (settingsLock)
        reading = std::unique_lock<std::mutex>(*settingsLock);
    // With an empty name a missing default is not an error; only a named preset that fails to load
    // drops the effect.
    if (!loadPreset(context.settings(), effectPresetGroup, *effect, presetName) && !presetName.empty()) {
        dropLast(train);
        return presetFailed;
    }
    return std::nullopt;
}

std::optional<std::string> applyTrain(SoundDocument& document, Train& train, const std::string& undoName)
{
    // The train is reset before every run, so a train already played by a preview starts again
    // from its beginning.
    train.reset();
    double rate = document.rate();
    // Selection frames become seconds: 88200 at 44100 Hz gives 2.0.
    if (!document.applyEffect(undoName.c_str(), train, document.selectionStart / rate, document.selectionEnd / rate)
        && document.lastError() != Oerr::Cancelled) // the user's own cancel needs no message
        return std::string(Oerr::message(document.lastError()));
    return std::nullopt;
}

std::optional<std::string> runEffect(SoundDocument& document, const std::string& location, const std::string& presetName,
                                     const SettingsStep& settings)
{
    TrainEffect train(document);
    if (auto failure = createFromLocation(location, train, document.context().clipboard(), presetName))
        return failure;
    // createFromLocation succeeded, so the last transform is the new effect.
    auto& effect = dynamic_cast<Ofx::Effect&>(*train.last());
    if (settings && (effect.Flags() & Ofx::HasSettings)) {
        // The dialog's preview plays the train, whose end must rewind it
        // rather than destroy it.
        train.setOneShot(false);
        // A false from the settings step leaves the document untouched and returns no message.
        if (!settings(effect, train))
            return std::nullopt;
    }
    // The name is copied before the train runs the effect.
    std::string name = effect.Name();
    // This may append a transform after the effect, so train.last() is no longer the effect past
    // this point.
    keepUnselectedChannel(document, train, effect.Flags());
    return applyTrain(document, train, name);
}

std::optional<std::string> runChain(SoundDocument& document, const std::string& chainName)
{
    TrainEffect train(document);
    TrainChainBuilder builder(train, document.context().clipboard());
    if (auto failure = loadChain(document.context().settings(), chainName, builder))
        return failure;
    // A chain that appended no effects ends without an undo step.
    if (builder.effects() == 0)
        return std::nullopt;
    return applyTrain(document, train, chainUndoName);
}

std::optional<std::string> buildChain(const std::string& chainName, Train& train, SoundDocument& clipboard)
{
    // The train is left unrun; the caller applies it.
    TrainChainBuilder builder(train, clipboard);
    return loadChain(clipboard.context().settings(), chainName, builder);
}
