#pragma once

#include <QTreeWidget>
#include <vector>

struct EffectModule;

// A sorted tree of effect modules and their effects, and, when asked, each
// effect's presets (the effect's own name when it has none). Effects whose
// flags meet hiddenFlags are left out; effects that cannot be created here
// are listed but disabled.
class EffectTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int locationRole = Qt::UserRole;
    static constexpr int presetRole = Qt::UserRole + 1;

    explicit EffectTree(QWidget* parent = nullptr);
    // The built-in module's effects, or those of modules when given.
    void fill(int hiddenFlags, bool withPresets, const std::vector<EffectModule>* modules = nullptr);

    // The location of the effect under item (or its preset's effect); empty
    // for a module.
    static QString location(const QTreeWidgetItem* item);
    QString selectedLocation() const;
};
