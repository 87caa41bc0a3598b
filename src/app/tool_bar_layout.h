#pragma once

#include <string>
#include <vector>

class ConfigStore;

// The customisable tool bar as data: command names in order, with
// toolBarSeparator between groups. Stored under the key "ToolBar" as the
// values "0", "1", ... in order.

inline constexpr const char toolBarKey[] = "ToolBar";
inline constexpr const char toolBarSeparator[] = "-";

// The bar a new user sees.
std::vector<std::string> defaultToolBarLayout();

// Keeps the commands of the table once each, and separators that stand
// between two commands; a name the table does not know is left out, so a
// layout stored by another version still loads.
std::vector<std::string> cleanToolBarLayout(const std::vector<std::string>& layout);

// The stored layout, cleaned; the default layout when none was ever stored
// (an empty bar stored by the user stays empty).
std::vector<std::string> readToolBarLayout(ConfigStore& store);
// Stores the layout, cleaned, replacing the stored one whole.
void writeToolBarLayout(ConfigStore& store, const std::vector<std::string>& layout);
