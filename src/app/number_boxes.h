#pragma once

#include "controls/number_rules.h"

#include <QString>

#include <limits>
#include <optional>

// Numbers typed into and shown by the tools' plain text boxes, read and
// written the same way on every desktop locale.

// The whole text (blanks around it allowed) as a number within [low, high].
inline std::optional<double> numberIn(const QString& text, double low = -std::numeric_limits<double>::infinity(),
    double high = std::numeric_limits<double>::infinity())
{
    std::optional<double> value = textToNumber(text.trimmed().toStdString());
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// Same, into value; false (value untouched) when it is no such number.
inline bool readNumber(const QString& text, double low, double high, double& value)
{
    std::optional<double> read = numberIn(text, low, high);
    if (read)
        value = *read;
    return read.has_value();
}

inline QString exactNumberText(double value)
{
    return QString::fromStdString(exactText(value));
}
