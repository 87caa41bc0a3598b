#pragma once

#include "soundwindow/peak_scanner.h"
#include "soundwindow/spectrogram_scanner.h"
#include "soundwindow/wave_geometry.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class WaveDisplay;
class WaveBox;

// The peak scan of one box: posts the finished columns to the interface
// thread, never touching the widget from the scan thread.
class BoxPeakScan : public PeakScanner {
public:
    BoxPeakScan(SoundDocument& document, WaveBox& box)
        : PeakScanner(document)
        , box_(box)
    {
    }
    ~BoxPeakScan() override { terminate(); }

protected:
    void columnsFinished(int32_t first, int32_t last) override;

private:
    WaveBox& box_;
};

// The spectral view's scan of one box, posting finished columns as the
// peak scan does.
class BoxSpectrogramScan : public SpectrogramScanner {
public:
    BoxSpectrogramScan(SoundDocument& document, WaveBox& box)
        : SpectrogramScanner(document)
        , box_(box)
    {
    }
    ~BoxSpectrogramScan() override { terminate(); }

protected:
    void columnsFinished(int32_t first, int32_t last) override;

private:
    WaveBox& box_;
};

// The main wave box: the visible range of every channel, drawn from the
// column peaks into a cached picture; markers, the selection frame and the
// cursors are drawn over the picture, so moving them repaints thin strips.
class WaveBox : public QWidget {
    Q_OBJECT
public:
    enum DragState { Idle, Selecting, LeftPressed, MovingStart, MovingFinish, RightPressed, RightDragging, Editing };

    WaveBox(WaveDisplay& form, QWidget* parent);
    ~WaveBox() override;

    virtual int64_t viewStart() const;
    virtual int64_t viewEnd() const;
    int64_t viewLength() const { return viewEnd() - viewStart(); }

    void setPlayCursor(int64_t frame);
    void setRecordCursor(int64_t frame);
    int64_t playCursor() const { return playCursor_; }
    void recomputePeaks();
    // The picture must be drawn again (selection, colours, amplitude); the
    // peaks stay.
    void invalidatePicture();
    // Repaints the columns of a marker line that moved.
    void markerMoved(int64_t before, int64_t after);

    FrameMapping mapping() const;
    AmplitudeMapping rows(int channel) const;
    int channelAreas() const { return channelAreas_; }
    BoxPeakScan& boxer() { return boxer_; }
    int scansRequested() const { return scansRequested_; }
    DragState dragState() const { return dragState_; }
    bool scanComplete() const;

    void columnsReady(int32_t first, int32_t last);

    // The spectral view in place of the waveform: each channel's spectrum
    // over the visible range, with the selection, cues and cursors over it.
    void setSpectral(bool on);
    bool spectral() const { return spectrum_ != nullptr; }
    // Null while the waveform is shown.
    const BoxSpectrogramScan* spectrogram() const { return spectrum_.get(); }
    void spectrumReady(int32_t first, int32_t last);

    // A line of the amplitude grid at its row, with its label's place and
    // text; a label that would touch another or leave its channel's area
    // has no place (a null rectangle).
    struct GridLine {
        int row;
        QRect label;
        QString text;
    };
    std::vector<GridLine> amplitudeGrid() const;
    // The spectral view's: round frequencies, in Hz ("1k" for 1000).
    std::vector<GridLine> frequencyGrid() const;
    static constexpr int labelLeft = 2;

protected:
    virtual void drawBackground(QPainter& painter, int x0, int x1);
    virtual void drawWave(QPainter& painter, int x0, int x1);
    virtual void drawExtras(QPainter& painter);
    // The grid's labels whose place meets columns x0 to x1, drawn whole.
    void drawGridLabels(QPainter& painter, int x0, int x1);
    // The overview is too low for an amplitude grid.
    virtual bool drawsAmplitudeGrid() const { return true; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    const QColor& colour(int role) const;

    WaveDisplay& form_;
    SoundDocument& document_;
    virtual float lowAmplitude() const;
    virtual float highAmplitude() const;
    void drawColumns(int x0, int x1);
    void drawTrace(QPainter& painter, int channel, int x0, int x1);
    void drawSpectrum(QPainter& painter, int channel, int x0, int x1);
    void ensureSpectrum();
    void columnStrip(int x, int widthPixels = 1);

private:
    struct ScanKey {
        int64_t start = -1, length = -1, soundLength = -1;
        int width = -1;
        uint64_t generation = 0;
        bool operator==(const ScanKey&) const = default;
    };
    ScanKey wantedScan() const;
    void ensureScan();
    void scrollTick();
    void setMarkerFromPointer(int x, bool release);
    int nearMarker(int x) const;
    bool isEditedChannel(int channel) const;
    // Drawing samples by hand, at one frame per pixel or closer.
    bool canEditAt(QPoint at, int& channel) const;
    void editTo(QPoint at);
    void commitEdit();
    void discardEdit();
    int channelAt(int y) const;
    // Splits the box into one area per channel shown.
    void layoutChannels();

    BoxPeakScan boxer_;
    std::unique_ptr<BoxSpectrogramScan> spectrum_;
    SpectrogramRequest spectrumWanted_;
    uint64_t spectrumGeneration_ = 0;
    QTimer scrollTimer_;
    QImage picture_;
    bool pictureValid_ = false;
    ScanKey scanned_;
    bool refused_ = false;
    int scansRequested_ = 0;
    QRect channelRect_[2];
    int channelAreas_ = 1;
    int64_t playCursor_ = -1, recordCursor_ = -1;
    int64_t recordDrawn_ = 0;
    int pressColumn_ = 0, pressRow_ = 0;
    int pointerColumn_ = 0;
    DragState dragState_ = Idle;
    QRect frame_; // the selection frame while dragging
    int editChannel_ = 0;
    int editFirstColumn_ = -1, editLastColumn_ = -1;
    int lastEditX_ = 0;
    float lastEditValue_ = 0;
};
