#pragma once

#include <QTreeWidget>
#include <vector>

struct EffectModule;

// A sorted tree of effect modules and their effects. Effects whose flags
// meet hiddenFlags are left out; effects that cannot be created here are
// listed but disabled.
class EffectTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int locationRole = Qt::UserRole;

    explicit EffectTree(QWidget* parent = nullptr);
    void fill(const std::vector<EffectModule>& modules, int hiddenFlags);

    // The location of the effect under item; empty for a module.
    static QString location(const QTreeWidgetItem* item);
    QString selectedLocation() const;
};
