#include "effects/pages/effect_page.h"

#include "controls/validating_dialog.h"

#include <QLayout>

namespace {

// A form laid out by a layout is at least as large as its rows need: the
// size it was given by hand cannot squeeze them over one another.
void fitToLayout(QWidget& form)
{
    QLayout* layout = form.layout();
    if (!layout)
        return;
    form.ensurePolished();
    layout->activate();
    form.setMinimumSize(form.minimumSize().expandedTo(layout->totalMinimumSize()));
    form.resize(form.size().expandedTo(layout->totalSizeHint()));
}

} // namespace

EffectPageForm::EffectPageForm(QWidget* parent)
    : QWidget(parent)
{
    resize(334, 120);
    setMinimumSize(334, 120);
}

EffectPage::EffectPage(EditorEffect& effect, EffectPageForm* form, int flags, const char* helpKey)
    : effect_(effect)
    , form_(form)
    , flags_(flags | Obase::PageOfHost | (helpKey ? Obase::PageHasHelp : 0))
    , helpKey_(helpKey ? helpKey : "")
{
    form_->showSettings();
}

EffectPage::~EffectPage()
{
    delete form_.data();
}

// The effect owns the page: this is the page's last statement.
void EffectPage::Release()
{
    effect_.pageReleased();
}

void* EffectPage::window(void* parent)
{
    form_->setParent(static_cast<QWidget*>(parent));
    fitToLayout(*form_);
    return form_;
}

void EffectPage::show()
{
    form_->show();
}

void EffectPage::hide()
{
    form_->hide();
}

bool EffectPage::apply()
{
    return validateFields(form_, true) && form_->applyPage();
}

void EffectPage::resize(int width, int height)
{
    if (flags_ & Obase::PageResizable) {
        form_->setGeometry(0, 0, width, height);
        return;
    }
    int left = width > form_->width() ? (width - form_->width()) / 2 : 0;
    form_->move(left, 0);
}

int EffectPage::width()
{
    return form_->width();
}

int EffectPage::height()
{
    return form_->height();
}

EffectPageForm* effectForm(Obase::Page* page)
{
    auto* own = dynamic_cast<EffectPage*>(page);
    return own ? own->form() : nullptr;
}
