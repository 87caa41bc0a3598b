/*
 * Builds the settings pages of the built-in visuals. Each VisualPage wraps a form bound by
 * reference to one visual: showSettings copies the visual's settings into the widgets when the
 * page is made. Most forms push every change to the visual as soon as a control changes; the range
 * form has no such connections and sends its values only through applyPage. VisualPage passes the
 * host's window, show, hide, apply, resize and size calls on to its form and deletes the form with
 * itself. The factories at the end pair each form with its help key.
 */
#include "visuals/visual_pages.h"

#include "controls/messages.h"
#include "visuals/gl_visuals.h"
#include "visuals/level_visuals.h"
#include "visuals/spectrum_visuals.h"
#include "visuals/wave_visuals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

VisualPageForm::VisualPageForm(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(300, 120);
}

VisualPage::VisualPage(VisualPageForm* form, const char* helpKey)
    : form_(form)
    , helpKey_(helpKey)
{
    // The widgets are filled before adjustSize so the size is measured on the populated form.
    form_->showSettings();
    form_->adjustSize();
}

VisualPage::~VisualPage()
{
    // The page owns its form, which is deleted with it even after window() has reparented it.
    delete form_.data();
}

void* VisualPage::window(void* parent)
{
    // The host's window handle is taken to be a QWidget, and the form is shown inside it.
    form_->setParent(static_cast<QWidget*>(parent));
    return form_;
}

void VisualPage::show()
{
    form_->show();
}

void VisualPage::hide()
{
    form_->hide();
}

bool VisualPage::apply()
{
    return form_->applyPage();
}

void VisualPage::resize(int width, int)
{
    // Centres the form across the host: at 500 wide a 300 px form sits at x 100; a narrower host
    // puts it at 0. The height is not used.
    form_->move(width > form_->width() ? (width - form_->width()) / 2 : 0, 0);
}

int VisualPage::width()
{
    return form_->width();
}

int VisualPage::height()
{
    return form_->height();
}

namespace {

QDoubleSpinBox* secondsBox(QWidget* parent, double minimum, double maximum, const char* name)
{
    // Seconds with two decimals, stepping by a tenth.
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setDecimals(2);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" s"));
    return box;
}

class LevelForm final : public VisualPageForm {
public:
    explicit LevelForm(LevelVisual& visual)
        : visual_(visual)
    {
        auto* layout = new QFormLayout(this);
        decay_ = secondsBox(this, decayTimeMinimum, decayTimeMaximum, "DecayTime");
        peak_ = secondsBox(this, 0, peakTimeMaximum, "PeakTime");
        axis_ = new QCheckBox(QStringLiteral("Шкала"), this);
        axis_->setObjectName(QStringLiteral("Axis"));
        auto* reset = new QPushButton(QStringLiteral("Reset Clip"), this);
        reset->setObjectName(QStringLiteral("ResetClip"));
        layout->addRow(QStringLiteral("Спад:"), decay_);
        layout->addRow(QStringLiteral("Удержание пика:"), peak_);
        layout->addRow(axis_);
        layout->addRow(reset);
        // Sends all three values together; while showing_ is set, as in showSettings, the widgets'
        // change signals would otherwise write a half-updated set back to the visual.
        auto push = [this] {
            if (!showing_)
                visual_.setSettings(
                    { axis_->isChecked(), static_cast<float>(decay_->value()), static_cast<float>(peak_->value()) });
        };
        connect(decay_, &QDoubleSpinBox::valueChanged, this, push);
        connect(peak_, &QDoubleSpinBox::valueChanged, this, push);
        connect(axis_, &QCheckBox::toggled, this, push);
        // Clears the clip at once, apart from the other settings.
        connect(reset, &QPushButton::clicked, this, [this] { visual_.resetClip(); });
    }
    void showSettings() override
    {
        // Set while the widgets are loaded so that push ignores the signals this fires.
        showing_ = true;
        const LevelSettings settings = visual_.settings();
        decay_->setValue(settings.decayTime);
        peak_->setValue(settings.peakTime);
        axis_->setChecked(settings.showScale);
        showing_ = false;
    }

private:
    LevelVisual& visual_;
    QDoubleSpinBox* decay_;
    QDoubleSpinBox* peak_;
    QCheckBox* axis_;
    bool showing_ = false;
};

class WaveForm final : public VisualPageForm {
public:
    explicit WaveForm(WaveVisual& visual)
        : visual_(visual)
    {
        auto* layout = new QVBoxLayout(this);
        auto* style = new QGroupBox(QStringLiteral("Вид"), this);
        style->setObjectName(QStringLiteral("RadioGroup"));
        auto* styleLayout = new QVBoxLayout(style);
        line_ = new QRadioButton(QStringLiteral("Линия"), style);
        dots_ = new QRadioButton(QStringLiteral("Цветные точки"), style);
        styleLayout->addWidget(line_);
        styleLayout->addWidget(dots_);
        swap_ = new QCheckBox(QStringLiteral("Вертикально"), this);
        swap_->setObjectName(QStringLiteral("Swap"));
        slowFade_ = new QCheckBox(QStringLiteral("Медленное затухание"), this);
        slowFade_->setObjectName(QStringLiteral("SlowFade"));
        grid_ = new QCheckBox(QStringLiteral("Сетка"), this);
        grid_->setObjectName(QStringLiteral("Grid"));
        layout->addWidget(style);
        layout->addWidget(swap_);
        layout->addWidget(slowFade_);
        layout->addWidget(grid_);
        // clicked comes only from the user, not from setChecked in showSettings, so this form
        // needs no guard like LevelForm's.
        for (QAbstractButton* button : { static_cast<QAbstractButton*>(line_), static_cast<QAbstractButton*>(dots_),
                 static_cast<QAbstractButton*>(swap_), static_cast<QAbstractButton*>(slowFade_),
                 static_cast<QAbstractButton*>(grid_) })
            connect(button, &QAbstractButton::clicked, this, [this] {
                // Every click sends the whole set of four settings.
                visual_.setSettings({ dots_->isChecked() ? WaveStyle::ColouredDots : WaveStyle::Line,
                    swap_->isChecked(), slowFade_->isChecked(), grid_->isChecked() });
            });
    }
    void showSettings() override
    {
        const WaveSettings settings = visual_.settings();
        (settings.style == WaveStyle::ColouredDots ? dots_ : line_)->setChecked(true);
        swap_->setChecked(settings.swap);
        slowFade_->setChecked(settings.slowFade);
        grid_->setChecked(settings.grid);
    }

private:
    WaveVisual& visual_;
    QRadioButton* line_;
    QRadioButton* dots_;
    QCheckBox* swap_;
    QCheckBox* slowFade_;
    QCheckBox* grid_;
};

class RangeForm final : public VisualPageForm {
public:
    explicit RangeForm(RangeVisual& visual)
        : visual_(visual)
    {
        auto* layout = new QFormLayout(this);
        automatic_ = new QRadioButton(QStringLiteral("Автоматически"), this);
        automatic_->setObjectName(QStringLiteral("AutomaticRadio"));
        fixed_ = new QRadioButton(QStringLiteral("Диапазон"), this);
        fixed_->setObjectName(QStringLiteral("FixedRadio"));
        // Both boxes cover 0..50000 Hz in steps of 100, so only the order and width of the range
        // can still fail.
        minimum_ = hertzBox("Minimum");
        maximum_ = hertzBox("Maximum");
        axis_ = new QCheckBox(QStringLiteral("Шкалы"), this);
        axis_->setObjectName(QStringLiteral("Axis"));
        layout->addRow(automatic_);
        layout->addRow(fixed_);
        layout->addRow(QStringLiteral("От:"), minimum_);
        layout->addRow(QStringLiteral("До:"), maximum_);
        layout->addRow(axis_);
    }
    void showSettings() override
    {
        const FrequencyRange range = visual_.range();
        (range.fixed ? fixed_ : automatic_)->setChecked(true);
        minimum_->setValue(range.fromHz);
        maximum_->setValue(range.toHz);
        axis_->setChecked(range.showAxis);
    }
    bool applyPage() override
    {
        FrequencyRange range;
        range.fixed = fixed_->isChecked();
        range.showAxis = axis_->isChecked();
        range.fromHz = minimum_->value();
        range.toHz = maximum_->value();
        // Checked in automatic mode too, so an invalid from and to is warned about and the page
        // refuses to apply either way.
        const std::string_view error = rangeError(range.fromHz, range.toHz);
        if (!error.empty()) {
            messageBoxesFor(this).warning(this, QString::fromUtf8(error.data(), static_cast<qsizetype>(error.size())));
            return false;
        }
        // setRange repeats the check for a fixed range; having passed it here, it returns true.
        return visual_.setRange(range);
    }

private:
    QSpinBox* hertzBox(const char* name)
    {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(rangeMinimumHz, rangeMaximumHz);
        box->setSingleStep(100);
        box->setSuffix(QStringLiteral(" Hz"));
        return box;
    }

    RangeVisual& visual_;
    QRadioButton* automatic_;
    QRadioButton* fixed_;
    QSpinBox* minimum_;
    QSpinBox* maximum_;
    QCheckBox* axis_;
};

// The seven schemes as radio buttons in one group.
QButtonGroup* schemeGroup(QWidget* parent, QVBoxLayout* layout)
{
    auto* box = new QGroupBox(QStringLiteral("Цвета"), parent);
    box->setObjectName(QStringLiteral("RadioGroup"));
    auto* boxLayout = new QVBoxLayout(box);
    // The group belongs to the parent form, not the group box, and its button ids are the scheme
    // numbers 0..6.
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < colourSchemeCount; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(ColourScale::names[i]), box);
        // The id matches the scheme index, so checkedId and setScheme share the same numbers.
        group->addButton(button, i);
        boxLayout->addWidget(button);
    }
    layout->addWidget(box);
    return group;
}

class ColourScaleForm final : public VisualPageForm {
public:
    explicit ColourScaleForm(Bar3DVisual& visual)
        : visual_(visual)
    {
        auto* layout = new QVBoxLayout(this);
        schemes_ = schemeGroup(this, layout);
        // Each click changes the scheme at once; Bar3DVisual clamps it to the valid schemes.
        connect(schemes_, &QButtonGroup::idClicked, this, [this](int id) { visual_.setScheme(id); });
    }
    // setScheme keeps the scheme within 0..6, so a button with that id exists.
    void showSettings() override { schemes_->button(visual_.scheme())->setChecked(true); }

private:
    Bar3DVisual& visual_;
    QButtonGroup* schemes_;
};

class BulgeForm final : public VisualPageForm {
public:
    explicit BulgeForm(BulgeVisual& visual)
        : visual_(visual)
    {
        auto* layout = new QVBoxLayout(this);
        schemes_ = schemeGroup(this, layout);
        auto* axis = new QGroupBox(QStringLiteral("Шкала частот"), this);
        axis->setObjectName(QStringLiteral("AxisScale"));
        auto* axisLayout = new QVBoxLayout(axis);
        linear_ = new QRadioButton(QStringLiteral("Линейная"), axis);
        logarithmic_ = new QRadioButton(QStringLiteral("Логарифмическая"), axis);
        axisLayout->addWidget(linear_);
        axisLayout->addWidget(logarithmic_);
        layout->addWidget(axis);
        // Scheme and axis scale are sent together on any click in either group.
        auto push = [this] { visual_.setSettings({ schemes_->checkedId(), logarithmic_->isChecked() }); };
        connect(schemes_, &QButtonGroup::idClicked, this, push);
        connect(linear_, &QRadioButton::clicked, this, push);
        connect(logarithmic_, &QRadioButton::clicked, this, push);
    }
    void showSettings() override
    {
        const BulgeSettings settings = visual_.settings();
        // The radio whose id equals the stored scheme is checked.
        schemes_->button(settings.scheme)->setChecked(true);
        (settings.logarithmic ? logarithmic_ : linear_)->setChecked(true);
    }

private:
    BulgeVisual& visual_;
    QButtonGroup* schemes_;
    QRadioButton* linear_;
    QRadioButton* logarithmic_;
};

} // namespace

Obase::Page* levelPage(LevelVisual& visual)
{
    // Each factory wraps a new form bound to the visual in a page with that visual's help key; the
    // form keeps a reference, so the visual must outlive the page.
    return new VisualPage(new LevelForm(visual), "visual_vumeter");
}

Obase::Page* wavePage(WaveVisual& visual)
{
    return new VisualPage(new WaveForm(visual), "visual_waveform");
}

Obase::Page* rangePage(RangeVisual& visual, const char* helpKey)
{
    return new VisualPage(new RangeForm(visual), helpKey);
}

Obase::Page* colourScalePage(Bar3DVisual& visual)
{
    return new VisualPage(new ColourScaleForm(visual), "visual_colourscale");
}

Obase::Page* bulgePage(BulgeVisual& visual)
{
    return new VisualPage(new BulgeForm(visual), "visual_bulge");
}
