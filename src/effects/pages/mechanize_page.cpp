/*
 * Edits a MechanizeEffect's frequency and waveform. The button ids are the waveform numbers, so a
 * click passes its id straight to setWaveform, and frequency edits are written at once unless
 * showing_ is set. The frequency field is disabled while Clipboard is chosen. showSettings enables
 * the Clipboard button only when the clipboard matches, and warns instead of checking it when the
 * effect holds Clipboard but the clipboard does not match.
 */
#include "effects/pages/mechanize_page.h"

#include "controls/messages.h"
#include "controls/value_frames.h"
#include "effects/mechanize.h"
#include "effects/pages/page_rows.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

MechanizePage::MechanizePage(MechanizeEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , mechanize_(effect)
{
    auto* layout = new QVBoxLayout(this);
    frequency = numberFrame(this, "Frequency", QStringLiteral("Частота (Гц):"), MechanizeEffect::lowestFrequency,
        MechanizeEffect::highestFrequency, 1);
    frequency->setValue(100);
    layout->addWidget(frequency);
    auto* box = new QGroupBox(QStringLiteral("Форма волны"), this);
    auto* row = new QHBoxLayout(box);
    waveform = new QButtonGroup(this);
    const char* names[] = { "Sine", "Triangle", "Square", "Clipboard" };
    const char* captions[] = { "Синус", "Треугольник", "Меандр", "Буфер обмена" };
    for (int id = 0; id < 4; ++id) {
        auto* button = new QRadioButton(QString::fromUtf8(captions[id]), box);
        button->setObjectName(QString::fromLatin1(names[id]));
        waveform->addButton(button, id);
        row->addWidget(button);
    }
    waveform->button(0)->setChecked(true);
    layout->addWidget(box);
    layout->addStretch(1);
    fitToRows(this);
    // Frequency goes straight to the effect, without a settings handler.
    connect(frequency, &NumberFrame::changed, this, [this] {
        if (!showing_)
            mechanize_.setFrequency(frequency->value());
    });
    connect(waveform, &QButtonGroup::idClicked, this, &MechanizePage::waveformClick);
}

void MechanizePage::enableFrequency()
{
    frequency->setEnabled(waveform->checkedId() != MechanizeEffect::Clipboard);
}

void MechanizePage::waveformClick(int id)
{
    if (!showing_)
        mechanize_.setWaveform(id);
    // Runs even while showing, so the field's state follows the checked button.
    enableFrequency();
}

void MechanizePage::showSettings()
{
    Showing showing(*this);
    QAbstractButton* clipboard = waveform->button(MechanizeEffect::Clipboard);
    clipboard->setEnabled(mechanize_.clipboardMatches());
    frequency->setValue(mechanize_.frequency());
    const int32_t shape = mechanize_.waveform();
    // Returns before checking any button, so the previous choice and the frequency field's state
    // stay as they were.
    if (shape == MechanizeEffect::Clipboard && !clipboard->isEnabled()) {
        messageBoxesFor(this).warning(this,
            QStringLiteral("Буфер обмена пуст или не содержит правильных совместимых аудио данных.\n"
                           "Используйте команду Копировать в меню Правка.  "));
        return;
    }
    // An id outside 0 to 3 has no button, leaving the checked one unchanged.
    if (QAbstractButton* button = waveform->button(shape))
        button->setChecked(true);
    enableFrequency();
}
