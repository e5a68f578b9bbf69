#pragma once

#include "Platform/Linux/NotificationBusMonitor.h"
#include "Platform/NotificationFeed.h"

#include <QtCore/QList>

#include <functional>
#include <optional>

class Clock;
class FreedesktopNotificationService;
class LinuxApplications;
struct DesktopApplication;

// The notifications other programs post to the desktop's notification server, read by a monitor
// of the session bus: each Notify call becomes one notification, its sender named by its desktop
// entry. The monitoring connection exists exactly while the feed watches and a server runs. A
// bus that refuses monitoring fails the feed, which tries again at the first watch() 15 seconds
// later; a new server is watched afresh.
class NotificationMonitorFeed final : public NotificationFeed
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationMonitorFeed)
public:
    // `service` and `clock` must outlive this. `sessionAddress` is where monitors connect;
    // `ownSender` gives the unique name of the program's own connection, whose notifications are
    // never read back. `applications`, which names each call's sender by its desktop entry, may be
    // null and must otherwise outlive this.
    NotificationMonitorFeed(FreedesktopNotificationService &service, const Clock &clock, QString sessionAddress,
                            std::function<QString()> ownSender, const LinuxApplications *applications = nullptr,
                            QObject *parent = nullptr);
    ~NotificationMonitorFeed() override;

    void watch() override;
    void stop() override;
    State state() const override { return m_state; }
    qint32 failure() const override { return m_failed ? RefusedCode : 0; }
    QList<PostedNotification> take() override;
    QString unreadableStatus() const override
    {
        return QStringLiteral("Notifications reached the notification server without a readable title or body. "
                              "Mirroring is unconfirmed.");
    }

    // The code a refused monitor reports, as the mirror's status has always shown it.
    static constexpr qint32 RefusedCode = -25211;
    // Notifications read and not yet taken; the oldest go first.
    static constexpr qsizetype MaximumPosted = 32;

    // The sender of a call made under `applicationName`: the desktop entry whose identifier (or
    // its last dotted part) or name is that name, ignoring case, else the name itself, as a name
    // to show and an icon; none for an empty name.
    static std::optional<std::pair<QString, QString>> senderOf(const QString &applicationName,
                                                               const QList<DesktopApplication> &installed);

    // A monitor is listening now.
    bool isMonitoring() const;
    // "monitoring", "connecting", "refused: <error>", "failed: <error>" or empty.
    QString monitorDetail() const;

Q_SIGNALS:
    void monitoringChanged();

private:
    void serviceChanged(const QString &owner);
    // Starts a monitor when one is due; works the state out again.
    void reconcile();
    void endMonitor();
    void received(const NotificationBusMonitor::Call &call);
    void monitorStateChanged(NotificationBusMonitor::State state, const QString &error);
    void setState(State state);

    FreedesktopNotificationService &m_service;
    const Clock &m_clock;
    const QString m_sessionAddress;
    const std::function<QString()> m_ownSender;
    const LinuxApplications *m_applications;
    NotificationBusMonitor *m_monitor = nullptr;
    bool m_watching = false;
    // Set when the bus refused to let a monitor listen, until the retry is due.
    bool m_failed = false;
    double m_retryAfter = 0;
    bool m_heard = false;
    bool m_read = false;
    State m_state = State::stopped;
    QList<PostedNotification> m_posted;
    NotificationBusMonitor::State m_monitorState = NotificationBusMonitor::State::stopped;
    QString m_monitorError;
};
