#pragma once

#include <QDialog>

// Every value field below root checks its text (telling the user when
// report is set); false at the first that refuses.
bool validateFields(QWidget* root, bool report);
// Every field, check box and radio button below root hands its value over.
void transferFields(QWidget* root);

// The base of every dialog with value fields: OK validates every field in
// child order and hands the values to their bound variables; Cancel closes
// without looking at them.
class ValidatingDialog : public QDialog {
    Q_OBJECT
public:
    explicit ValidatingDialog(QWidget* parent = nullptr)
        : QDialog(parent)
    {
    }

    bool validate(bool report);
    void transferAll();

    void done(int result) override;

protected:
    // The form's own close query, asked before the fields are validated.
    virtual bool closeQuery() { return true; }
    void showEvent(QShowEvent* event) override;
};
