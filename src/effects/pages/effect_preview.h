#pragma once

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

// None: the dialogs hide their preview buttons. Not owned.
void setEffectPreview(EffectPreview* preview);
EffectPreview* effectPreview();
