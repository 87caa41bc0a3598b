/*
 * Fills a one-column, sorted tree with a top-level item per effect module and a child per listed
 * effect, each child holding its location under locationRole. fill tries to create each effect and
 * disables its item when that fails; selectedLocation returns an empty string for disabled items
 * and for module items, which hold no location.
 */
#include "effects/pages/effect_tree.h"

#include "config/chains.h"
#include "effects/effect_manager.h"

#include <QHeaderView>
#include <QIcon>

#include <memory>

namespace {

struct ReleaseEffect {
    // Deleter for unique_ptr, so an effect created only for the test is released when it leaves
    // scope.
    void operator()(Ofx::Effect* effect) const { effect->Release(); }
};

} // namespace

EffectTree::EffectTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("EffectSelectFrame"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
}

void EffectTree::fill(const std::vector<EffectModule>& modules, int hiddenFlags)
{
    clear();
    for (const EffectModule& module : modules) {
        // A module with no table gets no item at all.
        if (!module.table)
            continue;
        auto* moduleItem = new QTreeWidgetItem(this, { QString::fromStdString(module.name) });
        if (!module.icon.empty())
            moduleItem->setIcon(0, QIcon(QString::fromStdString(module.icon)));
        for (int i = 0; i < module.table->count; ++i) {
            const Ofx::EffectEntry& entry = module.table->entries[i];
            // Any shared bit hides the entry; hiddenFlags 0 hides none.
            if (entry.flags & hiddenFlags)
                continue;
            std::string location = effectLocation(entry.name, module.name);
            auto* effectItem = new QTreeWidgetItem(moduleItem, { QString::fromUtf8(entry.name) });
            effectItem->setData(0, locationRole, QString::fromStdString(location));
            std::unique_ptr<Ofx::Effect, ReleaseEffect> effect;
            try {
                // The effect is created only to see whether it can be, and is released at the end
                // of this loop pass; a null result or an exception leaves the item disabled.
                effect.reset(createEffect(modules, splitEffectLocation(location)));
            } catch (const std::exception&) {
                // A module that throws here offers the effect disabled.
            }
            if (!effect)
                effectItem->setDisabled(true);
        }
        moduleItem->setExpanded(true);
    }
}

QString EffectTree::location(const QTreeWidgetItem* item)
{
    return item ? item->data(0, locationRole).toString() : QString();
}

QString EffectTree::selectedLocation() const
{
    const QTreeWidgetItem* item = currentItem();
    return item && !item->isDisabled() ? location(item) : QString();
}
