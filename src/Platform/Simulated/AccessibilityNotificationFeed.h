#pragma once

#include "Base/Scheduler.h"
#include "Platform/NotificationFeed.h"
#include "Platform/Simulated/AccessibilityElements.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QUuid>

#include <map>
#include <memory>

class Clock;
class SimulatedAccessibility;

// The notification centre's banners read through the accessibility tree, as a feed: it watches
// the notification service's processes (at most four), notices each new window they create and
// reads the banner's visible texts with the bounded reader, up to three times. Banners present
// when a process is attached are never read; a process whose observer cannot be made is tried
// again after 15 seconds, one whose notifications cannot be registered after 30. Main thread only.
class AccessibilityNotificationFeed final : public NotificationFeed
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccessibilityNotificationFeed)
public:
    // Everything given must outlive the feed.
    AccessibilityNotificationFeed(const Clock &clock, Scheduler &scheduler, SimulatedAccessibility &accessibility,
                                  QObject *parent = nullptr);
    ~AccessibilityNotificationFeed() override;

    void watch() override;
    void stop() override;
    State state() const override { return m_state; }
    qint32 failure() const override { return m_failures.empty() ? 0 : m_failures.begin()->second.error; }
    QList<PostedNotification> take() override;
    QString unreadableStatus() const override
    {
        return QStringLiteral(
            "AX window events arrived, but no readable banner was exposed. Mirroring is unconfirmed.");
    }

    // How many processes are watched and banners read at once.
    static constexpr int MaximumProcesses = 4;
    static constexpr int MaximumPendingReads = 4;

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
    void receive(const AccessibilityElement &element, const std::shared_ptr<Context> &context);
    void runRead(const QUuid &id);
    void finishRead(const QUuid &id);
    void clearObservations();
    void dropObservation(qint32 pid);
    bool isCurrent(const Observation &observation) const;
    // Works the state out again; announces a change, or `always`.
    void updateState(bool always = false);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    SimulatedAccessibility &m_accessibility;
    bool m_watching = false;
    State m_state = State::stopped;
    // The failure code last announced.
    qint32 m_failureShown = 0;
    std::map<qint32, std::shared_ptr<Observation>> m_observations;
    std::map<qint32, Failure> m_failures;
    QList<QMetaObject::Connection> m_workspaceTokens;
    std::map<QUuid, std::unique_ptr<BannerRead>> m_pending;
    QList<PostedNotification> m_posted;
};
