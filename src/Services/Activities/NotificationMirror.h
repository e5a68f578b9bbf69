#pragma once

#include "Base/Scheduler.h"
#include "Platform/Accessibility.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <map>
#include <memory>

class Accessibility;
class Clock;
struct AccessibilityElement;
struct AccessibleApplication;

// Copies the banners the system's notification centre shows into the in-app notification queue.
// It watches the notification service's processes through the accessibility interface, reads
// each new window with a bounded reader and hands a title and a body to its owner, best effort.
// It never decides by itself whether mirroring is allowed: before every collecting step it asks
// `canCollect`, and stops as soon as the answer is no. Main thread only.
class NotificationMirror final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationMirror)
public:
    // `clock`, `scheduler` and `accessibility` must outlive the mirror; without an accessibility
    // service the mirror behaves as if access were never granted.
    NotificationMirror(const Clock &clock, Scheduler &scheduler, Accessibility *accessibility,
                       QObject *parent = nullptr);
    ~NotificationMirror() override;

    QString status() const { return m_status; }
    // Some watched process has given a readable banner.
    bool available() const { return m_available; }

    // True: switches mirroring on (or, when already on, reconciles once). False: the same as stop().
    void start(bool enabled);
    // Removes every observation and reports mirroring off.
    void stop();
    bool isEnabled() const { return m_enabled; }
    // Asks the user for Accessibility access with the system's prompt; the status follows.
    void requestAccess();

    // Receives the title and body of each new mirrored banner; the title is never empty.
    std::function<void(const QString &title, const QString &body, const std::optional<NotificationSender> &sender)>
        onNotification;
    // Asked before banners are read. Until the owner answers, nothing may be collected.
    std::function<bool()> canCollect = [] { return false; };
    // Called whenever the observations are cleared, also when there were none.
    std::function<void()> onCollectionStopped;

    static QString offText();
    static QString accessRequiredText();

    // How many windows a process may be watched for, banners read at once and banners remembered.
    static constexpr int MaximumProcesses = 4;
    static constexpr int MaximumPendingReads = 4;
    static constexpr int MaximumRecent = 128;

Q_SIGNALS:
    void objectWillChange();
    void statusChanged(const QString &status);
    void availableChanged(bool available);

private:
    struct Context;
    struct Observation;
    struct BannerRead;
    struct Failure
    {
        double retryAfter = 0;
        qint32 error = 0;
    };

    void reconcile();
    void postReconcile();
    void attach(const AccessibleApplication &application, double time);
    // Asked before each collecting step: the owner's answer, then trust. A refusal stops mirroring;
    // missing trust runs a pass, which clears. False when the step must not go on.
    bool mayGoOn();
    void receive(const AccessibilityElement &element, const std::shared_ptr<Context> &context);
    void runRead(const QUuid &id);
    void finishRead(const QUuid &id);
    void deliver(const QString &title, const QString &body, const std::optional<NotificationSender> &sender,
                 const Observation &observation);
    void clearObservations();
    void dropObservation(qint32 pid);
    // Forgets banners delivered 12 seconds or more before `time`.
    void pruneRecent(double time);
    void updateStatus();
    bool isTrusted() const;
    bool isCurrent(const Observation &observation) const;
    double now() const;
    void setStatus(const QString &status);
    void setAvailable(bool available);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    Accessibility *m_accessibility;
    QString m_status = offText();
    bool m_available = false;
    bool m_enabled = false;
    std::map<qint32, std::shared_ptr<Observation>> m_observations;
    std::map<qint32, Failure> m_failures;
    QList<QMetaObject::Connection> m_workspaceTokens;
    ScheduledTask m_heartbeat;
    std::map<QUuid, std::unique_ptr<BannerRead>> m_pending;
    QHash<quint64, double> m_recent;
    // Seeded anew at each launch, so the keys cannot be predicted from outside.
    quint64 m_hashSeed;
};
