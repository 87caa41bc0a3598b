/*
 * Hosts one visual in a Qt widget and keeps the Ovp::State that visual sees. The visual thread
 * calls render, which fills the render context under the picture's lock, lets the visual draw into
 * the VisualPicture and then queues an update. paintEvent copies that picture onto the widget. The
 * setters and resizeEvent change state_ under the same lock and pass changeState a mask of flags
 * naming what changed. An exception from any visual call sets failed_ and writes "Exception" into
 * the picture, and every later call to that visual is skipped until setVisual attaches one again.
 */
#include "visuals/visual_window.h"

#include "visuals/gl_surface.h"

#include <QMouseEvent>
#include <QPainter>

VisualWindow::VisualWindow(int channelView, bool withOpenGl, QWidget* parent)
    : QWidget(parent)
{
    // Width and height start at 2 to match picture_.resize(2, 2) below, so the state and the
    // picture agree until the first resizeEvent sets the real size.
    state_.width = 2;
    state_.height = 2;
    state_.channelView = channelView;
    // paintEvent fills the whole rect black or shows the picture, so Qt is told it need not erase
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking lets mouseMoveEvent arrive with no button held, so the visual gets MouseMoved and
    // MouseEntered while the pointer only hovers.
    setMouseTracking(true);
    setMinimumSize(16, 16);
    picture_.resize(2, 2);
    // gl_ stays empty when withOpenGl is false or create gives nothing, and the context then
    // carries a null glContext; openGlAvailable reports this.
    if (withOpenGl)
        gl_ = GlSurface::create();
    context_.glContext = gl_.get();
}

VisualWindow::~VisualWindow()
{
    // The lock keeps the visual from being destroyed while the visual thread is inside render or
    // renderNow.
    std::lock_guard held(picture_.lock());
    visual_.reset();
}

void VisualWindow::setVisual(VisualPointer visual, const std::string& fullName)
{
    QString caption;
    {
        std::lock_guard held(picture_.lock());
        // Passing the visual already attached keeps it, but it is still sent AttachedState again
        // and its failed mark is cleared.
        if (visual.get() != visual_.get())
            visual_ = std::move(visual);
        visualName_ = fullName;
        // Clearing failed_ lets a visual that threw be attached again and tried afresh.
        failed_ = false;
        // The new visual hears the pointer enter before its first move.
        mouseInside_ = false;
        trackLeave_ = false;
        if (visual_) {
            // A plug-in's visual may throw from any call: it is then shown
            // failed, as when render throws.
            try {
                // Only visuals with the WantsLeave flag get MouseLeft from leaveEvent.
                trackLeave_ = visual_->Flags() & Ovp::WantsLeave;
                visual_->stateChanged(state_, Ovp::AttachedState);
                caption = QString::fromUtf8(visual_->Name());
            } catch (...) {
                markFailed();
            }
        }
    }
    // The caption stays empty when there is no visual or it threw. The title and the signal are
    // set after the lock is released.
    setWindowTitle(caption);
    emit captionChanged(caption);
    update();
}

void VisualWindow::changeState(int flags)
{
    // Callers hold the picture's lock. Nothing is sent when there is no visual or it has failed,
    // but state_ has already been changed by the caller.
    if (!visual_ || failed_)
        return;
    try {
        visual_->stateChanged(state_, flags);
    } catch (...) {
        markFailed();
    }
}

// The visual thread copies the state while it renders: the setters change
// it under the picture's lock.
void VisualWindow::setFormat(int rate, int channels)
{
    std::lock_guard held(picture_.lock());
    int flags = 0;
    // Both changes can go out in one call. For example, 44100 to 48000 with the same channel count
    // sends RateChanged alone, and no call is made when neither changed.
    if (rate != state_.rate)
        flags |= Ovp::RateChanged;
    if (channels != state_.channels)
        flags |= Ovp::ChannelsChanged;
    state_.rate = rate;
    state_.channels = channels;
    if (flags)
        changeState(flags);
}

void VisualWindow::setChannelView(int view)
{
    std::lock_guard held(picture_.lock());
    if (view == state_.channelView)
        return;
    state_.channelView = view;
    changeState(Ovp::ChannelViewChanged);
}

void VisualWindow::setPlayState(PlayState playState)
{
    std::lock_guard held(picture_.lock());
    // The state keeps the play state as an int32_t, so the enum is compared and stored through a
    // cast.
    if (static_cast<int32_t>(playState) == state_.playState)
        return;
    state_.playState = static_cast<int32_t>(playState);
    changeState(Ovp::PlayStateChanged);
}

void VisualWindow::setRecordState(RecordingState recordState)
{
    std::lock_guard held(picture_.lock());
    if (static_cast<int32_t>(recordState) == state_.recordState)
        return;
    state_.recordState = static_cast<int32_t>(recordState);
    changeState(Ovp::RecordStateChanged);
}

void VisualWindow::setFrameRate(int rate)
{
    std::lock_guard held(picture_.lock());
    if (rate == state_.frameRate)
        return;
    state_.frameRate = rate;
    changeState(Ovp::FrameRateChanged);
}

void VisualWindow::setLists(const void* infoList, const void* cueList)
{
    std::lock_guard held(picture_.lock());
    int flags = 0;
    // The lists are compared by pointer only, so new contents behind the same pointer raise no
    // flag.
    if (infoList != state_.infoList)
        flags |= Ovp::InfoListChanged;
    if (cueList != state_.cueList)
        flags |= Ovp::CueListChanged;
    state_.infoList = infoList;
    state_.cueList = cueList;
    if (flags)
        changeState(flags);
}

void VisualWindow::render(double time, const float* frames, const float* spectrum, int transport)
{
    bool show = false;
    {
        std::lock_guard held(picture_.lock());
        // Until the widget has been painted once, render draws nothing and returns.
        if (!painted_)
            return;
        // show is true when the visual's render reports it drew, or when it threw, so the
        // "Exception" text reaches the screen.
        show = visual_ && !failed_ && renderLocked(time, frames, spectrum, transport);
    }
    // The picture is shown by the interface thread; a call queued for a
    // window that is gone is dropped with it.
    if (show)
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void VisualWindow::renderNow(double time, const float* frames, const float* spectrum, int transport)
{
    // Unlike render, this ignores painted_ and never queues an update; it only refreshes the
    // picture.
    std::lock_guard held(picture_.lock());
    if (visual_ && !failed_)
        renderLocked(time, frames, spectrum, transport);
}

bool VisualWindow::renderLocked(double time, const float* frames, const float* spectrum, int transport)
{
    // The context is refilled each frame. The size comes from the picture, not from state_, so the
    // visual draws to the buffer it is given.
    context_.dc = picture_.image();
    context_.bits = picture_.bits();
    context_.time = time;
    context_.frames = frames;
    context_.spectrum = spectrum;
    context_.transport = transport;
    // The visual gets a copy of the state, so setters running between frames never change what a
    // render call sees.
    context_.state = state_;
    context_.state.width = picture_.width();
    context_.state.height = picture_.height();
    bool drawn = false;
    try {
        drawn = visual_->render(context_);
    } catch (...) {
        markFailed();
        // A throw counts as drawn, so render queues an update and the failure text is shown.
        drawn = true;
    }
    return drawn;
}

void VisualWindow::markFailed()
{
    failed_ = true;
    QPainter painter(picture_.image());
    // Text is drawn through the transform VisualPicture::flipped gives for the picture height.
    // Black goes at (1,1) and white at (0,0), giving white text with a black shadow one pixel down
    // and right.
    painter.setTransform(VisualPicture::flipped(picture_.height()));
    const QRect box(1, 1, picture_.width(), picture_.height());
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Exception"));
    painter.setPen(Qt::white);
    painter.drawText(box.translated(-1, -1), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Exception"));
}

void VisualWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The lock is held while painting so the visual thread can't write the picture mid-copy.
    std::lock_guard held(picture_.lock());
    // A black fill stands in when there is no visual or the picture has a zero side.
    if (!visual_ || picture_.width() == 0 || picture_.height() == 0)
        painter.fillRect(rect(), Qt::black);
    else
        picture_.show(painter);
    // The first paint opens render, which returns early until then.
    painted_ = true;
}

void VisualWindow::resizeEvent(QResizeEvent*)
{
    std::lock_guard held(picture_.lock());
    int flags = 0;
    // An unchanged size sends nothing. Each changed side adds its flag, so a width-only change
    // sends WidthChanged alone.
    if (width() != picture_.width())
        flags |= Ovp::WidthChanged;
    if (height() != picture_.height())
        flags |= Ovp::HeightChanged;
    if (!flags)
        return;
    picture_.resize(width(), height());
    // The state takes its size back from the picture after the resize, not from the widget.
    state_.width = picture_.width();
    state_.height = picture_.height();
    changeState(flags);
}

void VisualWindow::sendMouse(int code, QPoint at, bool leftDown)
{
    // Unlike changeState, this takes the lock itself, because the event handlers call it without
    // it.
    std::lock_guard held(picture_.lock());
    if (!visual_ || failed_)
        return;
    Ovp::MouseEvent event;
    event.code = code;
    event.x = at.x();
    event.y = at.y();
    event.leftDown = leftDown ? 1 : 0;
    try {
        visual_->mouse(event);
    } catch (...) {
        markFailed();
    }
}

void VisualWindow::enterEvent(QEnterEvent* event)
{
    // Enter and the first move can both announce the pointer. mouseInside_ lets only the first
    // send MouseEntered, and setVisual clears it so a new visual hears one too.
    if (!mouseInside_) {
        mouseInside_ = true;
        sendMouse(Ovp::MouseEntered, event->position().toPoint(), event->buttons() & Qt::LeftButton);
    }
    QWidget::enterEvent(event);
}

void VisualWindow::leaveEvent(QEvent* event)
{
    if (mouseInside_) {
        mouseInside_ = false;
        if (trackLeave_)
            sendMouse(Ovp::MouseLeft, mapFromGlobal(QCursor::pos()), false);
    }
    QWidget::leaveEvent(event);
}

void VisualWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouseInside_) {
        mouseInside_ = true;
        sendMouse(Ovp::MouseEntered, event->position().toPoint(), event->buttons() & Qt::LeftButton);
    }
    sendMouse(Ovp::MouseMoved, event->position().toPoint(), event->buttons() & Qt::LeftButton);
    QWidget::mouseMoveEvent(event);
}

void VisualWindow::mousePressEvent(QMouseEvent* event)
{
    // Only the left button reaches the visual; other buttons go straight to QWidget.
    if (event->button() == Qt::LeftButton)
        sendMouse(Ovp::MousePressed, event->position().toPoint(), true);
    QWidget::mousePressEvent(event);
}

void VisualWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        sendMouse(Ovp::MouseReleased, event->position().toPoint(), false);
    QWidget::mouseReleaseEvent(event);
}
