#include "effects/pages/effect_page.h"

#include "controls/valid_form.h"

TFormEffectPage::TFormEffectPage(QWidget* parent)
    : QWidget(parent)
{
    resize(334, 120);
    setMinimumSize(334, 120);
}

OVEffectPage::OVEffectPage(OVEffect& effect, TFormEffectPage* form, int flags, const char* helpKey)
    : effect_(effect)
    , form_(form)
    , flags_(flags | Obase::PageOfHost | (helpKey ? Obase::PageHasHelp : 0))
    , helpKey_(helpKey ? helpKey : "")
{
    form_->showSettings();
}

OVEffectPage::~OVEffectPage()
{
    delete form_;
}

void OVEffectPage::Release()
{
    effect_.pageReleased();
    delete this;
}

void* OVEffectPage::window(void* parent)
{
    form_->setParent(static_cast<QWidget*>(parent));
    return form_;
}

void OVEffectPage::show()
{
    form_->show();
}

void OVEffectPage::hide()
{
    form_->hide();
}

bool OVEffectPage::apply()
{
    return validateFields(form_, true) && form_->applyPage();
}

void OVEffectPage::resize(int width, int height)
{
    if (flags_ & Obase::PageResizable) {
        form_->setGeometry(0, 0, width, height);
        return;
    }
    int left = width > form_->width() ? (width - form_->width()) / 2 : 0;
    form_->move(left, 0);
}

int OVEffectPage::width()
{
    return form_->width();
}

int OVEffectPage::height()
{
    return form_->height();
}

TFormEffectPage* effectForm(Obase::Page* page)
{
    auto* own = dynamic_cast<OVEffectPage*>(page);
    return own ? own->form() : nullptr;
}
