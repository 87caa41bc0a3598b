#pragma once

#include <QPointer>
#include <QWidget>

// A file type's options page as the host shows it: a form of Form over the
// type's Settings, made at the first window() and reparented after, loaded
// from the settings whenever it is shown or reloaded. What a page stores and
// how it presents itself (apply, flags, help) is the page's own.
template <typename Base, typename Form, typename Settings>
class HostedFormPage : public Base {
public:
    explicit HostedFormPage(Settings& settings) : settings_(settings) {}
    ~HostedFormPage() override { delete form_.data(); }

    void* window(void* parent) override
    {
        if (!form_)
            form_ = new Form(static_cast<QWidget*>(parent));
        else
            form_->setParent(static_cast<QWidget*>(parent));
        form_->load(settings_);
        return form_.data();
    }
    void show() override
    {
        if (form_)
            form_->show();
    }
    void hide() override
    {
        if (form_)
            form_->hide();
    }
    void reload() override
    {
        if (form_)
            form_->load(settings_);
    }
    int width() override { return form_ ? form_->width() : 0; }
    int height() override { return form_ ? form_->height() : 0; }

protected:
    Settings& settings_;
    QPointer<Form> form_;
};
