#pragma once

#include <QString>

#include <functional>
#include <vector>

class PluginManagers;
class QAction;
class QMenu;

// An effect of a plug-in module as a menu item: enabled by its flags'
// rule while its module can make it.
struct PluginEffectItem {
    QAction* action = nullptr;
    int flags = 0;
    bool available = false;
};

// Adds to the Effects menu one submenu per plug-in effect module (the
// built-in module's effects have their own commands), in module order,
// holding one item per effect; choosing one runs its location ("Name
// <Module>"). The items start disabled.
std::vector<PluginEffectItem> addPluginEffectMenus(
    QMenu& effects, const PluginManagers& plugins, const std::function<void(const QString& location)>& run);
