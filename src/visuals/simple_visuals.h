#pragma once

#include "visuals/builtin_visual.h"

#include <QImage>

// "Blank": the button face colour once after each state change.
class BlankVisual final : public CanvasVisual {
public:
    BlankVisual()
        : CanvasVisual(BuiltinKind::Blank)
    {
    }

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;
};

// "Time and Status": the sound's time, and the play and record states as
// pulsing icons.
class StatusVisual final : public CanvasVisual {
public:
    StatusVisual()
        : CanvasVisual(BuiltinKind::Status)
    {
    }

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;

private:
    void drawPlayIcon(QPainter& painter, const QRect& box);
    void drawRecordIcon(QPainter& painter, const QRect& box);

    long long tenths_ = -2;
    int shownPlay_ = -1;
    int shownRecord_ = -1;
    int pulse_ = 0;
};

// "Blowing Inferno": the spectrum rising as flames that blow up and right.
class InfernoVisual final : public CanvasVisual {
public:
    InfernoVisual()
        : CanvasVisual(BuiltinKind::Inferno)
    {
    }

protected:
    bool paint(Ovp::RenderContext& context, QPainter& painter) override;

private:
    void buildGradient();

    QImage gradient_; // one column, top-down
    int gradientHeight_ = -1;
    int quietRefreshes_ = 0;
};
