#pragma once

#include "visuals/builtin_visual.h"
#include "visuals/spectrum_visuals.h"
#include "visuals/visual_settings.h"

#include <array>
#include <mutex>
#include <vector>

// "Spinning Logo": a ring of lit triangles turning on three axes, faster
// and more tilted the louder the newest frames are.
class LogoVisual final : public GlVisual {
public:
    LogoVisual();

protected:
    void setupGl() override;
    bool paintGl(Ovp::RenderContext& context) override;

private:
    struct Triangle {
        std::array<float, 9> corners;
        std::array<float, 3> normal;
    };
    std::vector<Triangle> model_;
    float angles_[3] = { 0, 0, 0 };
    float level_ = 0;
};

// "Bulge": the recent spectra as a lit surface, newest in front.
class BulgeVisual final : public GlVisual {
public:
    BulgeVisual()
        : GlVisual(BuiltinKind::Bulge)
    {
    }
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;
    Obase::Page* CreatePage() override;
    BulgeSettings settings();
    void setSettings(const BulgeSettings& settings);

protected:
    void setupGl() override;
    bool paintGl(Ovp::RenderContext& context) override;

private:
    static constexpr int columns = 48;
    static constexpr int depth = 24;
    std::mutex settingsLock_;
    BulgeSettings settings_;
    bool settingsChanged_ = false;
    std::vector<float> history_ = std::vector<float>(columns * depth, 0.0f);
};
