#pragma once

#include "base/time_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdint>

class Fader;

// What number and time fields share: a value kept between limits, shown
// with a fixed number of decimals or as a time text, validated when the
// dialog closes, and handed to a bound variable when it is accepted.
class ValueField {
public:
    virtual ~ValueField() = default;

    QString label;
    double minimum = 0, maximum = 100;
    double pageChange = 10, lineChange = 1;
    int decimal = 0;
    Fader* buddy = nullptr;

    bool isTimeField() const { return timeField_; }
    TimeTextForm format() const { return format_; }
    void setFormat(TimeTextForm format);

    void showValue();
    void setValue(double value);
    void buddyChange(double value);
    double typedValue();
    double limitedValue();
    double value() const { return value_; }
    void error(const QString& message);
    bool validate(bool report);
    void transfer();
    void bind(double* variable);
    void bind(int32_t* variable);

    virtual QWidget* widget() = 0;
    virtual QString text() const = 0;

protected:
    explicit ValueField(bool timeField)
        : timeField_(timeField)
    {
    }
    virtual void writeText(const QString& text) = 0;
    virtual void changed() = 0;
    // The text was edited by the user (or by anything but showValue).
    void userEdited();

private:
    QString valueText() const;
    bool usable();

    double value_ = 0;
    bool timeField_;
    TimeTextForm format_ = TimeTextForm::Auto;
    double* boundDouble_ = nullptr;
    int32_t* boundInt_ = nullptr;
    bool updating_ = false;
};

class NumberEdit : public QLineEdit, public ValueField {
    Q_OBJECT
public:
    explicit NumberEdit(QWidget* parent = nullptr)
        : NumberEdit(parent, false)
    {
    }
    QWidget* widget() override { return this; }
    QString text() const override { return QLineEdit::text(); }

signals:
    void valueChanged();

protected:
    NumberEdit(QWidget* parent, bool timeField);
    void writeText(const QString& text) override { setText(text); }
    void changed() override { emit valueChanged(); }
};

class NumberBox : public QComboBox, public ValueField {
    Q_OBJECT
public:
    explicit NumberBox(QWidget* parent = nullptr)
        : NumberBox(parent, false)
    {
    }
    QWidget* widget() override { return this; }
    QString text() const override { return currentText(); }
    // The drop-down list's suggested values, shown as the field shows values.
    void setSuggestions(const std::vector<double>& values);

signals:
    void valueChanged();

protected:
    NumberBox(QWidget* parent, bool timeField);
    void writeText(const QString& text) override { setEditText(text); }
    void changed() override { emit valueChanged(); }
};

// Times in seconds, shown and typed as time texts; a negative Decimal is the
// number of decimals of the seconds.
class TimeEdit : public NumberEdit {
    Q_OBJECT
public:
    explicit TimeEdit(QWidget* parent = nullptr)
        : NumberEdit(parent, true)
    {
    }
};

class TimeBox : public NumberBox {
    Q_OBJECT
public:
    explicit TimeBox(QWidget* parent = nullptr)
        : NumberBox(parent, true)
    {
    }
};

class CheckField : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    void bind(bool* variable);
    void transfer();

private:
    bool* bound_ = nullptr;
};

class RadioField : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
    void bind(int32_t* variable, int32_t value);
    void transfer();

private:
    int32_t* bound_ = nullptr;
    int32_t value_ = 0;
};
