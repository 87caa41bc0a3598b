/*
 * ValueField keeps a clamped value and its bindings, while NumberEdit and NumberBox supply the
 * text widget through writeText, text and changed. bind calls setValue, which shows the text with
 * updating_ set so the widget's text signal, routed to userEdited, ignores it; a user edit moves
 * the buddy fader and emits valueChanged. On OK, validate rechecks the typed text and transfer
 * writes the clamped value to the bound variable, and both skip fields that are disabled or hidden
 * within their window.
 */
#include "controls/value_fields.h"

#include "controls/fader.h"
#include "controls/messages.h"
#include "controls/number_rules.h"

#include <QLineEdit>

#include <algorithm>

void ValueField::setFormat(TimeTextForm format)
{
    format_ = format;
    showValue();
}

QString ValueField::valueText() const
{
    if (timeField_)
        return QString::fromStdString(timeText(value_, decimal, format_));
    return QString::fromStdString(numberText(value_, decimal));
}

void ValueField::showValue()
{
    updating_ = true;
    writeText(valueText());
    updating_ = false;
}

void ValueField::setValue(double value)
{
    // The upper limit is never below the lower, keeping std::clamp's rule: limits of 10 and 5 give
    // 10 for any value.
    value_ = std::clamp(value, minimum, std::max(minimum, maximum));
    showValue();
    if (buddy)
        buddy->movePosition(value_);
}

void ValueField::buddyChange(double value)
{
    setValue(value);
    // setValue also moves the buddy back to the clamped value before changed fires.
    changed();
}

void ValueField::userEdited()
{
    if (updating_)
        return;
    if (buddy)
        buddy->movePosition(typedValue());
    changed();
}

double ValueField::typedValue()
{
    std::string typed = text().toStdString();
    if (timeField_) {
        TimeParse parsed = parseTime(typed);
        // Text that does not parse leaves value_ at the last good value, which is then returned.
        if (parsed.ok)
            value_ = parsed.seconds;
    } else if (auto number = textToNumber(typed)) {
        value_ = *number;
    }
    return value_;
}

double ValueField::limitedValue()
{
    return std::clamp(typedValue(), minimum, std::max(minimum, maximum));
}

void ValueField::error(const QString& message)
{
    messageBoxesFor(widget()).warning(widget(), QLatin1Char('"') + label + QStringLiteral("\" ") + message);
    widget()->setFocus();
}

bool ValueField::usable()
{
    QWidget* self = widget();
    // A field that is disabled, or hidden within its window, counts as valid and is not
    // transferred.
    return self->isEnabled() && self->isVisibleTo(self->window());
}

bool ValueField::validate(bool report)
{
    if (!usable())
        return true;
    std::string typed = text().toStdString();
    FieldCheck check = timeField_ ? checkTimeField(typed, value_, minimum, maximum, decimal, report)
                                  : checkNumberField(typed, value_, minimum, maximum, decimal);
    // A rewrite shows the checked value and moves the buddy; otherwise only the stored value
    // changes.
    if (check.rewrite)
        setValue(check.value);
    else
        value_ = check.value;
    if (!check.ok && report)
        error(QString::fromStdString(check.message));
    return check.ok;
}

void ValueField::transfer()
{
    if (!usable())
        return;
    double value = limitedValue();
    if (boundDouble_)
        *boundDouble_ = value;
    if (boundInt_)
        *boundInt_ = roundToInt(value);
}

void ValueField::bind(double* variable)
{
    boundDouble_ = variable;
    boundInt_ = nullptr;
    // Only the latest binding is kept, and the variable is read at once, so it must point to a
    // live value.
    setValue(*variable);
}

void ValueField::bind(int32_t* variable)
{
    boundInt_ = variable;
    boundDouble_ = nullptr;
    setValue(*variable);
}

NumberEdit::NumberEdit(QWidget* parent, bool timeField)
    : QLineEdit(parent)
    , ValueField(timeField)
{
    // Every text change, the field's own included, passes through userEdited, which drops those
    // made by showValue.
    connect(this, &QLineEdit::textChanged, this, [this] { userEdited(); });
    showValue();
}

NumberBox::NumberBox(QWidget* parent, bool timeField)
    : QComboBox(parent)
    , ValueField(timeField)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, [this] { userEdited(); });
    showValue();
}

void NumberBox::setSuggestions(const std::vector<double>& values)
{
    // clear also empties the edit text, so the typed text is saved and put back.
    QString shown = currentText();
    clear();
    for (double value : values)
        addItem(
            QString::fromStdString(isTimeField() ? timeText(value, decimal, format()) : numberText(value, decimal)));
    setEditText(shown);
}

void CheckField::bind(bool* variable)
{
    bound_ = variable;
    setChecked(*variable);
}

void CheckField::transfer()
{
    if (bound_)
        *bound_ = isChecked();
}

void RadioField::bind(int32_t* variable, int32_t value)
{
    bound_ = variable;
    value_ = value;
    // Only a checked button writes its value back, so within a group the checked one decides the
    // variable.
    setChecked(*variable == value);
}

void RadioField::transfer()
{
    if (bound_ && isChecked())
        *bound_ = value_;
}
