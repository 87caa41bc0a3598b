#pragma once

#include <QTreeWidget>

// A sorted tree of effect modules and their effects, and, when asked, each
// effect's presets (the effect's own name when it has none). Effects whose
// flags meet hiddenFlags are left out; effects that cannot be created here
// are listed but disabled.
class TEffectSelectFrame : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int LocationRole = Qt::UserRole;
    static constexpr int PresetRole = Qt::UserRole + 1;

    explicit TEffectSelectFrame(QWidget* parent = nullptr);
    void fill(int hiddenFlags, bool withPresets);

    // The location of the effect under item (or its preset's effect); empty
    // for a module.
    static QString location(const QTreeWidgetItem* item);
    QString selectedLocation() const;
};
