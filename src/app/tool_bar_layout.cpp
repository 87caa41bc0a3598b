/*
 * Keeps the tool bar layout as a list of command names and keeps it consistent on its way to and
 * from the config store. Reading and writing both pass through cleanToolBarLayout. As a result,
 * the bar and the store hold only known commands, each once, with runs of separators reduced to
 * one.
 */
#include "app/tool_bar_layout.h"

#include "app/commands.h"
#include "config/settings_key.h"

#include <charconv>
#include <map>
#include <set>

std::vector<std::string> defaultToolBarLayout()
{
    return { "FileNew", "FileOpen", "FileSave", "FileSaveAs", "FileInformation", toolBarSeparator, "EditUndo",
        "EditRedo", "EditCut", "EditCopy", "EditPaste", "EditPasteNew", "EditMix", "EditDelete", "EditTrim",
        toolBarSeparator, "ViewAll", "ViewSelection", "ViewZoomIn", "ViewZoomOut", toolBarSeparator, "PlayActionGreen",
        "StopAction" };
}

std::vector<std::string> cleanToolBarLayout(const std::vector<std::string>& layout)
{
    std::vector<std::string> clean;
    std::set<std::string> placed;
    // A separator is only remembered, and is written just before the next command that is kept, so
    // leading, trailing and repeated separators drop out. For example, "-","A","-","-","B","-"
    // becomes "A","-","B".
    bool separatorDue = false;
    for (const std::string& name : layout) {
        if (name == toolBarSeparator) {
            separatorDue = !clean.empty();
            continue;
        }
        // Unknown names and repeats are skipped without clearing separatorDue, so A,-,X,B with X
        // unknown still gives A,-,B.
        if (commandIndex(name.c_str()) < 0 || !placed.insert(name).second)
            continue;
        if (separatorDue)
            clean.push_back(toolBarSeparator);
        separatorDue = false;
        clean.push_back(name);
    }
    return clean;
}

std::vector<std::string> readToolBarLayout(ConfigStore& store)
{
    // This tests only whether the key exists, so a stored empty bar stays empty and is not
    // replaced by the default.
    if (!SettingsKey(store).keyExists(toolBarKey))
        return defaultToolBarLayout();
    SettingsKey bar(store, toolBarKey);
    // Values are ordered by their number, whatever order the store lists them in.
    std::map<int, std::string> ordered;
    for (const std::string& valueName : bar.valueNames()) {
        int index = 0;
        auto [end, error] = std::from_chars(valueName.data(), valueName.data() + valueName.size(), index);
        // A value name that is not a whole non-negative decimal number, such as "1a" or "-1", is
        // ignored.
        if (error != std::errc() || end != valueName.data() + valueName.size() || index < 0)
            continue;
        ordered[index] = bar.readText(valueName, "");
    }
    std::vector<std::string> layout;
    for (auto& [index, name] : ordered)
        layout.push_back(name);
    return cleanToolBarLayout(layout);
}

void writeToolBarLayout(ConfigStore& store, const std::vector<std::string>& layout)
{
    std::vector<std::pair<std::string, ConfigValue>> values;
    for (const std::string& name : cleanToolBarLayout(layout))
        values.emplace_back(std::to_string(values.size()), ConfigValue(name));
    SettingsKey bar(store, toolBarKey);
    bar.replaceValues(values);
}
