#include "Store/StoreSystemAccessPanel.h"

#include "Services/Activities/NotificationMirror.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"

StoreSystemAccessPanel::StoreSystemAccessPanel(SystemController &system, HardwareKeyController &keys,
                                               NotificationMirror &mirror, QObject *parent)
    : SystemAccessPanel(parent),
      m_system(system),
      m_keys(keys)
{
    connect(&m_keys, &HardwareKeyController::statusChanged, this, &SystemAccessPanel::changed);
    connect(&m_system, &SystemController::stateChanged, this, &SystemAccessPanel::changed);
    connect(&m_system, &SystemController::lastErrorChanged, this, &SystemAccessPanel::changed);
    connect(&m_system, &SystemController::isRequestingBluetoothAccessChanged, this, &SystemAccessPanel::changed);
    connect(&m_system, &SystemController::isRequestingFocusAccessChanged, this, &SystemAccessPanel::changed);
    connect(&mirror, &NotificationMirror::statusChanged, this, &SystemAccessPanel::mirroringChanged);
}

std::optional<QString> StoreSystemAccessPanel::keysUnavailableOnSession() const
{
    return m_keys.unavailableOnSession();
}

QString StoreSystemAccessPanel::keysStatus() const
{
    const std::optional<QString> unavailable = m_keys.unavailableOnSession();
    return unavailable ? HardwareKeyController::unavailableOnSessionText(*unavailable) : m_keys.status();
}

void StoreSystemAccessPanel::requestKeyAccess() { m_keys.requestAccessAndStart(); }

QString StoreSystemAccessPanel::bluetoothAuthorization() const { return m_system.state().bluetoothAuthorization; }

bool StoreSystemAccessPanel::isRequestingBluetoothAccess() const { return m_system.isRequestingBluetoothAccess(); }

void StoreSystemAccessPanel::requestBluetoothAccess() { m_system.requestBluetoothAccess(); }

QString StoreSystemAccessPanel::focusAuthorization() const { return m_system.state().focusAuthorization; }

bool StoreSystemAccessPanel::isRequestingFocusAccess() const { return m_system.isRequestingFocusAccess(); }

void StoreSystemAccessPanel::requestFocusAccess() { m_system.requestFocusAccess(); }

std::optional<QString> StoreSystemAccessPanel::lastError() const { return m_system.lastError(); }
