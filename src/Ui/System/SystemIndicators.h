#pragma once

#include "Models/Preferences.h"
#include "Models/SystemState.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QHBoxLayout;
class SystemPanel;

// The status icons of the expanded panel's header: screen locked, Focus on, connected Bluetooth
// devices and the battery mark, each only while its condition holds. It follows the system
// controller's published snapshots; the row rebuilds only when its items change.
class SystemIndicators final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemIndicators)

public:
    enum class ItemKind { lock, focus, bluetooth, battery };

    struct Item
    {
        ItemKind kind = ItemKind::lock;
        QString symbol;
        QString accessibleLabel;
        QString help; // empty: no hover help
        // The battery reading, for the battery item only.
        int batteryPercent = 0;
        bool batteryCharging = false;

        bool operator==(const Item &) const = default;
    };

    // Shows the controller's snapshot and every one it publishes later.
    SystemIndicators(const SystemPanel &system, const Preferences &preferences, QWidget *parent = nullptr);
    // Shows a fixed snapshot, until setState gives another.
    SystemIndicators(const SystemState &state, const Preferences &preferences, QWidget *parent = nullptr);

    const SystemState &state() const { return m_state; }
    const Preferences &preferences() const { return m_preferences; }
    QList<Item> items() const { return m_items; }

    void setState(const SystemState &state);
    void setPreferences(const Preferences &preferences);

    // The row's items for a snapshot, in display order. Only the Focus, Bluetooth and battery
    // switches of the preferences are read; the lock shows whatever they say.
    static QList<Item> itemsFor(const SystemState &state, const Preferences &preferences);

private:
    void rebuild();

    SystemState m_state;
    Preferences m_preferences;
    QList<Item> m_items;
    QHBoxLayout *m_row = nullptr;
};
