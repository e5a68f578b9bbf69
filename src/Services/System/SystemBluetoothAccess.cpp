/*
 * Asks for the Bluetooth permission and has the snapshot read again when the service announces a
 * change. Each callback carries the host's generation at the time it was registered, so one from
 * an earlier run does nothing. A request is held until the service reports a decision or says it
 * is unsupported, or until stop() drops it.
 */
#include "Services/System/SystemBluetoothAccess.h"

#include "Base/Published.h"
#include "Services/System/SystemPropertyValues.h"
#include "Services/System/SystemReadHost.h"

#include <QtCore/QPointer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString BluetoothAccessKey = QStringLiteral("bluetoothAccess");

} // namespace

SystemBluetoothAccess::SystemBluetoothAccess(Bluetooth *bluetooth, BundleInfo bundle, SystemReadHost &host,
                                             QObject *parent)
    : QObject(parent),
      m_bluetooth(bluetooth),
      m_bundle(std::move(bundle)),
      m_host(host)
{
}

SystemBluetoothAccess::~SystemBluetoothAccess() = default;

void SystemBluetoothAccess::removeWatch() { m_authorizationWatch.reset(); }

void SystemBluetoothAccess::stop()
{
    // An answer that still arrives finds no request held and is ignored.
    m_request.reset();
    setRequesting(false);
}

void SystemBluetoothAccess::setRequesting(bool requesting)
{
    publishIfChanged(this, m_isRequesting, requesting, &SystemBluetoothAccess::isRequestingChanged);
}

void SystemBluetoothAccess::watchAuthorization()
{
    if (!m_bluetooth)
        return;
    // The callback may fire after this object is gone or after monitoring has restarted, so it
    // holds a guarded pointer and the generation rather than relying on this.
    const QPointer<SystemBluetoothAccess> self(this);
    const qint64 generation = m_host.generation();
    m_authorizationWatch = m_bluetooth->registerForAuthorizationChanges([self, generation] {
        if (self && self->m_host.isCurrent(generation))
            self->m_host.scheduleRead(SystemReadHost::Audio | SystemReadHost::Bluetooth, 40ms);
    });
}

void SystemBluetoothAccess::requestAccess()
{
    if (!m_host.isRunning()) {
        m_host.setError(BluetoothAccessKey, SystemReadHost::stoppedText());
        return;
    }
    // A second call while one is waiting must not replace the held request, whose answer would
    // then be dropped.
    if (m_isRequesting)
        return;
    const int authorization = m_bluetooth ? m_bluetooth->authorization() : 0;
    // Any value but 0 means there is nothing left to ask: the device part is read at once, and the
    // error line is cleared or points to the settings.
    if (authorization != 0) {
        m_host.read(SystemReadHost::Bluetooth, false);
        m_host.setError(
            BluetoothAccessKey,
            authorization == SystemPropertyValues::Authorized
                ? std::nullopt
                : std::optional<QString>(QStringLiteral("Enable Bluetooth in the desktop's Bluetooth settings, "
                                                        "then try again.")));
        return;
    }
    // An absent Bluetooth service reads as 0 above and ends here with the same message, so the
    // request below has a service to call.
    if (!m_bundle.hasUsageDescription(QStringLiteral("NSBluetoothAlwaysUsageDescription")) || !m_bluetooth) {
        m_host.setError(BluetoothAccessKey,
                        QStringLiteral("The app bundle needs NSBluetoothAlwaysUsageDescription before it "
                                       "can request Bluetooth access."));
        return;
    }
    m_host.setError(BluetoothAccessKey, std::nullopt);
    setRequesting(true);
    const QPointer<SystemBluetoothAccess> self(this);
    const qint64 generation = m_host.generation();
    // Tells this request from earlier ones in the same run. If request 1 is dropped and request 2
    // is made, an answer carrying 1 no longer matches.
    const quint64 serial = ++m_requestSerial;
    m_request = m_bluetooth->requestAccess([self, generation, serial](int managerState) {
        if (self)
            self->permissionChanged(managerState, generation, serial);
    });
}

void SystemBluetoothAccess::permissionChanged(int managerState, qint64 generation, quint64 serial)
{
    // Only the answer of the request held now, in this run, counts.
    if (!m_host.isCurrent(generation) || !m_request || serial != m_requestSerial)
        return;
    // The authorization decides, not the reported manager state. While it is still 0 the request
    // stays held, unless the manager says it is unsupported.
    const int authorization = m_bluetooth->authorization();
    if (authorization != 0) {
        m_request.reset();
        setRequesting(false);
        m_host.read(SystemReadHost::Bluetooth, false);
        m_host.setError(BluetoothAccessKey,
                        authorization == SystemPropertyValues::Authorized
                            ? std::nullopt
                            : std::optional<QString>(QStringLiteral("Bluetooth access was not granted.")));
    } else if (managerState == Bluetooth::ManagerUnsupported) {
        // No decision can follow in this case, so the request is ended here instead of waiting on.
        m_request.reset();
        setRequesting(false);
        m_host.setError(BluetoothAccessKey, QStringLiteral("This computer does not support Bluetooth authorization."));
    }
}
