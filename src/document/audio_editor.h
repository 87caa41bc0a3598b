#pragma once

#include "storage/virtual_sound.h"

// The sound document. Its editing operations grow here; readers and trains
// use the VirtualSound it is built on (AudioEditor::Reader is that reader).
class AudioEditor : public VirtualSound {
public:
    using VirtualSound::VirtualSound;
};
