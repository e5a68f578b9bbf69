#pragma once

#include "Store/SystemAccessPanel.h"

class Bluetooth;
class FocusStatus;
class HardwareKeyController;
class NotificationMirror;
class SystemController;
struct Platform;

// The system access of the running application: the system, hardware-key and notification
// mirror controllers'.
class StoreSystemAccessPanel final : public SystemAccessPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreSystemAccessPanel)
public:
    // The controllers and the platform's services must outlive the panel.
    StoreSystemAccessPanel(SystemController &system, HardwareKeyController &keys, NotificationMirror &mirror,
                           const Platform &platform, QObject *parent = nullptr);

    std::optional<QString> keysUnavailableOnSession() const override;
    QString keysStatus() const override;
    void requestKeyAccess() override;

    AccessRow bluetoothAccess() const override;
    bool isRequestingBluetoothAccess() const override;
    void requestBluetoothAccess() override;
    AccessRow focusAccess() const override;
    bool isRequestingFocusAccess() const override;
    void requestFocusAccess() override;
    std::optional<QString> lastError() const override;

private:
    SystemController &m_system;
    HardwareKeyController &m_keys;
    Bluetooth *m_bluetooth;
    FocusStatus *m_focus;
};
