#pragma once

#include "effects/effect_descriptor.h"
#include "ostrevan/effect.h"
#include "ostrevan/page.h"

#include <cstdint>
#include <cstring>
#include <memory>

// Base of the editor's own effects: the name and flags of their table entry.
class EditorEffect : public Ofx::Effect {
public:
    EditorEffect(const char* name, int flags) : name_(name), flags_(flags) {}
    explicit EditorEffect(const EffectDescriptor& descriptor)
        : name_(descriptor.name)
        , flags_(descriptor.flags)
        , descriptor_(&descriptor)
    {
    }
    ~EditorEffect() override;
    const char* Name() override { return name_; }
    int Flags() override { return flags_; }
    // The built-in effect's declaration; none for an effect made otherwise.
    const EffectDescriptor* descriptor() const { return descriptor_; }

    // The page is made by the user interface, which knows the forms of the
    // editor's own effects and hands its maker to the effect before asking
    // for the page; without a maker an effect has no page.
    using PageMaker = std::unique_ptr<Obase::Page> (*)(EditorEffect& effect);
    void setPageMaker(PageMaker maker) { pageMaker_ = maker; }
    // The same page until it is released, which calls pageReleased; the
    // effect owns it, so a page still open (a chain link's dialog) does not
    // outlive its effect.
    Obase::Page* CreatePage() override;
    Obase::Page* page() const { return page_.get(); }
    // Destroys the page.
    void pageReleased() { page_.reset(); }

private:
    const char* name_;
    int flags_;
    const EffectDescriptor* descriptor_ = nullptr;
    PageMaker pageMaker_ = nullptr;
    std::unique_ptr<Obase::Page> page_;
};

// An effect that works on the selected channels only and passes the other
// channel through unchanged.
class ChannelEffect : public EditorEffect {
public:
    using EditorEffect::EditorEffect;
    bool link(Ofx::Transform* from) override;

protected:
    bool processLeft_ = true;
    bool processRight_ = false;
};
