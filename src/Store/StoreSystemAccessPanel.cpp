/*
 * Gathers what an access settings page shows about hardware keys, Bluetooth, focus status and
 * notification mirroring. Permission states, pending requests and the last error come from the
 * system controller, key status from the key controller, and details of a missing service from the
 * platform's own objects. Changes in the first two controllers are merged into one signal, while
 * mirroring has its own.
 */
#include "Store/StoreSystemAccessPanel.h"

#include "Platform/Bluetooth.h"
#include "Platform/FocusStatus.h"
#include "Platform/Platform.h"
#include "Services/Activities/NotificationMirror.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"

// The mirror is used just to connect its signal and isn't stored. The two service pointers are
// copied out of the platform, so the Platform struct itself isn't needed after construction.
StoreSystemAccessPanel::StoreSystemAccessPanel(SystemController &system, HardwareKeyController &keys,
                                               NotificationMirror &mirror, const Platform &platform, QObject *parent)
    : SystemAccessPanel(parent),
      m_system(system),
      m_keys(keys),
      m_bluetooth(platform.bluetooth),
      m_focus(platform.focus)
{
    // Five sources feed one changed() signal without saying which one fired, so a listener has to
    // read again whatever it shows.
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
    // A session that can't offer the keys takes precedence: the text built from that reason
    // replaces the controller's running status.
    const std::optional<QString> unavailable = m_keys.unavailableOnSession();
    return unavailable ? HardwareKeyController::unavailableOnSessionText(*unavailable) : m_keys.status();
}

void StoreSystemAccessPanel::requestKeyAccess() { m_keys.requestAccessAndStart(); }

AccessRow StoreSystemAccessPanel::bluetoothAccess() const
{
    // Either service may be null. Without one, the row still takes its state from the system
    // controller, reports that permission is asked for (true) and names no missing service
    // (nullopt).
    return {AccessRow::stateOf(m_system.state().bluetoothAuthorization), !m_bluetooth || m_bluetooth->asksPermission(),
            m_bluetooth ? m_bluetooth->missingService() : std::nullopt};
}

bool StoreSystemAccessPanel::isRequestingBluetoothAccess() const { return m_system.isRequestingBluetoothAccess(); }

void StoreSystemAccessPanel::requestBluetoothAccess() { m_system.requestBluetoothAccess(); }

AccessRow StoreSystemAccessPanel::focusAccess() const
{
    // Built by the same rules as bluetoothAccess(), so a change to the null handling belongs in
    // both.
    return {AccessRow::stateOf(m_system.state().focusAuthorization), !m_focus || m_focus->asksPermission(),
            m_focus ? m_focus->missingService() : std::nullopt};
}

bool StoreSystemAccessPanel::isRequestingFocusAccess() const { return m_system.isRequestingFocusAccess(); }

void StoreSystemAccessPanel::requestFocusAccess() { m_system.requestFocusAccess(); }

std::optional<QString> StoreSystemAccessPanel::lastError() const { return m_system.lastError(); }
