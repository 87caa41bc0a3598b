#pragma once

#include "audiofile/xiph_file.h"

#include <QWidget>

class QSpinBox;

// The "Opus" options form: the bit rate of the Opus type's settings.
class OpusOptionsForm final : public QWidget {
public:
    explicit OpusOptionsForm(QWidget* parent = nullptr);

    void load(const XiphFormat& settings);
    void store(XiphFormat& settings) const;

    QSpinBox* bitRate;
};

// The Opus type's options page over this form.
XiphOptionsPage* makeOpusOptionsPage(XiphFormat& settings);
