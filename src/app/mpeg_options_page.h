#pragma once

#include "audiofile/mpeg.h"
#include "audiofile/mpeg_format.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

// The "MP3" options form: rate, channel mode, bit rate range, VBR quality
// and the header's flags of the MPEG type's settings.
class MpegOptionsForm final : public QWidget {
public:
    explicit MpegOptionsForm(QWidget* parent = nullptr);

    void load(const MpegFormat& settings);
    // False, after saying why, when the bit rates cannot be a range.
    bool store(MpegFormat& settings);

    QComboBox* rate;
    QComboBox* channel;
    QComboBox* bitRate;
    QComboBox* maxRate;
    QLabel* maxRateLabel;
    QComboBox* vbrMode;
    QCheckBox* isPrivate;
    QCheckBox* includeCrc;
    QCheckBox* copyright;
    QCheckBox* original;

private:
    // The bit rates of the chosen rate's MPEG version, keeping the choices.
    void rateChange();
    void vbrChange();
    static void selectBitRate(QComboBox* box, int bitRate);
};

// The MPEG type's options page over this form, for Mpeg::setPageMaker.
MpegOptionsPage* makeMpegOptionsPage(MpegFormat& settings);
