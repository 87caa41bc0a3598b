/*
 * Builds the settings pages of four dynamics effects: expander/compressor, maximize, silence
 * reduction and click removal. Each constructor lays out frames, lists and switches, then connects
 * every change to a step that writes the controls' values into the effect the page holds by
 * reference. showSettings goes the other way: it fills the controls from the effect inside a
 * Showing guard, so the signals those setters raise are ignored. The expander and silencer pages
 * rebuild a whole Settings value and pass it on only if the effect's held() accepts it. The
 * expander page also hands that value to its curve.
 */
#include "effects/pages/dynamics_pages.h"

#include "controls/value_frames.h"
#include "effects/declick.h"
#include "effects/expander.h"
#include "effects/maximize.h"
#include "effects/pages/compressor_graph.h"
#include "effects/silencer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

// Attack times in seconds, offered beside the attack field. Each item keeps its exact value as
// data, so showSettings finds an item only when the effect's attack equals one of these numbers.
// Otherwise findData gives -1 and the list shows no choice.
constexpr std::array<double, 8> listedAttacks { 0.025, 0.050, 0.075, 0.100, 0.150, 0.200, 0.300, 0.500 };

// Gives every frame on these pages the same prompt, value and fader widths, so captions and fields
// line up from row to row. The caption is read as UTF-8 because the captions passed in are
// Cyrillic literals.
void arrange(NumberFrame* frame, const char* name, const char* caption, double minimum, double maximum, int decimals)
{
    frame->setObjectName(QString::fromLatin1(name));
    frame->setCaption(QString::fromUtf8(caption));
    frame->setLimits(minimum, maximum);
    frame->setDecimal(decimals);
    frame->setPromptWidth(150);
    frame->setValueWidth(80);
    frame->fader_->setMinimumWidth(120);
}

// Takes the page's natural size but never narrower than the given width, and the height stays what
// the rows ask for. A hint of 400×250 with width 720 gives 720×250. That size becomes both the
// minimum and the current size, replacing the 334×120 minimum the base form set.
void fitToRows(QWidget* page, int width)
{
    const QSize wanted = page->sizeHint().expandedTo(QSize(width, 0));
    page->setMinimumSize(wanted);
    page->resize(wanted);
}

} // namespace

// Turns a linear peak into dB with 20·log10, which has no finite value at zero or below, so such
// peaks show as -200 dB. The %+ format always prints the sign: 1.0 gives "1.0000 (+0.00dB)" and
// 0.5 gives "0.5000 (-6.02dB)".
QString peakText(double peak)
{
    const double db = peak > 0 ? 20 * std::log10(peak) : -200.0;
    return QString::asprintf("%.4f (%+.2fdB)", peak, db);
}

ExpanderPage::ExpanderPage(ExpanderEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , expander_(effect)
{
    auto* columns = new QHBoxLayout(this);
    auto* layout = new QVBoxLayout;
    columns->addLayout(layout, 1);
    mode = new QComboBox(this);
    mode->setObjectName(QStringLiteral("Mode"));
    // Item order matters: index 0 means expand and index 1 compress, both in showSettings and in
    // settingsChange.
    mode->addItem(QStringLiteral("Расширение"));
    mode->addItem(QStringLiteral("Сужение"));
    layout->addWidget(mode);

    multiplier = new LevelFrame(this);
    arrange(multiplier, "Multiplier", "Множитель (Дб):", -60, 12, 2);
    layout->addWidget(multiplier);
    threshold = new LevelFrame(this);
    arrange(threshold, "Threshold", "Порог (Дб):", -60, 0, 2);
    layout->addWidget(threshold);

    auto* attackRow = new QHBoxLayout;
    attack = new NumberFrame(this);
    arrange(attack, "Attack", "Атака (сек):", 0, ExpanderEffect::longestTime, 3);
    attackList = new QComboBox(this);
    attackList->setObjectName(QStringLiteral("AttackList"));
    for (double seconds : listedAttacks)
        attackList->addItem(QString::number(seconds, 'f', 3), seconds);
    attackRow->addWidget(attack, 1);
    attackRow->addWidget(attackList);
    layout->addLayout(attackRow);
    release = new NumberFrame(this);
    arrange(release, "Release", "Восстановление (сек):", 0, ExpanderEffect::longestTime, 3);
    layout->addWidget(release);

    auto* switches = new QHBoxLayout;
    anticipate = new QCheckBox(QStringLiteral("Упреждение атаки"), this);
    anticipate->setObjectName(QStringLiteral("Anticipate"));
    smoother = new QCheckBox(QStringLiteral("Сглаживание"), this);
    smoother->setObjectName(QStringLiteral("Smoother"));
    switches->addWidget(anticipate);
    switches->addWidget(smoother);
    switches->addStretch(1);
    layout->addLayout(switches);
    layout->addStretch(1);

    graph = new CompressorGraph(this);
    graph->setObjectName(QStringLiteral("Graph"));
    columns->addWidget(graph);
    fitToRows(this, 720);

    for (NumberFrame* frame :
        { static_cast<NumberFrame*>(multiplier), static_cast<NumberFrame*>(threshold), attack, release })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
    // activated fires only on a user's choice, not when showSettings sets the index. The check
    // boxes' toggled fires either way, which the showing_ test in settingsChange covers.
    connect(mode, &QComboBox::activated, this, [this] { settingsChange(); });
    connect(anticipate, &QCheckBox::toggled, this, [this] { settingsChange(); });
    connect(smoother, &QCheckBox::toggled, this, [this] { settingsChange(); });
    // Picking a listed attack writes it into the attack field first, so settingsChange reads the
    // chosen number from the field along with everything else.
    connect(attackList, &QComboBox::activated, this, [this](int index) {
        attack->setValue(attackList->itemData(index).toDouble());
        settingsChange();
    });
}

void ExpanderPage::showSettings()
{
    Showing showing(*this);
    const ExpanderEffect::Settings settings = expander_.settings();
    mode->setCurrentIndex(settings.expand ? 0 : 1);
    multiplier->setVolume(settings.multiplier);
    threshold->setVolume(settings.threshold);
    attack->setValue(settings.attack);
    attackList->setCurrentIndex(attackList->findData(settings.attack));
    release->setValue(settings.release);
    anticipate->setChecked(settings.anticipate != 0);
    smoother->setChecked(settings.smooth != 0);
    // The curve is set here directly because settingsChange returns early while showing_ is set.
    graph->setSettings(settings);
}

void ExpanderPage::settingsChange()
{
    if (showing_)
        return;
    ExpanderEffect::Settings settings;
    settings.expand = mode->currentIndex() == 0 ? 1 : 0;
    settings.multiplier = multiplier->volume();
    settings.threshold = threshold->volume();
    settings.attack = attack->value();
    settings.release = release->value();
    settings.anticipate = anticipate->isChecked() ? 1 : 0;
    settings.smooth = smoother->isChecked() ? 1 : 0;
    // A combination held() rejects is dropped whole. The effect and the curve keep their previous
    // settings, while the controls go on showing the rejected values.
    if (!ExpanderEffect::held(settings))
        return;
    expander_.setSettings(settings);
    graph->setSettings(settings);
}

MaximizePage::MaximizePage(MaximizeEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , maximize_(effect)
{
    auto* layout = new QVBoxLayout(this);
    volumeFrame = new LevelFrame(this);
    // The target level runs from -80 to 0 dB. Its change goes straight into the effect, with no
    // held() check.
    arrange(volumeFrame, "VolumeFrame", "Максимум (Дб):", -80, 0, 2);
    layout->addWidget(volumeFrame);
    auto* peaks = new QGridLayout;
    leftPeak = new QLabel(this);
    leftPeak->setObjectName(QStringLiteral("LeftPeak"));
    rightPeak = new QLabel(this);
    rightPeak->setObjectName(QStringLiteral("RightPeak"));
    for (QLabel* label : { leftPeak, rightPeak })
        label->setTextFormat(Qt::PlainText);
    peaks->addWidget(new QLabel(QStringLiteral("Пик слева:"), this), 0, 0);
    peaks->addWidget(leftPeak, 0, 1);
    peaks->addWidget(new QLabel(QStringLiteral("Пик справа:"), this), 1, 0);
    peaks->addWidget(rightPeak, 1, 1);
    peaks->setColumnStretch(1, 1);
    layout->addLayout(peaks);
    layout->addStretch(1);
    fitToRows(this, 460);
    connect(volumeFrame, &NumberFrame::changed, this, [this] {
        if (!showing_)
            maximize_.setTarget(volumeFrame->volume());
    });
}

void MaximizePage::showSettings()
{
    Showing showing(*this);
    volumeFrame->setVolume(maximize_.target());
    const auto scanned = maximize_.scanned();
    auto show = [](QLabel* label, const MaximizeEffect::ChannelScan& scan) {
        label->setText(peakText(scan.peak) + QStringLiteral(" @ ") + QString::number(scan.peakTime, 'f', 3)
            + QStringLiteral(" сек"));
    };
    // Each label reads like "0.5000 (-6.02dB) @ 1.250 сек" for a peak of 0.5 found at 1.25 s. The
    // right label is filled from scanned[1] even for a single channel and is then only greyed out.
    show(leftPeak, scanned[0]);
    show(rightPeak, scanned[1]);
    rightPeak->setEnabled(maximize_.channels() > 1);
}

SilenceReductionPage::SilenceReductionPage(SilencerEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , silencer_(effect)
{
    auto* layout = new QVBoxLayout(this);
    minimumLength = new NumberFrame(this);
    arrange(minimumLength, "MinimumLength", "Минимальная длина (сек):", SilencerEffect::shortestLength,
        SilencerEffect::longestLength, 2);
    layout->addWidget(minimumLength);
    threshold = new LevelFrame(this);
    arrange(threshold, "Threshold", "Порог (Дб):", -60, 0, 2);
    layout->addWidget(threshold);
    layout->addStretch(1);
    fitToRows(this, 460);
    for (NumberFrame* frame : { minimumLength, static_cast<NumberFrame*>(threshold) })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
}

void SilenceReductionPage::showSettings()
{
    Showing showing(*this);
    const SilencerEffect::Settings settings = silencer_.settings();
    minimumLength->setValue(settings.keepLength);
    threshold->setVolume(settings.threshold);
}

// The page joins a shortened run over the same length it keeps.
void SilenceReductionPage::settingsChange()
{
    if (showing_)
        return;
    SilencerEffect::Settings settings;
    settings.keepLength = minimumLength->value();
    settings.joinLength = settings.keepLength;
    settings.threshold = threshold->volume();
    // Only settings that held() accepts reach the silencer; others leave its previous settings in
    // place.
    if (SilencerEffect::held(settings))
        silencer_.setSettings(settings);
}

PopClickPage::PopClickPage(DeclickEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , declick_(effect)
{
    auto* layout = new QVBoxLayout(this);
    tolerance = new NumberFrame(this);
    // The effect keeps sensitivity as a fraction, while the field shows it in whole per cent, so
    // its limits are the effect's bounds times 100.
    arrange(tolerance, "Tolerance", "Допуск (%):", DeclickEffect::leastSensitivity * 100,
        DeclickEffect::mostSensitivity * 100, 0);
    layout->addWidget(tolerance);
    layout->addStretch(1);
    fitToRows(this, 460);
    connect(tolerance, &NumberFrame::changed, this, [this] {
        if (!showing_)
            declick_.setSensitivity(tolerance->value() * 0.01);
    });
}

void PopClickPage::showSettings()
{
    Showing showing(*this);
    // A sensitivity of 0.35 shows as 35. The guard keeps this from being written back through the
    // changed handler.
    tolerance->setValue(declick_.sensitivity() * 100);
}
