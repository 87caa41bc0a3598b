#pragma once

#include "ostrevan/page.h"

#include <QPointer>
#include <QWidget>

#include <string>

// The borderless form of a built-in visual's settings page. Its controls
// hand their values to the visual as they change, except where the page
// checks them first (applyPage).
class VisualPageForm : public QWidget {
    Q_OBJECT
public:
    explicit VisualPageForm(QWidget* parent = nullptr);
    // Shows the visual's current settings.
    virtual void showSettings() { }
    // The page's own step when the dialog applies; false keeps it open.
    virtual bool applyPage() { return true; }
};

// The page interface over such a form; it owns the form.
class VisualPage final : public Obase::Page {
public:
    VisualPage(VisualPageForm* form, const char* helpKey);
    ~VisualPage() override;

    void* window(void* parent) override;
    void show() override;
    void hide() override;
    const char* helpKey() override { return helpKey_.c_str(); }
    bool apply() override;
    void resize(int width, int height) override;
    int width() override;
    int height() override;
    int pageFlags() override { return Obase::PageOfHost | Obase::PageHasHelp | Obase::PageCanApply; }

    VisualPageForm* form() const { return form_; }

private:
    QPointer<VisualPageForm> form_;
    std::string helpKey_;
};

class LevelVisual;
class WaveVisual;
class RangeVisual;
class Bar3DVisual;
class BulgeVisual;

Obase::Page* levelPage(LevelVisual& visual);
Obase::Page* wavePage(WaveVisual& visual);
// helpKey tells the spectrum's page from the spectrogram's.
Obase::Page* rangePage(RangeVisual& visual, const char* helpKey);
Obase::Page* colourScalePage(Bar3DVisual& visual);
Obase::Page* bulgePage(BulgeVisual& visual);
