#pragma once

#include "Base/BundleInfo.h"
#include "Platform/Bluetooth.h"

#include <QtCore/QObject>

#include <memory>

class SystemReadHost;

// The Bluetooth permission: its request, made only from the settings window, and the watch on
// the Bluetooth service's announcements that the permission may have changed.
class SystemBluetoothAccess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemBluetoothAccess)
public:
    // `bluetooth` may be null; it and `host` must outlive the access. `bundle` says whether the
    // request may be made (its usage description).
    SystemBluetoothAccess(Bluetooth *bluetooth, BundleInfo bundle, SystemReadHost &host, QObject *parent = nullptr);
    ~SystemBluetoothAccess() override;

    // A Bluetooth service that answers only after the first read, or comes and goes, changes
    // what the Bluetooth part can read; the watch re-reads it within the current run.
    void watchAuthorization();
    void removeWatch();
    // Asks for the permission; the outcome is read and its error line set.
    void requestAccess();
    // Published: a request is waiting for its answer.
    bool isRequesting() const { return m_isRequesting; }
    // Monitoring stopped: the request held is dropped.
    void stop();

Q_SIGNALS:
    void objectWillChange();
    void isRequestingChanged(bool requesting);

private:
    void permissionChanged(int managerState, qint64 generation, quint64 serial);
    void setRequesting(bool requesting);

    Bluetooth *m_bluetooth;
    BundleInfo m_bundle;
    SystemReadHost &m_host;
    std::unique_ptr<BluetoothNotification> m_authorizationWatch;
    std::unique_ptr<BluetoothAccessRequest> m_request;
    quint64 m_requestSerial = 0;
    bool m_isRequesting = false;
};
