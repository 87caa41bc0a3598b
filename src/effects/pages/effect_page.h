#pragma once

#include "effects/editor_effect.h"

#include <QPointer>
#include <QWidget>

#include <string>

// The borderless form every page of the editor's own effects derives from.
// Its controls push their values into the effect on every change, so the
// effect always runs with what the page shows.
class EffectPageForm : public QWidget {
    Q_OBJECT
public:
    explicit EffectPageForm(QWidget* parent = nullptr);

    // Shows the effect's current settings (after a preset was loaded).
    virtual void showSettings() {}
    // The page's own step after its fields have been checked.
    virtual bool applyPage() { return true; }

protected:
    // While the page shows settings, its controls' changes are not pushed
    // back: a level shown rounded must not replace the exact one.
    bool showing_ = false;
    struct Showing {
        explicit Showing(EffectPageForm& page) : page_(page) { page_.showing_ = true; }
        ~Showing() { page_.showing_ = false; }
        EffectPageForm& page_;
    };
};

// The page interface over such a form, owned by its effect; it owns the form.
class EffectPage final : public Obase::Page {
public:
    // Takes the form over.
    EffectPage(EditorEffect& effect, EffectPageForm* form, int flags, const char* helpKey);
    ~EffectPage() override;

    void Release() override;
    void* window(void* parent) override;
    void show() override;
    void hide() override;
    const char* helpKey() override { return helpKey_.empty() ? nullptr : helpKey_.c_str(); }
    bool apply() override;
    void resize(int width, int height) override;
    int width() override;
    int height() override;
    int pageFlags() override { return flags_; }

    EffectPageForm* form() const { return form_; }

private:
    EditorEffect& effect_;
    // Shown, the form is also a child of the dialog's panel, which may
    // destroy it first; the guarded pointer then clears.
    QPointer<EffectPageForm> form_;
    int flags_;
    std::string helpKey_;
};

// The form of an editor's own page, or none when the page is another's.
EffectPageForm* effectForm(Obase::Page* page);

// The effect's settings page, the same until it is released: the editor's
// own effects get theirs from the forms here, a plug-in's effect makes its
// own. None for an effect without settings.
Obase::Page* effectPage(Ofx::Effect& effect);
