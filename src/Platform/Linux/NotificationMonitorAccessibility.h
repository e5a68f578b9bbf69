#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Linux/NotificationBusMonitor.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <functional>
#include <optional>

class FreedesktopNotificationService;
class LinuxApplications;
struct DesktopApplication;

// What the notification mirror reads, served from the session bus: the desktop's notification
// server is the one application it lists (bundle identifier "org.freedesktop.Notifications", one
// process id per owner of the name), and each Notify call another program makes to it, seen by a
// bus monitor, opens a window holding a banner with the summary and body as static texts. An
// observer of the server owns the monitor, so the monitoring connection exists exactly while the
// mirror watches. A bus that refuses monitoring makes the next observer fail with `apiDisabled`,
// which the mirror reports as unavailable and retries later. There is no permission to grant:
// the program is always trusted.
class NotificationMonitorAccessibility final : public Accessibility
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationMonitorAccessibility)
public:
    // `service` must outlive this. `sessionAddress` is where monitors connect; `ownSender` gives
    // the unique name of the program's own connection, whose notifications are never read back.
    // `applications`, which names each call's sender by its desktop entry, may be null and must
    // otherwise outlive this.
    NotificationMonitorAccessibility(FreedesktopNotificationService &service, QString sessionAddress,
                                     std::function<QString()> ownSender,
                                     const LinuxApplications *applications = nullptr, QObject *parent = nullptr);
    ~NotificationMonitorAccessibility() override;

    bool isProcessTrusted() const override { return true; }
    bool requestTrust() override { return true; }
    QList<AccessibleApplication> runningApplications() const override;
    ObserverCreation createObserver(qint32 pid, Callback callback) override;
    AccessibilityElement applicationElement(qint32 pid) const override { return {pid, {}}; }
    void setMessagingTimeout(const AccessibilityElement &, double) override { }
    AccessibilityReading copyAttributeValue(const AccessibilityElement &element, const QString &attribute) override;
    AccessibilityReading copyAttributeValues(const AccessibilityElement &element, const QString &attribute, int index,
                                             int maxCount) override;
    qint32 processIdentifier(const AccessibilityElement &element, qint32 *pid) const override;
    std::optional<NotificationSender> notificationSender(const AccessibilityElement &window) const override;

    // The sender of a call made under `applicationName`: the desktop entry whose identifier (or
    // its last dotted part) or name is that name, ignoring case, else the name itself; none for
    // an empty name.
    static std::optional<NotificationSender> senderOf(const QString &applicationName,
                                                      const QList<DesktopApplication> &installed);

    static QString serviceIdentifier();
    // Banners kept readable; older ones become invalid elements.
    static constexpr int MaximumWindows = 32;

    // A monitor is listening now.
    bool isMonitoring() const;
    // "monitoring", "connecting", "refused: <error>", "failed: <error>" or empty.
    QString monitorDetail() const;

Q_SIGNALS:
    void monitoringChanged();

private:
    class Observer;
    struct Banner
    {
        qint32 pid = 0;
        QString title;
        QString body;
        std::optional<NotificationSender> sender;
    };

    void serviceChanged(const QString &owner);
    void observerGone(Observer *observer);
    // Records a banner and returns its window, already announced when this returns.
    void open(Observer &observer, const NotificationBusMonitor::Call &call);
    void monitorStateChanged(NotificationBusMonitor::State state, const QString &error);
    const Banner *banner(const AccessibilityElement &element, QString *part) const;

    FreedesktopNotificationService &m_service;
    const QString m_sessionAddress;
    const std::function<QString()> m_ownSender;
    const LinuxApplications *m_applications;
    qint32 m_pid = 0;
    qint32 m_nextPid = 1;
    QList<Observer *> m_observers;
    QHash<QString, Banner> m_banners;
    QList<QString> m_bannerOrder;
    quint64 m_nextWindow = 1;
    // Set when the bus refused to let a monitor listen; the next observer reports it once.
    std::optional<QString> m_refusal;
    NotificationBusMonitor::State m_monitorState = NotificationBusMonitor::State::stopped;
    QString m_monitorError;
};
