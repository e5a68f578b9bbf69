#pragma once

#include "Models/SystemState.h"

#include <QtWidgets/QWidget>

class LockLabel;
class SystemPanel;

// The bottom row of the lock-screen widget: battery, Focus and Bluetooth, each a symbol with one
// short line, in that order and only as the switches ask. Present items share the row equally.
class LockSystemSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockSystemSection)

public:
    // Follows the panel's published state; the panel must outlive the section.
    LockSystemSection(SystemPanel &system, bool showBattery, bool showFocus, bool showConnectivity,
                      QWidget *parent = nullptr);
    // Shows what setState() gives it.
    LockSystemSection(bool showBattery, bool showFocus, bool showConnectivity, QWidget *parent = nullptr);
    ~LockSystemSection() override;

    void setState(const SystemState &state);

    // The items in row order (battery, Focus, Bluetooth), only those shown.
    QList<LockLabel *> items() const;

private:
    void render();

    SystemState m_state;
    LockLabel *m_battery = nullptr;
    LockLabel *m_focus = nullptr;
    LockLabel *m_connectivity = nullptr;
};
