#pragma once

#include "Store/SystemAccessPanel.h"

class HardwareKeyController;
class NotificationMirror;
class SystemController;

// The system access of the running application: the system, hardware-key and notification
// mirror controllers'.
class StoreSystemAccessPanel final : public SystemAccessPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreSystemAccessPanel)
public:
    // The controllers must outlive the panel.
    StoreSystemAccessPanel(SystemController &system, HardwareKeyController &keys, NotificationMirror &mirror,
                           QObject *parent = nullptr);

    std::optional<QString> keysUnavailableOnSession() const override;
    QString keysStatus() const override;
    void requestKeyAccess() override;

    QString bluetoothAuthorization() const override;
    bool isRequestingBluetoothAccess() const override;
    void requestBluetoothAccess() override;
    QString focusAuthorization() const override;
    bool isRequestingFocusAccess() const override;
    void requestFocusAccess() override;
    std::optional<QString> lastError() const override;

private:
    SystemController &m_system;
    HardwareKeyController &m_keys;
};
