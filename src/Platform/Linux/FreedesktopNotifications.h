#pragma once

#include "Base/Scheduler.h"
#include "Platform/NativeNotifications.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtDBus/QDBusMessage>

#include <map>

class FreedesktopNotificationService;

// Native notifications through the desktop's notification server (org.freedesktop.Notifications).
// The desktop has no permission to ask for: a running server counts as allowed, none as
// unavailable (and a request for access then fails with a sentence saying why). The server shows
// a notification when it is sent, so a request with a trigger waits here, on the scheduler, until
// its time comes; it does not outlive the program. Clicking a notification (its "default" action)
// is reported as opened(). Every reply and signal of the server is checked before use.
class FreedesktopNotifications final : public NativeNotifications
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotifications)
public:
    // The service and the scheduler must outlive this. `desktopEntry` names the program's
    // desktop file (without ".desktop"), so the server can show its name and icon.
    FreedesktopNotifications(FreedesktopNotificationService &service, Scheduler &scheduler, QString desktopEntry,
                             QObject *parent = nullptr);
    ~FreedesktopNotifications() override;

    void notificationSettings(SettingsCallback done) override;
    void requestAuthorization(RequestCallback done) override;
    void add(const Request &request, AddCallback done) override;
    void removePending(const QStringList &identifiers) override;
    void removeDelivered(const QStringList &identifiers) override;

    // The server runs, and its own name for itself once it told it.
    bool isLive() const;
    QString serverName() const { return m_serverName; }

    static QString applicationName() { return QStringLiteral("Tessaryn"); }
    static QString missingServerText();
    // Notifications shown and not yet closed that are remembered for closing and clicks.
    static constexpr int MaximumShown = 256;

private Q_SLOTS:
    void onActionInvoked(const QDBusMessage &message);
    void onNotificationClosed(const QDBusMessage &message);

private:
    struct Pending
    {
        Request request;
        ScheduledTask trigger;
    };
    // Asks the server who it is; `done` learns whether it answered.
    void askServer(std::function<void(bool present)> done);
    void readCapabilities();
    void show(const Request &request, AddCallback done);
    void remember(const QString &identifier, uint id);
    void forget(uint id);
    void later(std::function<void()> work);

    FreedesktopNotificationService &m_service;
    Scheduler &m_scheduler;
    const QString m_desktopEntry;
    QString m_serverName;
    bool m_bodyMarkup = false;
    std::map<QString, Pending> m_pending;
    // Shown notifications by the server's id, oldest first, and the ids by identifier.
    QList<std::pair<uint, QString>> m_shown;
    QHash<QString, uint> m_shownIds;
};
