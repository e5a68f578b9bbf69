#pragma once

#include "Base/Scheduler.h"
#include "Platform/NotificationFeed.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class AccessTrust;
class Clock;

// Copies the notifications other programs post, as the host's feed reads them, into the in-app
// notification queue, best effort. It never decides by itself whether mirroring is allowed:
// before every collecting step it asks `canCollect`, and stops as soon as the answer is no; the
// same title and body are handed on at most once in 12 seconds. Main thread only.
class NotificationMirror final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationMirror)
public:
    // `clock`, `scheduler`, `feed` and `access` must outlive the mirror; without a feed nothing is
    // mirrored, and without access the mirror behaves as if it were never granted.
    NotificationMirror(const Clock &clock, Scheduler &scheduler, NotificationFeed *feed, AccessTrust *access,
                       QObject *parent = nullptr);
    ~NotificationMirror() override;

    QString status() const { return m_status; }
    // The feed has given a readable notification.
    bool available() const { return m_available; }

    // True: switches mirroring on (or, when already on, reconciles once). False: the same as stop().
    void start(bool enabled);
    // Stops the feed and reports mirroring off.
    void stop();
    bool isEnabled() const { return m_enabled; }
    // Asks the user for access with the host's prompt; the status follows.
    void requestAccess();

    // Receives each new mirrored notification; its title is never empty.
    std::function<void(const PostedNotification &notification)> onNotification;
    // Asked before notifications are collected. Until the owner answers, nothing may be collected.
    std::function<bool()> canCollect = [] { return false; };
    // Called whenever collection is cleared, also when nothing was collected.
    std::function<void()> onCollectionStopped;

    static QString offText();
    static QString accessRequiredText();

    // How many notifications are remembered against repeats.
    static constexpr int MaximumRecent = 128;

Q_SIGNALS:
    void objectWillChange();
    void statusChanged(const QString &status);
    void availableChanged(bool available);

private:
    void reconcile();
    void postReconcile();
    // Asked before each collecting step: the owner's answer, then access. A refusal stops
    // mirroring; missing access runs a pass, which clears. False when the step must not go on.
    bool mayGoOn();
    void feedChanged();
    void deliver(const PostedNotification &notification);
    void clear();
    // Forgets notifications delivered 12 seconds or more before `time`.
    void pruneRecent(double time);
    void updateStatus();
    bool isTrusted() const;
    void setStatus(const QString &status);
    void setAvailable(bool available);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    NotificationFeed *m_feed;
    AccessTrust *m_access;
    QString m_status = offText();
    bool m_available = false;
    bool m_enabled = false;
    ScheduledTask m_heartbeat;
    QHash<quint64, double> m_recent;
    // Seeded anew at each launch, so the keys cannot be predicted from outside.
    quint64 m_hashSeed;
};
