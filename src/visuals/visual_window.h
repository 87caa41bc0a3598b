#pragma once

#include "engine/visual_manager.h"
#include "ostrevan/visual.h"
#include "visuals/transport_state.h"
#include "visuals/visual_picture.h"

#include <QWidget>

#include <memory>
#include <string>

class GlSurface;

// One window a visual draws into. The visual thread calls render; the
// interface thread shows the picture and passes state changes and the
// mouse on. Both hold the picture's lock while they touch the visual.
class VisualWindow : public QWidget {
    Q_OBJECT
public:
    // channelView: 1 left, 2 right, 3 both. Without OpenGL (withOpenGl
    // false, or no context could be made), GL visuals say so.
    explicit VisualWindow(int channelView, bool withOpenGl = true, QWidget* parent = nullptr);
    ~VisualWindow() override;

    void setVisual(VisualPointer visual, const std::string& fullName);
    Ovp::Visual* visual() const { return visual_.get(); }
    const std::string& visualName() const { return visualName_; }
    bool openGlAvailable() const { return gl_ != nullptr; }

    void setFormat(int rate, int channels);
    void setChannelView(int view);
    void setPlayState(PlayState state);
    void setRecordState(RecordingState state);
    void setFrameRate(int rate);
    void setLists(const void* infoList, const void* cueList);
    const Ovp::State& state() const { return state_; }

    // From the visual thread: draws one frame and, when the visual asks,
    // has the interface thread show it. Nothing before the first paint.
    void render(double time, const float* frames, const float* spectrum, int transport);
    bool failed() const { return failed_; }

    // For tests and pictures: the picture under its lock.
    VisualPicture& picture() { return picture_; }
    // Renders whether or not the window was painted yet.
    void renderNow(double time, const float* frames, const float* spectrum, int transport);

signals:
    void captionChanged(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // With the picture's lock held.
    void changeState(int flags);
    bool renderLocked(double time, const float* frames, const float* spectrum, int transport);
    void sendMouse(int code, QPoint at, bool leftDown);
    void markFailed();

    VisualPicture picture_;
    VisualPointer visual_;
    Ovp::RenderContext context_;
    Ovp::State state_;
    std::unique_ptr<GlSurface> gl_;
    std::string visualName_;
    bool painted_ = false;
    bool failed_ = false;
    bool mouseInside_ = false;
    bool trackLeave_ = false;
};
