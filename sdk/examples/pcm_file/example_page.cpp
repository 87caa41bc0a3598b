/*
 * Builds the options page for an "Example PCM" file: a form with a rate spin box and a Mono/Stereo
 * box, made the first time the host asks for its window and filled from the settings record the
 * page refers to. Apply writes the chosen values straight into that record; before the form exists
 * it changes nothing. A QPointer holds the form, so if the host's window deletes it first, the
 * pointer turns null and every method, the destructor included, leaves it alone. Width and height
 * are the form's size hint, or 0 before it exists.
 */
#include "example_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>

namespace {

// The page's widget becomes a child of the host's window, which may delete
// it first; the page deletes it only while it still exists.
class ExamplePage final : public Obase::Page {
public:
    // Only a reference is kept, so the settings record must outlive the page.
    explicit ExamplePage(ExampleSettings& settings)
        : settings_(settings)
    {
    }
    ~ExamplePage() override { delete widget_.data(); }

    void* window(void* parent) override
    {
        if (!widget_) {
            widget_ = new QWidget(static_cast<QWidget*>(parent));
            auto* layout = new QFormLayout(widget_);
            rate_ = new QSpinBox(widget_);
            rate_->setRange(minimumRate, maximumRate);
            rate_->setSuffix(" Hz");
            rate_->setValue(settings_.rate);
            channels_ = new QComboBox(widget_);
            channels_->addItems({ "Mono", "Stereo" });
            // Any channel count other than 2 shows as Mono.
            channels_->setCurrentIndex(settings_.channels == 2 ? 1 : 0);
            layout->addRow("Rate", rate_);
            layout->addRow("Channels", channels_);
        }
        return widget_.data();
    }
    void show() override
    {
        if (widget_)
            widget_->show();
    }
    void hide() override
    {
        if (widget_)
            widget_->hide();
    }
    bool apply() override
    {
        if (!widget_)
            return true;
        settings_.rate = rate_->value();
        // Index 1 is Stereo; anything else stores one channel.
        settings_.channels = channels_->currentIndex() == 1 ? 2 : 1;
        return true;
    }
    int width() override { return widget_ ? widget_->sizeHint().width() : 0; }
    int height() override { return widget_ ? widget_->sizeHint().height() : 0; }
    int pageFlags() override { return Obase::PageOfHost; }

private:
    ExampleSettings& settings_;
    QPointer<QWidget> widget_;
    QSpinBox* rate_ = nullptr;
    QComboBox* channels_ = nullptr;
};

} // namespace

Obase::Page* createExamplePage(ExampleSettings& settings)
{
    return new ExamplePage(settings);
}
