#include "controls/value_fields.h"

#include "controls/fader.h"
#include "controls/messages.h"
#include "controls/number_rules.h"

#include <QLineEdit>

#include <algorithm>

void ValueField::SetFormat(TimeTextType format)
{
    format_ = format;
    ShowValue();
}

QString ValueField::valueText() const
{
    if (timeField_)
        return QString::fromStdString(timeText(value_, Decimal, format_));
    return QString::fromStdString(numberText(value_, Decimal));
}

void ValueField::ShowValue()
{
    updating_ = true;
    writeText(valueText());
    updating_ = false;
}

void ValueField::SetValue(double value)
{
    value_ = std::clamp(value, Min, std::max(Min, Max));
    ShowValue();
    if (Buddy)
        Buddy->MovePosition(value_);
}

void ValueField::BuddyChange(double value)
{
    SetValue(value);
    changed();
}

void ValueField::userEdited()
{
    if (updating_)
        return;
    if (Buddy)
        Buddy->MovePosition(GetValue());
    changed();
}

double ValueField::GetValue()
{
    std::string typed = text().toStdString();
    if (timeField_) {
        TimeParse parsed = parseTime(typed);
        if (parsed.ok)
            value_ = parsed.seconds;
    } else if (auto number = textToNumber(typed)) {
        value_ = *number;
    }
    return value_;
}

double ValueField::GetLimitedValue()
{
    return std::clamp(GetValue(), Min, std::max(Min, Max));
}

void ValueField::Error(const QString& message)
{
    messageBoxes().warning(widget(), QLatin1Char('"') + Label + QStringLiteral("\" ") + message);
    widget()->setFocus();
}

bool ValueField::usable()
{
    QWidget* self = widget();
    return self->isEnabled() && self->isVisibleTo(self->window());
}

bool ValueField::Validate(bool report)
{
    if (!usable())
        return true;
    std::string typed = text().toStdString();
    FieldCheck check = timeField_ ? checkTimeField(typed, value_, Min, Max, Decimal, report)
                                  : checkNumberField(typed, value_, Min, Max, Decimal);
    if (check.rewrite)
        SetValue(check.value);
    else
        value_ = check.value;
    if (!check.ok && report)
        Error(QString::fromStdString(check.message));
    return check.ok;
}

void ValueField::Transfer()
{
    if (!usable())
        return;
    double value = GetLimitedValue();
    if (boundDouble_)
        *boundDouble_ = value;
    if (boundInt_)
        *boundInt_ = roundToInt(value);
}

void ValueField::Connect(double* variable)
{
    boundDouble_ = variable;
    boundInt_ = nullptr;
    SetValue(*variable);
}

void ValueField::Connect(int32_t* variable)
{
    boundInt_ = variable;
    boundDouble_ = nullptr;
    SetValue(*variable);
}

TNumEdit::TNumEdit(QWidget* parent, bool timeField)
    : QLineEdit(parent)
    , ValueField(timeField)
{
    connect(this, &QLineEdit::textChanged, this, [this] { userEdited(); });
    ShowValue();
}

TNumBox::TNumBox(QWidget* parent, bool timeField)
    : QComboBox(parent)
    , ValueField(timeField)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, [this] { userEdited(); });
    ShowValue();
}

void TNumBox::setSuggestions(const std::vector<double>& values)
{
    QString shown = currentText();
    clear();
    for (double value : values)
        addItem(
            QString::fromStdString(isTimeField() ? timeText(value, Decimal, format()) : numberText(value, Decimal)));
    setEditText(shown);
}

void TCheck::Connect(bool* variable)
{
    bound_ = variable;
    setChecked(*variable);
}

void TCheck::Transfer()
{
    if (bound_)
        *bound_ = isChecked();
}

void TRadio::Connect(int32_t* variable, int32_t value)
{
    bound_ = variable;
    value_ = value;
    setChecked(*variable == value);
}

void TRadio::Transfer()
{
    if (bound_ && isChecked())
        *bound_ = value_;
}
