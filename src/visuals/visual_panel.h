#pragma once

#include "engine/visual_manager.h"
#include "visuals/visual_refresh.h"
#include "visuals/visual_thread.h"
#include "visuals/visual_window.h"

#include <QBoxLayout>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the windows' state follows, asked on the interface thread.
class ConfigStore;

struct TransportStatus {
    int rate = 44100;
    int channels = 2;
    PlayState playState = PlayState::Stopped;
    RecordingState recordState = RecordingState::Idle;
};

// The four visual windows ("Status", "Level", "Left", "Right") side by
// side, refreshed by their own visual thread. A window's context menu
// picks its visual among those it accepts.
class VisualPanel : public QWidget {
    Q_OBJECT
public:
    struct WindowSpec {
        const char* name;
        int accepts;
        int channelView;
        const char* defaultVisual;
    };
    static const std::array<WindowSpec, 4> windows;

    // clock null: a timerfd clock. withOpenGl false: GL visuals say OpenGL
    // is disabled.
    VisualPanel(VisualFeed feed, std::function<TransportStatus()> status, int frameRate = 60, bool withOpenGl = true,
        std::unique_ptr<FrameClock> clock = nullptr, QWidget* parent = nullptr);
    ~VisualPanel() override;

    VisualWindow& window(int index) { return *views_[index]; }

    // Hands the status and level windows (the first two) to layout, in
    // another window, while the panel is out of sight; takeBack returns them
    // to their places. They go on rendering wherever they are.
    void lend(QBoxLayout& layout);
    void takeBack();
    bool lent() const { return lent_; }
    VisualRefresh& refresh() { return *refresh_; }
    VisualThread& thread() { return *thread_; }
    // Sets a built-in visual by name; false when the window does not take it.
    bool setVisual(int index, const std::string& name);
    // The modules whose visuals the windows offer, the built-in one first
    // (also when visuals has none); null offers the built-in module alone.
    // The manager must outlive the panel.
    void setModules(const VisualManager* visuals) { visuals_ = visuals; }
    // Sets a visual by its full name "Name <Module>"; false when the module
    // or the visual is unknown, the window does not take it, or the module
    // fails to make it.
    bool setVisualByFullName(int index, const std::string& fullName);
    // The full names the window's context menu offers, in module order.
    std::vector<std::string> offeredVisuals(int index) const;
    void followTransport();

    // The visual of each window by its full name under "Control\Visual", and
    // its settings in the subkey of the window's name; a name that cannot be
    // made gives the window's default visual.
    void restore(ConfigStore& store);
    void save(ConfigStore& store);
    static constexpr const char* builtinModule = builtinVisualModuleName;

private:
    void chooseVisual(int index, const QPoint& at);
    std::vector<VisualModule> modules() const;

    const VisualManager* visuals_ = nullptr;
    std::function<TransportStatus()> status_;
    std::unique_ptr<VisualRefresh> refresh_;
    std::array<VisualWindow*, 4> views_ {};
    bool lent_ = false;
    std::unique_ptr<VisualThread> thread_;
    QTimer follow_;
};
