#pragma once

#include "Models/SystemState.h"

#include <QtWidgets/QWidget>

class MivoLockLabel;
class SystemPanel;

// The bottom row of the lock-screen widget: battery, Focus and Bluetooth, each a symbol with one
// short line, in that order and only as the switches ask. Present items share the row equally.
class MivoLockSystemSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoLockSystemSection)

public:
    // Follows the panel's published state; the panel must outlive the section.
    MivoLockSystemSection(SystemPanel &system, bool showBattery, bool showFocus, bool showConnectivity,
                          QWidget *parent = nullptr);
    // Shows what setState() gives it.
    MivoLockSystemSection(bool showBattery, bool showFocus, bool showConnectivity, QWidget *parent = nullptr);
    ~MivoLockSystemSection() override;

    void setState(const SystemState &state);

    // The items in row order (battery, Focus, Bluetooth), only those shown.
    QList<MivoLockLabel *> items() const;

private:
    void render();

    SystemState m_state;
    MivoLockLabel *m_battery = nullptr;
    MivoLockLabel *m_focus = nullptr;
    MivoLockLabel *m_connectivity = nullptr;
};
