/*
 * Builds a row of four visual windows, each with its own mask of accepted visuals and its own
 * default visual. All four are fed by one VisualRefresh, which a VisualThread drives at the frame
 * rate. A 100 ms timer pushes the transport's rate, channels and states into every window. A
 * window's visual comes from the manager when the manager has the visual's module, and otherwise
 * from the built-in factory, but only after the entry's flags share a bit with the window's mask.
 * restore and save keep each window's full visual name and settings under "Control\Visual",
 * holding the window's picture lock while the visual reads or writes.
 */
#include "visuals/visual_panel.h"

#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "visuals/builtin_visual.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>

// Each name is both the widget's object name and the value name under "Control\Visual". accepts is
// ANDed with an entry's flags, so a window offers only entries that share a bit with its mask.
// channelView goes to the window unchanged.
const std::array<VisualPanel::WindowSpec, 4> VisualPanel::windows = { {
    { "Status", 0x40, 3, "Time and Status" },
    { "Level", 0x80, 3, "VU Meter" },
    { "Left", 0x100, 1, "Blowing Inferno" },
    { "Right", 0x200, 2, "Bars" },
} };

namespace {

// Of the status, level, left and right windows in the panel's row.
constexpr int stretches[] = { 2, 3, 3, 3 };

} // namespace

namespace {

// The panel's own minimum height adds 8 to this.
constexpr int visualMinimumHeight = 96;

} // namespace

VisualPanel::VisualPanel(VisualFeed feed, std::function<TransportStatus()> status, int frameRate, bool withOpenGl,
    std::unique_ptr<FrameClock> clock, QWidget* parent)
    : QWidget(parent)
    , status_(std::move(status))
    , refresh_(std::make_unique<VisualRefresh>(std::move(feed)))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // Each window gets its visual and joins the refresh before the thread below exists, so the
    // first refresh already sees all four.
    for (int i = 0; i < 4; ++i) {
        auto* view = new VisualWindow(windows[i].channelView, withOpenGl, this);
        view->setObjectName(QString::fromLatin1(windows[i].name));
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // i is captured by value so each window's menu changes only that window.
        connect(view, &QWidget::customContextMenuRequested, this, [this, i](const QPoint& at) { chooseVisual(i, at); });
        // Tall enough for a meter's scale and a spectrum's bands to be read.
        view->setMinimumSize(60, visualMinimumHeight);
        layout->addWidget(view, stretches[i]);
        views_[i] = view;
        view->setFrameRate(frameRate);
        // The result is not checked; a default that cannot be made leaves the window as its
        // constructor left it.
        setVisual(i, windows[i].defaultVisual);
        refresh_->addWindow(view);
    }
    setMinimumHeight(visualMinimumHeight + 8);
    // Runs once at once so the windows have a format before the first timer tick.
    followTransport();
    connect(&follow_, &QTimer::timeout, this, &VisualPanel::followTransport);
    follow_.start(100);
    // A null clock is replaced here, so the thread always gets one.
    if (!clock)
        clock = std::make_unique<TimerClock>();
    // The lambda holds the raw pointer, not this; the destructor stops the thread before anything
    // it reaches goes away.
    VisualRefresh* refresh = refresh_.get();
    // Made last because the thread starts at construction and may refresh at once.
    thread_ = std::make_unique<VisualThread>(std::move(clock), frameRate, [refresh] { refresh->refresh(); });
}

VisualPanel::~VisualPanel()
{
    // The thread is joined first so no refresh is running while the windows leave the refresh's
    // list.
    thread_->stop();
    for (VisualWindow* view : views_)
        refresh_->removeWindow(view);
}

bool VisualPanel::setVisual(int index, const std::string& name)
{
    // Wraps the short name in the built-in module's full name, so a name held only by another
    // module fails here.
    return setVisualByFullName(index, fullVisualName(name, builtinModule));
}

std::vector<VisualModule> VisualPanel::modules() const
{
    std::vector<VisualModule> all;
    if (visuals_)
        all = visuals_->modules();
    // The built-in module is put at the front only when it is added here; when the manager has it,
    // it keeps the manager's position.
    if (!visuals_ || visuals_->findModule(builtinModule) < 0)
        all.insert(all.begin(), { builtinModule, &builtinVisualInterface() });
    return all;
}

bool VisualPanel::setVisualByFullName(int index, const std::string& fullName)
{
    // Only the first module whose name matches is tried. An unknown entry, or one the window does
    // not accept, returns false without trying later modules.
    const VisualName wanted = splitVisualName(fullName);
    for (const VisualModule& module : modules()) {
        if (module.name != wanted.module)
            continue;
        const Ovp::VisualEntry* entry = VisualManager::findEntry(module, wanted.name);
        if (!entry || !(entry->flags & windows[index].accepts))
            return false;
        // The built-in module is made here when the manager lacks it.
        VisualPointer visual;
        // When the manager lacks the module, only the built-in one can match, because modules()
        // adds no other.
        if (visuals_ && visuals_->findModule(module.name) >= 0) {
            visual = visuals_->create(module.name, wanted.name, logToStderr);
        } else {
            visual.reset(createBuiltinVisual(wanted.name.c_str()));
            if (visual)
                visual->moduleName = builtinModule;
        }
        if (!visual)
            return false;
        // The stored name is rebuilt from its split parts, so it is the name that save writes and
        // that the menu compares against.
        views_[index]->setVisual(std::move(visual), fullVisualName(wanted.name, module.name));
        return true;
    }
    return false;
}

// Entries with a null name are skipped. The order is module order, then table order within each
// module.
std::vector<std::string> VisualPanel::offeredVisuals(int index) const
{
    std::vector<std::string> names;
    for (const VisualModule& module : modules())
        for (int i = 0; i < module.table->count; ++i)
            if (module.table->entries[i].name && (module.table->entries[i].flags & windows[index].accepts))
                names.push_back(fullVisualName(module.table->entries[i].name, module.name));
    return names;
}

void VisualPanel::followTransport()
{
    // Without a status function the windows keep whatever format and states they had.
    if (!status_)
        return;
    // Asked once per tick, so all four windows get the same status.
    const TransportStatus now = status_();
    for (VisualWindow* view : views_) {
        view->setFormat(now.rate, now.channels);
        view->setPlayState(now.playState);
        view->setRecordState(now.recordState);
    }
}

void VisualPanel::restore(ConfigStore& store)
{
    SettingsKey key(store, "Control\\Visual");
    for (int i = 0; i < 4; ++i) {
        // An empty or unknown stored name falls back to the default. If that also fails, the
        // window may have no visual and is skipped.
        if (!setVisualByFullName(i, key.readText(windows[i].name, "")))
            setVisual(i, windows[i].defaultVisual);
        Ovp::Visual* visual = views_[i]->visual();
        if (!visual)
            continue;
        // Any ConfigException from opening the subkey or from ReadConfig is swallowed, so a
        // missing or bad block leaves the visual with its own settings.
        try {
            SettingsReader settings(store, std::string("Control\\Visual\\") + windows[i].name, "Settings");
            std::lock_guard held(views_[i]->picture().lock());
            visual->ReadConfig(settings);
        } catch (const Obase::ConfigException&) {
        }
    }
}

void VisualPanel::save(ConfigStore& store)
{
    SettingsKey key(store, "Control\\Visual");
    for (int i = 0; i < 4; ++i) {
        Ovp::Visual* visual = views_[i]->visual();
        // A window without a visual writes nothing, so its stored name and settings stay as they
        // were.
        if (!visual)
            continue;
        key.writeText(windows[i].name, views_[i]->visualName());
        SettingsWriter settings;
        bool written;
        {
            // Held only while the visual writes into memory; the store is written after the lock
            // is released.
            std::lock_guard held(views_[i]->picture().lock());
            written = visual->WriteConfig(settings);
        }
        // When WriteConfig returns false, the old settings subkey is left in place.
        if (written)
            settings.save(store, std::string("Control\\Visual\\") + windows[i].name, "Settings");
    }
}

void VisualPanel::chooseVisual(int index, const QPoint& at)
{
    // The menu is rebuilt on each request, so it reflects the current modules.
    QMenu menu(this);
    for (const std::string& fullName : offeredVisuals(index)) {
        QAction* item = menu.addAction(QString::fromStdString(fullName));
        item->setCheckable(true);
        // The tick marks the entry whose full name matches the window's current visual.
        item->setChecked(views_[index]->visual() && fullName == views_[index]->visualName());
        // fullName is copied into the lambda because the loop variable ends with the loop. The
        // handler runs while exec below is still blocking.
        connect(item, &QAction::triggered, this, [this, index, fullName] { setVisualByFullName(index, fullName); });
    }
    menu.exec(views_[index]->mapToGlobal(at));
}

void VisualPanel::lend(QBoxLayout& layout)
{
    if (lent_)
        return;
    // Only the status and level windows move. lent_ makes a second call do nothing.
    for (int i = 0; i < 2; ++i) {
        layout.addWidget(views_[i], stretches[i]);
        // Qt hides a widget when its parent changes, so it is shown again.
        views_[i]->show();
    }
    lent_ = true;
}

void VisualPanel::takeBack()
{
    if (!lent_)
        return;
    // Relies on the layout being the QHBoxLayout the constructor made.
    auto* own = static_cast<QBoxLayout*>(layout());
    for (int i = 0; i < 2; ++i) {
        // Inserting at 0 and 1 puts both windows back before Left and Right, with their old
        // stretches.
        own->insertWidget(i, views_[i], stretches[i]);
        views_[i]->show();
    }
    lent_ = false;
}
