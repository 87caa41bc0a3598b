#include "visuals/visual_panel.h"

#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "visuals/builtin_visual.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>

const std::array<VisualPanel::WindowSpec, 4> VisualPanel::windows = { {
    { "Status", 0x40, 3, "Time and Status" },
    { "Level", 0x80, 3, "VU Meter" },
    { "Left", 0x100, 1, "Blowing Inferno" },
    { "Right", 0x200, 2, "Bars" },
} };

VisualPanel::VisualPanel(VisualFeed feed, std::function<TransportStatus()> status, int frameRate, bool withOpenGl,
    std::unique_ptr<FrameClock> clock, QWidget* parent)
    : QWidget(parent)
    , status_(std::move(status))
    , refresh_(std::make_unique<VisualRefresh>(std::move(feed)))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    const int stretch[] = { 2, 3, 3, 3 };
    for (int i = 0; i < 4; ++i) {
        auto* view = new VisualWindow(windows[i].channelView, withOpenGl, this);
        view->setObjectName(QString::fromLatin1(windows[i].name));
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, i](const QPoint& at) { chooseVisual(i, at); });
        view->setMinimumSize(60, 40);
        layout->addWidget(view, stretch[i]);
        views_[i] = view;
        view->setFrameRate(frameRate);
        setVisual(i, windows[i].defaultVisual);
        refresh_->addWindow(view);
    }
    setMinimumHeight(48);
    followTransport();
    connect(&follow_, &QTimer::timeout, this, &VisualPanel::followTransport);
    follow_.start(100);
    if (!clock)
        clock = std::make_unique<TimerClock>();
    VisualRefresh* refresh = refresh_.get();
    thread_ = std::make_unique<VisualThread>(std::move(clock), frameRate, [refresh] { refresh->refresh(); });
}

VisualPanel::~VisualPanel()
{
    thread_->stop();
    for (VisualWindow* view : views_)
        refresh_->removeWindow(view);
}

bool VisualPanel::setVisual(int index, const std::string& name)
{
    const Ovp::Interface& module = builtinVisualInterface();
    for (int i = 0; i < module.count; ++i) {
        if (name != module.entries[i].name)
            continue;
        if (!(module.entries[i].flags & windows[index].accepts))
            return false;
        VisualPointer visual(module.create(name.c_str()));
        if (!visual)
            return false;
        visual->moduleName = builtinModule;
        views_[index]->setVisual(std::move(visual), fullVisualName(name, builtinModule));
        return true;
    }
    return false;
}

void VisualPanel::followTransport()
{
    if (!status_)
        return;
    const TransportStatus now = status_();
    for (VisualWindow* view : views_) {
        view->setFormat(now.rate, now.channels);
        view->setPlayState(now.playState);
        view->setRecordState(now.recordState);
    }
}

void VisualPanel::restore()
{
    SettingsKey key("Control\\Visual");
    for (int i = 0; i < 4; ++i) {
        const VisualName stored = splitVisualName(key.readText(windows[i].name, ""));
        if (stored.module != builtinModule || !setVisual(i, stored.name))
            setVisual(i, windows[i].defaultVisual);
        Ovp::Visual* visual = views_[i]->visual();
        if (!visual)
            continue;
        try {
            SettingsReader settings(std::string("Control\\Visual\\") + windows[i].name, "Settings");
            std::lock_guard held(views_[i]->picture().lock());
            visual->ReadConfig(settings);
        } catch (const Obase::ConfigException&) {
        }
    }
}

void VisualPanel::save()
{
    SettingsKey key("Control\\Visual");
    for (int i = 0; i < 4; ++i) {
        Ovp::Visual* visual = views_[i]->visual();
        if (!visual)
            continue;
        key.writeText(windows[i].name, views_[i]->visualName());
        SettingsWriter settings;
        bool written;
        {
            std::lock_guard held(views_[i]->picture().lock());
            written = visual->WriteConfig(settings);
        }
        if (written)
            settings.save(std::string("Control\\Visual\\") + windows[i].name, "Settings");
    }
}

void VisualPanel::chooseVisual(int index, const QPoint& at)
{
    QMenu menu(this);
    const Ovp::Interface& module = builtinVisualInterface();
    for (int i = 0; i < module.count; ++i) {
        if (!(module.entries[i].flags & windows[index].accepts))
            continue;
        const std::string name = module.entries[i].name;
        QAction* item = menu.addAction(QString::fromUtf8(name.c_str()) + QStringLiteral(" <Ostrevan*>"));
        item->setCheckable(true);
        item->setChecked(views_[index]->visual() && name == views_[index]->visual()->Name());
        connect(item, &QAction::triggered, this, [this, index, name] { setVisual(index, name); });
    }
    menu.exec(views_[index]->mapToGlobal(at));
}
