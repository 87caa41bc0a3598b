/*
 * Walks a dialog's widget tree depth first, in child order, to validate its value fields, to make
 * value fields, check fields and radio fields hand over their values, and to clear the selection
 * in editable combo boxes after the dialog is shown. done accepts only after closeQuery and then
 * validation both pass, and only then transfers; a refusal returns without closing.
 */
#include "controls/validating_dialog.h"

#include "controls/value_fields.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

template <class Visit> bool eachChild(QObject* parent, const Visit& visit)
{
    // Each widget is visited before its children; false from visit ends the walk, so validation
    // stops at the first refusing field.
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
        return !field || field->validate(report);
    });
}

void transferFields(QWidget* root)
{
    eachChild(root, [](QWidget* widget) {
        if (auto* field = dynamic_cast<ValueField*>(widget))
            field->transfer();
        else if (auto* check = qobject_cast<CheckField*>(widget))
            check->transfer();
        else if (auto* radio = qobject_cast<RadioField*>(widget))
            radio->transfer();
        return true;
    });
}

bool ValidatingDialog::validate(bool report)
{
    return validateFields(this, report);
}

void ValidatingDialog::transferAll()
{
    transferFields(this);
}

void ValidatingDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        if (!closeQuery() || !validate(true))
            return;
        transferAll();
    }
    QDialog::done(result);
}

void ValidatingDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    eachChild(this, [](QWidget* widget) {
        if (auto* box = qobject_cast<QComboBox*>(widget))
            if (QLineEdit* edit = box->lineEdit())
                edit->deselect();
        return true;
    });
}
