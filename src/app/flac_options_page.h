#pragma once

#include "audiofile/xiph_file.h"

#include <QWidget>

class QComboBox;
class QSpinBox;

// The "FLAC" options form: the sample size and the compression level of
// the FLAC type's settings.
class FlacOptionsForm final : public QWidget {
public:
    explicit FlacOptionsForm(QWidget* parent = nullptr);

    void load(const XiphFormat& settings);
    void store(XiphFormat& settings) const;

    QComboBox* bits;
    QSpinBox* level;
};

// The FLAC type's options page over this form, for XiphFile::setPageMaker.
XiphOptionsPage* makeFlacOptionsPage(XiphFormat& settings);
