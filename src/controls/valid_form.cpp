/*
 * Walks a dialog's widget tree depth first, in child order, to validate its value fields, to make
 * fields, TCheck and TRadio widgets hand over their values, and to clear the selection in editable
 * combo boxes after the dialog is shown. done lets an accept through only when CloseQuery and
 * validation both pass, so a refused field keeps the dialog open; any other result goes straight
 * to QDialog::done.
 */
#include "controls/valid_form.h"

#include "controls/value_fields.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

template <class Visit> bool eachChild(QObject* parent, const Visit& visit)
{
    // Each widget is visited before its children; false from visit stops the whole walk at once.
    for (QObject* child : parent->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (!visit(widget))
                return false;
            if (!eachChild(widget, visit))
                return false;
        }
    }
    return true;
}

} // namespace

bool validateFields(QWidget* root, bool report)
{
    return eachChild(root, [report](QWidget* widget) {
        auto* field = dynamic_cast<ValueField*>(widget);
        return !field || field->Validate(report);
    });
}

void transferFields(QWidget* root)
{
    eachChild(root, [](QWidget* widget) {
        if (auto* field = dynamic_cast<ValueField*>(widget))
            field->Transfer();
        else if (auto* check = qobject_cast<TCheck*>(widget))
            check->Transfer();
        else if (auto* radio = qobject_cast<TRadio*>(widget))
            radio->Transfer();
        return true;
    });
}

bool TValidForm::Validate(bool report)
{
    return validateFields(this, report);
}

void TValidForm::TransferAll()
{
    transferFields(this);
}

void TValidForm::done(int result)
{
    if (result == QDialog::Accepted) {
        if (!CloseQuery() || !Validate(true))
            return;
        TransferAll();
    }
    QDialog::done(result);
}

void TValidForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    eachChild(this, [](QWidget* widget) {
        if (auto* box = qobject_cast<QComboBox*>(widget))
            if (QLineEdit* edit = box->lineEdit())
                edit->deselect();
        return true;
    });
}
