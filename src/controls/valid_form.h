#pragma once

#include <QDialog>

// The base of every dialog with value fields: OK validates every field in
// child order and hands the values to their bound variables; Cancel closes
// without looking at them.
class TValidForm : public QDialog {
    Q_OBJECT
public:
    explicit TValidForm(QWidget* parent = nullptr)
        : QDialog(parent)
    {
    }

    bool Validate(bool report);
    void TransferAll();

    void done(int result) override;

protected:
    // The form's own close query, asked before the fields are validated.
    virtual bool CloseQuery() { return true; }
    void showEvent(QShowEvent* event) override;
};
