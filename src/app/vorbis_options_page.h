#pragma once

#include "audiofile/xiph_file.h"

#include <QWidget>

class QSpinBox;

// The "Ogg Vorbis" options form: the quality of the Ogg Vorbis type's
// settings.
class VorbisOptionsForm final : public QWidget {
public:
    explicit VorbisOptionsForm(QWidget* parent = nullptr);

    void load(const XiphFormat& settings);
    void store(XiphFormat& settings) const;

    QSpinBox* quality;
};

// The Ogg Vorbis type's options page over this form.
XiphOptionsPage* makeVorbisOptionsPage(XiphFormat& settings);
