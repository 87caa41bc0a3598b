/*
 * Wraps a sound document in an editor window. It keeps selections inside the sound and titles the
 * window with the file's name, or an untitled name, plus " *" while the sound is modified. It
 * converts between frames per pixel and view ranges, and emits closing only when the base window
 * accepts the close. applyWaveOptions copies the editor's options into the wave display's options.
 */
#include "app/sound_child.h"

#include "base/time_text.h"
#include "soundwindow/wave_options.h"

#include <QCloseEvent>
#include <QFileInfo>

#include <cmath>

SoundChild::SoundChild(EditorContext& context, std::unique_ptr<SoundDocument> document, QWidget* parent)
    : SoundWindow(context, std::move(document), parent)
{
    setMinimumSize(240, 120);
    // Sets the first caption from the document at construction.
    documentChanged();
}

void SoundChild::setSelection(int64_t start, int64_t end)
{
    int64_t length = document().length();
    // With length 1000, (-5, 2000) becomes (0, 1000), and an end before the start is raised to the
    // start, so the selection is never reversed.
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, start, length);
    SoundWindow::setSelection(start, end);
}

void SoundChild::documentChanged()
{
    WaveDisplay::documentChanged();
    setWindowTitle(title() + (document().modified ? QStringLiteral(" *") : QString()));
}

QString SoundChild::title() const
{
    const SoundDocument& d = const_cast<SoundChild*>(this)->document();
    if (!d.fileName.empty())
        return QFileInfo(QString::fromStdString(d.fileName)).fileName();
    return untitled_;
}

void SoundChild::setUntitledName(const QString& name)
{
    untitled_ = name;
    documentChanged();
}

QString SoundChild::closeQuestion() const
{
    // The caption carries a mark of the modified state; the question names
    // the sound only.
    return QLatin1Char('"') + title() + QStringLiteral("\" ") + QString::fromUtf8("изменен.\n\nСохранить изменения?");
}

double SoundChild::framesPerPixel() const
{
    int usable = waveBox->mapping().width;
    // Gives 0 when the usable width is not positive, rather than dividing by it.
    return usable > 0 ? static_cast<double>(viewEnd() - viewStart()) / usable : 0.0;
}

bool SoundChild::zoomTo(double framesPerPixel)
{
    int usable = waveBox->mapping().width;
    int64_t length = document().length();
    if (usable <= 0 || length <= 0)
        return false;
    // With 100 pixels, 2.5 frames per pixel, length 1000 and a view of 0..400, the span is 250
    // around centre 200, so the view becomes 75..325. Clamping the span to 1..length keeps the
    // start's range 0..length-span from being empty.
    int64_t span = std::clamp<int64_t>(std::llround(framesPerPixel * usable), 1, length);
    int64_t centre = (viewStart() + viewEnd()) / 2;
    int64_t start = std::clamp<int64_t>(centre - span / 2, 0, length - span);
    return setView(start, start + span);
}

void SoundChild::closeEvent(QCloseEvent* event)
{
    // closing is emitted only when the base class accepted the close, for example when the user
    // did not cancel the save question.
    SoundWindow::closeEvent(event);
    if (event->isAccepted())
        emit closing();
}

void applyWaveOptions(const Options& options, WaveOptions& wave)
{
    wave.initialZoom = options.initialZoom;
    wave.overviewWaveform = options.drawOverview;
    wave.snapMarkers = options.zeroSnap;
    // The older mouse behaviour is the marker click mode: left click moves
    // the start marker, right click the finish.
    wave.markerClickMode = options.oldMouse;
    wave.mouseWheel = static_cast<WheelMode>(options.mouseWheel);
    wave.disableWaveformThread = (options.startupOptions & DisableWaveformThread) != 0;
    static constexpr TimeTextForm timeForms[timeAxisStyles] = { TimeTextForm::Seconds, TimeTextForm::Auto, TimeTextForm::Full };
    // Axis styles out of range fall back to the Auto time form and to no amplitude grid.
    wave.timeFormat = options.xAxis >= 0 && options.xAxis < timeAxisStyles ? timeForms[options.xAxis] : TimeTextForm::Auto;
    wave.amplitudeGrid = options.yAxis >= 0 && options.yAxis < amplitudeAxisStyles
        ? static_cast<AmplitudeGrid>(options.yAxis)
        : AmplitudeGrid::None;
}
