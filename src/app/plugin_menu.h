#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <string>

class PluginManagers;
class QMenu;
class QWidget;

// Fills the plug-in menu: one item a module that has settings of its own,
// effect modules first, then file-type modules, then visual modules,
// captioned with the module's name and "..." and showing its icon; choosing
// one calls the module's configure with window. What a module throws goes to
// report. Without items the menu is disabled.
void fillPluginMenu(QMenu& menu, PluginManagers& plugins, QWidget* window, std::function<void(const QString&)> report);

// A module's icon from its file (moduleIconPath); none for an empty path.
QIcon moduleIcon(const std::string& iconPath);
