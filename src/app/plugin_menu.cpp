/*
 * Fills the plug-in configuration menu from the three plug-in managers. Each module that can be
 * configured gets an item whose slot calls that manager's configure with the module's index, the
 * owner window and a logger that forwards text to report. The menu ends up disabled when no module
 * qualified.
 */
#include "app/plugin_menu.h"

#include "audiofile/plugin_loader.h"
#include "engine/plugin_managers.h"

#include <QAction>
#include <QMenu>

namespace {

void addItem(QMenu& menu, const std::string& name, const std::string& iconPath, std::function<void()> configure)
{
    QString caption = QString::fromStdString(name) + QStringLiteral("...");
    QAction* item = menu.addAction(moduleIcon(iconPath), caption);
    item->setStatusTip(QStringLiteral("Configures the \"") + caption + QStringLiteral("\" plug-in module."));
    // The menu is the connection's context, so the slot is dropped when the menu is destroyed.
    QObject::connect(item, &QAction::triggered, &menu, std::move(configure));
}

} // namespace

void fillPluginMenu(QMenu& menu, PluginManagers& plugins, QWidget* window, std::function<void(const QString&)> report)
{
    menu.setStatusTip(QStringLiteral("Конфигурация плагинов"));
    // report is captured by value, so each item's lambda holds its own copy of the logger.
    auto log = [report](const std::string& text) { report(QString::fromStdString(text)); };
    const EffectManager& effects = plugins.effects;
    for (int i = 0; i < static_cast<int>(effects.modules().size()); ++i)
        if (effects.modules()[i].table->configure)
            addItem(menu, effects.modules()[i].name, effects.modules()[i].icon,
                [&effects, i, window, log] { effects.configure(i, window, log); });
    AudioManager& audio = plugins.audio;
    // File-type modules are tested with canConfigure. Their icon comes from the module file's
    // path, while effect modules supply an icon path directly.
    for (int i = 0; i < audio.moduleCount(); ++i)
        if (audio.canConfigure(i))
            addItem(menu, audio.moduleName(i), moduleIconPath(audio.modulePath(i)),
                [&audio, i, window, log] { audio.configure(i, window, log); });
    const VisualManager& visuals = plugins.visuals;
    for (int i = 0; i < static_cast<int>(visuals.modules().size()); ++i)
        if (visuals.modules()[i].table->configure)
            addItem(menu, visuals.modules()[i].name, moduleIconPath(visuals.modulePath(i)),
                [&visuals, i, window, log] { visuals.configure(i, window, log); });
    menu.setEnabled(!menu.isEmpty());
}

QIcon moduleIcon(const std::string& iconPath)
{
    // An empty path gives a null QIcon, so the item shows no icon.
    return iconPath.empty() ? QIcon() : QIcon(QString::fromStdString(iconPath));
}
