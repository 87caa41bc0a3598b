#pragma once

#include <QString>
#include <functional>

class PluginManagers;
class QMenu;
class QWidget;

// Fills the plug-in menu: one item a module that has settings of its own,
// effect modules first, then file-type modules (visual modules will follow
// them), captioned with the module's name and "..."; choosing one calls the
// module's configure with window. What a module throws goes to report.
// Without items the menu is disabled.
void fillPluginMenu(
    QMenu& menu, const PluginManagers* plugins, QWidget* window, std::function<void(const QString&)> report);
