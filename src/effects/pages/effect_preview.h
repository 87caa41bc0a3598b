#pragma once

class ConfigStore;
class Train;

// What a settings dialog plays its preview through: the output device in
// the editor, a script in tests. The train stays the dialog's; the player
// only reads it until stop.
class EffectPreview {
public:
    virtual ~EffectPreview() = default;
    virtual bool play(Train& train) = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
};

// What the editor hands its effect dialogs: the store their presets live
// in, the player their previews go through (none hides the preview
// buttons; not owned) and whether OK keeps the settings as the effect's
// "Default" preset.
struct EffectDialogContext {
    ConfigStore& settings;
    EffectPreview* previewPlayer = nullptr;
    bool updateDefaultPreset = false;
};
