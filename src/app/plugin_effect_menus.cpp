/*
 * Adds one submenu to the Effects menu for each effect module after index 0, with one item per
 * entry in the module's table. Each item runs its "Name <Module>" location when chosen. The items
 * are returned disabled, together with their flags and whether the module can make them, so the
 * caller can enable them later.
 */
#include "app/plugin_effect_menus.h"

#include "app/plugin_menu.h"
#include "config/chains.h"
#include "engine/plugin_managers.h"

#include <QAction>
#include <QMenu>

namespace {

QString quoted(const std::string& text)
{
    return QStringLiteral("\"") + QString::fromStdString(text) + QStringLiteral("\"");
}

} // namespace

std::vector<PluginEffectItem> addPluginEffectMenus(
    QMenu& effects, const PluginManagers& plugins, const std::function<void(const QString& location)>& run)
{
    std::vector<PluginEffectItem> items;
    const std::vector<EffectModule>& modules = plugins.effects.modules();
    // Index 0 is skipped. The separator goes in only before the first plug-in module, so with no
    // plug-in modules the Effects menu is left unchanged.
    for (size_t m = 1; m < modules.size(); ++m) {
        const EffectModule& module = modules[m];
        if (m == 1)
            effects.addSeparator();
        QMenu* menu = effects.addMenu(moduleIcon(module.icon), QString::fromStdString(module.name));
        menu->menuAction()->setStatusTip(QStringLiteral("Displays a menu of plug-ins in module ") + quoted(module.name));
        for (int e = 0; e < module.table->count; ++e) {
            const Ofx::EffectEntry& entry = module.table->entries[e];
            const std::string location = effectLocation(entry.name, module.name);
            QAction* action = menu->addAction(QString::fromUtf8(entry.name));
            action->setStatusTip(QStringLiteral("Performs the ") + quoted(entry.name)
                + QStringLiteral(" effect in module ") + quoted(module.name));
            action->setEnabled(false);
            // The location is copied into the lambda as a QString, so each action keeps its own
            // copy after the loop ends. The menu is the connection's context, so the connection
            // goes away with the menu.
            QObject::connect(action, &QAction::triggered, menu,
                [run, location = QString::fromStdString(location)] { run(location); });
            // A module whose create throws or gives nothing keeps its items
            // disabled, as the chain editor shows them.
            items.push_back({ action, entry.flags, effectAvailable(modules, splitEffectLocation(location)) });
        }
    }
    return items;
}
