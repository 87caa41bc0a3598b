// The main window's status bars: StatusTop's length, selection and channel
// panels with their units and widths, and StatusBottom's panels.
#include "app/main_window.h"
#include "app/sound_child.h"
#include "base/time_text.h"
#include "config/config_store.h"
#include "config/settings_key.h"
#include "document/sound_document.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>

namespace {

// StatusTop's panel widths are kept beside its units, under "StatusBar".
constexpr const char* statusBarKey = "StatusBar";
// Nine steps, numbered 0 to 8; statusWidthStep accepts the same range.
constexpr int statusWidthSteps = 9;
// A panel's minimum width is this base plus one increment per step. For example, step 3 gives 80 +
// 16 × 3 = 128 pixels and step 8 gives 208.
constexpr int statusPanelWidth = 80;
constexpr int statusWidthStepPixels = 16;

} // namespace

// Adds one submenu each for the channel and length panels, with an exclusive checkable item per
// step. Choosing an item sets the member, resizes the panel and stores the step at once under
// "StatusBar". A store error is reported through showError with its code. Needs statusMenu_ and
// both panels to exist already.
void MainWindow::addStatusWidthMenus()
{
    // name builds the object names, caption is the menu text, value is the settings entry, step
    // points at the member that holds the width, and label is the panel to resize.
    struct Panel {
        const char* name;
        const char* caption;
        const char* value;
        int* step;
        QLabel* label;
    };
    statusMenu_->addSeparator();
    for (const Panel& panel :
        { Panel { "Channel", "Ширина поля канала", "Channel", &statusChannelWidth_, channelPanel_ },
            Panel { "Length", "Ширина поля длины", "Length", &statusLengthWidth_, lengthPanel_ } }) {
        QMenu* menu = statusMenu_->addMenu(QString::fromUtf8(panel.caption));
        menu->setObjectName(QStringLiteral("MenuStatusWidth") + QLatin1String(panel.name));
        // The group keeps exactly one step checked per submenu.
        auto* group = new QActionGroup(menu);
        for (int step = 0; step < statusWidthSteps; ++step) {
            QAction* item = menu->addAction(QString::number(step));
            item->setObjectName(QStringLiteral("StatusWidth%1%2").arg(QLatin1String(panel.name)).arg(step));
            item->setCheckable(true);
            // The item for the step already in force starts checked, so the stored steps must be
            // read before the menu is built.
            item->setChecked(*panel.step == step);
            group->addAction(item);
            // The Panel is copied into the handler, so its pointers still work after this loop's
            // temporary list is gone.
            connect(item, &QAction::triggered, this, [this, panel, step] {
                *panel.step = step;
                panel.label->setMinimumWidth(statusPanelWidth + statusWidthStepPixels * step);
                try {
                    SettingsKey key(settingsStore(), statusBarKey);
                    key.writeInteger(panel.value, step);
                } catch (const ConfigStoreError& error) {
                    showError(error.code());
                }
            });
        }
    }
}

// Any stored value outside 0–8 falls back to 0. For example, 12 or -1 give 0, and 5 gives 5.
int statusWidthStep(int stored)
{
    return stored >= 0 && stored <= 8 ? stored : 0;
}

void MainWindow::buildStatusBars()
{
    statusTop_ = new QStatusBar(this);
    statusTop_->setObjectName(QStringLiteral("StatusTop"));
    statusTop_->setSizeGripEnabled(false);
    // Each panel shows plain text and is at least 80 pixels wide. Stretch 1 lets the panel take
    // the bar's leftover space.
    auto panel = [](const char* name, QStatusBar* bar, int stretch) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(80);
        bar->addWidget(label, stretch);
        return label;
    };
    channelPanel_ = panel("PanelChannel", statusTop_, 0);
    lengthPanel_ = panel("PanelLength", statusTop_, 0);
    selectionPanel_ = panel("PanelSelection", statusTop_, 0);
    // An unnamed filler panel that soaks up StatusTop's spare width, so the three counted panels
    // stay packed at the left.
    panel("PanelPlain", statusTop_, 1);
    // The same width rule the width menus apply, taken from the steps read earlier.
    channelPanel_->setMinimumWidth(80 + 16 * statusChannelWidth_);
    lengthPanel_->setMinimumWidth(80 + 16 * statusLengthWidth_);

    // Comes after the panels exist, because the width menus resize them and the event filters are
    // installed on them.
    buildStatusMenu();

    // Menu and tool-bar hints take the place of these panels while shown.
    QStatusBar* bottom = statusBar();
    bottom->setObjectName(QStringLiteral("StatusBottom"));
    modifiedPanel_ = panel("PanelModified", bottom, 0);
    zoomPanel_ = panel("PanelZoom", bottom, 0);
    formatPanel_ = panel("PanelFormat", bottom, 1);
}

void MainWindow::buildStatusMenu()
{
    statusMenu_ = new QMenu(this);
    statusMenu_->setObjectName(QStringLiteral("MenuStatusTop"));
    auto* units = new QActionGroup(statusMenu_);
    // Each unit item sets statusUnits_ and redraws the panels in that unit.
    auto add = [&](const char* name, const QString& text, StatusUnits unit) {
        QAction* item = statusMenu_->addAction(text);
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setChecked(statusUnits_ == unit);
        units->addAction(item);
        connect(item, &QAction::triggered, this, [this, unit] {
            statusUnits_ = unit;
            refreshStatus();
        });
    };
    add("StatusTime", QStringLiteral("Время"), StatusTime);
    add("StatusFrames", QStringLiteral("Отсчёты"), StatusFrames);
    addStatusWidthMenus();
    // With these filters, a click on the bar or on any of its three panels opens statusMenu_.
    statusTop_->installEventFilter(this);
    for (QLabel* panel : { channelPanel_, lengthPanel_, selectionPanel_ })
        panel->installEventFilter(this);
}

QString MainWindow::positionText(int64_t frames, int rate) const
{
    // Frames are shown as a bare count. Otherwise the text is a time in the sound windows' time
    // format.
    if (statusUnits_ == StatusFrames)
        return QString::number(frames);
    // The form of the sound windows' rulers.
    return QString::fromStdString(framesTimeText(frames, rate, context_.waveOptions.timeFormat));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    bool onStatusTop
        = watched == statusTop_ || watched == channelPanel_ || watched == lengthPanel_ || watched == selectionPanel_;
    // The release of any mouse button opens the menu at the pointer. The event is consumed, so the
    // panel never handles it.
    if (onStatusTop && event->type() == QEvent::MouseButtonRelease) {
        statusMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::refreshStatus()
{
    // Reads the cached sound, not activeSound(), so the panels show the state refreshState last
    // took.
    SoundChild* sound = cachedSound_;
    // With no sound, all six panels are emptied. A panel that is already empty is left untouched.
    if (!sound) {
        for (QLabel* label : { channelPanel_, lengthPanel_, selectionPanel_, modifiedPanel_, zoomPanel_, formatPanel_ })
            if (!label->text().isEmpty())
                label->clear();
        return;
    }
    SoundDocument& d = sound->document();
    auto set = [](QLabel* label, const QString& text) {
        // Text is set only when it changes, which avoids needless relayout on every refresh.
        if (label->text() != text)
            label->setText(text);
    };
    set(channelPanel_,
        d.channels() == 1             ? QStringLiteral("Моно")
            : d.channelSelection == 1 ? QStringLiteral("Левый")
            : d.channelSelection == 2 ? QStringLiteral("Правый")
                                      : QStringLiteral("Стерео"));
    set(lengthPanel_, positionText(d.length(), d.rate()));
    set(selectionPanel_,
        positionText(d.selectionStart, d.rate()) + QStringLiteral(" – ") + positionText(d.selectionEnd, d.rate()));
    set(modifiedPanel_, d.modified ? QStringLiteral("Modified") : QString());
    set(zoomPanel_, QString());
    set(formatPanel_, d.format ? QString::fromUtf8(d.format->Description()) : QString());
}

void MainWindow::readStatusSettings()
{
    SettingsKey key(settingsStore(), statusBarKey);
    statusChannelWidth_ = statusWidthStep(key.readInteger("Channel", 0));
    statusLengthWidth_ = statusWidthStep(key.readInteger("Length", 0));
    // Any stored units value other than StatusFrames (1) reads as time. For example, 5 gives
    // StatusTime.
    statusUnits_ = key.readInteger("Units", StatusTime) == StatusFrames ? StatusFrames : StatusTime;
}

void MainWindow::writeStatusSettings()
{
    SettingsKey key(settingsStore(), statusBarKey);
    key.writeInteger("Channel", statusChannelWidth_);
    key.writeInteger("Length", statusLengthWidth_);
    // The enum is stored as its integer value, 0 for time and 1 for frames.
    key.writeInteger("Units", statusUnits_);
}
