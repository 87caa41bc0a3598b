#pragma once

#include "controls/time_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdint>

class TFader;

// What number and time fields share: a value kept between limits, shown
// with a fixed number of decimals or as a time text, validated when the
// dialog closes, and handed to a bound variable when it is accepted.
class ValueField {
public:
    virtual ~ValueField() = default;

    QString Label;
    double Min = 0, Max = 100;
    double PageChange = 10, LineChange = 1;
    int Decimal = 0;
    TFader* Buddy = nullptr;

    bool isTimeField() const { return timeField_; }
    TimeTextType format() const { return format_; }
    void SetFormat(TimeTextType format);

    void ShowValue();
    void SetValue(double value);
    void BuddyChange(double value);
    double GetValue();
    double GetLimitedValue();
    double value() const { return value_; }
    void Error(const QString& message);
    bool Validate(bool report);
    void Transfer();
    void Connect(double* variable);
    void Connect(int32_t* variable);

    virtual QWidget* widget() = 0;
    virtual QString text() const = 0;

protected:
    explicit ValueField(bool timeField)
        : timeField_(timeField)
    {
    }
    virtual void writeText(const QString& text) = 0;
    virtual void changed() = 0;
    // The text was edited by the user (or by anything but ShowValue).
    void userEdited();

private:
    QString valueText() const;
    bool usable();

    double value_ = 0;
    bool timeField_;
    TimeTextType format_ = tttAuto;
    double* boundDouble_ = nullptr;
    int32_t* boundInt_ = nullptr;
    bool updating_ = false;
};

class TNumEdit : public QLineEdit, public ValueField {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr)
        : TNumEdit(parent, false)
    {
    }
    QWidget* widget() override { return this; }
    QString text() const override { return QLineEdit::text(); }

signals:
    void valueChanged();

protected:
    TNumEdit(QWidget* parent, bool timeField);
    void writeText(const QString& text) override { setText(text); }
    void changed() override { emit valueChanged(); }
};

class TNumBox : public QComboBox, public ValueField {
    Q_OBJECT
public:
    explicit TNumBox(QWidget* parent = nullptr)
        : TNumBox(parent, false)
    {
    }
    QWidget* widget() override { return this; }
    QString text() const override { return currentText(); }
    // The drop-down list's suggested values, shown as the field shows values.
    void setSuggestions(const std::vector<double>& values);

signals:
    void valueChanged();

protected:
    TNumBox(QWidget* parent, bool timeField);
    void writeText(const QString& text) override { setEditText(text); }
    void changed() override { emit valueChanged(); }
};

// Times in seconds, shown and typed as time texts; a negative Decimal is the
// number of decimals of the seconds.
class TTimeEdit : public TNumEdit {
    Q_OBJECT
public:
    explicit TTimeEdit(QWidget* parent = nullptr)
        : TNumEdit(parent, true)
    {
    }
};

class TTimeBox : public TNumBox {
    Q_OBJECT
public:
    explicit TTimeBox(QWidget* parent = nullptr)
        : TNumBox(parent, true)
    {
    }
};

class TCheck : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    void Connect(bool* variable);
    void Transfer();

private:
    bool* bound_ = nullptr;
};

class TRadio : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
    void Connect(int32_t* variable, int32_t value);
    void Transfer();

private:
    int32_t* bound_ = nullptr;
    int32_t value_ = 0;
};
