#pragma once

#include "Platform/LocationService.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <memory>
#include <optional>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;

// The device's position from GeoClue (org.freedesktop.GeoClue2 on the system bus). GeoClue hands
// each bus connection one client, so the managers share it: the first that asks makes the client
// (Manager.GetClient, starting GeoClue when it runs only on demand), names the application
// (DesktopId) and the accuracy it needs (RequestedAccuracyLevel) and starts it; GeoClue decides
// there, asking the user through its agent where the desktop has one, so a manager's permission
// reads "not determined" until Start has answered. Each LocationUpdated position (Latitude,
// Longitude, Accuracy, Timestamp of the new Location object) goes to every manager that waits for
// one, and the client stops once no manager waits. A refusal (AccessDenied) reads as denied; a
// missing or failing service is a failure that says so, and the next request asks again.
class GeoClueLocationService final : public QObject, public LocationService
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeoClueLocationService)
public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.GeoClue2"); }

    // GeoClue's accuracy level for a wish in metres: exact, street, neighbourhood, city or country.
    static quint32 accuracyLevel(double metres);

    // `desktopID` names the application to GeoClue and its agent: its desktop entry without
    // ".desktop".
    GeoClueLocationService(const QDBusConnection &bus, QString desktopID, QObject *parent = nullptr);
    ~GeoClueLocationService() override;

    std::unique_ptr<LocationManager> makeManager() override;

    // GeoClue runs, or the bus can start it.
    bool isLive() const { return m_running || m_startable; }
    // The client in use, while one is.
    QString clientPath() const { return m_client; }

Q_SIGNALS:
    void liveChanged();

private Q_SLOTS:
    void onLocationUpdated(const QDBusMessage &message);

private:
    class Manager;
    enum class Stage { idle, starting, running };

    void join(Manager *manager);
    void leave(Manager *manager);
    void begin();
    void end();
    // The steps of starting the client, each on the answer of the one before.
    void configure(quint64 session, const QString &client);
    void setProperty(quint64 session, const QString &name, const QVariant &value, std::function<void()> next);
    void start(quint64 session);
    // Ends the client for every manager: a refusal reads as denied, any other error as a failure.
    void refused(quint64 session, const QDBusMessage &reply);
    void endAll(quint64 session, bool denied, const QString &failure);
    void read(quint64 session, const QString &location);
    void deliver(const LocationFix &fix);
    quint32 wantedLevel() const;
    void setRunning(bool running);
    void setStartable(bool startable);
    // Sets one of the facts liveness is made of, and tells when liveness changed.
    void setFact(bool &fact, bool value);

    QDBusConnection m_bus;
    QString m_desktopID;
    QDBusServiceWatcher *m_watcher = nullptr;
    // GeoClue's unique name; only it speaks for the service.
    QString m_owner;
    bool m_running = false;
    bool m_startable = false;
    std::vector<Manager *> m_members;
    Stage m_stage = Stage::idle;
    // Answers of an ended client are dropped.
    quint64 m_session = 0;
    QString m_client;
    // The newest position of the running client, for managers that join while it runs.
    std::optional<LocationFix> m_lastFix;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
