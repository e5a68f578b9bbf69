#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

// Copies the banners the system's notification centre shows into the in-app notification queue.
// It never decides by itself whether mirroring is allowed: before every collecting step it asks
// `canCollect`, and stops as soon as the answer is no.
class NotificationMirror final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationMirror)
public:
    // `scheduler` must outlive the mirror.
    explicit NotificationMirror(Scheduler &scheduler, QObject *parent = nullptr);
    ~NotificationMirror() override;

    QString status() const { return m_status; }

    // True: switches mirroring on (or, when already on, reconciles once). False: the same as stop().
    void start(bool enabled);
    // Removes every observation and reports mirroring off.
    void stop();
    bool isEnabled() const { return m_enabled; }

    // Receives the title and body of each new mirrored banner.
    std::function<void(const QString &title, const QString &body)> onNotification;
    // Asked before banners are read. Until the owner answers, nothing may be collected.
    std::function<bool()> canCollect = [] { return false; };
    // Called whenever the observations are cleared, also when there were none.
    std::function<void()> onCollectionStopped;

    static QString offText();
    static QString accessRequiredText();

Q_SIGNALS:
    void objectWillChange();
    void statusChanged(const QString &status);

private:
    void reconcile();
    void clearObservations();
    void setStatus(const QString &status);

    Scheduler &m_scheduler;
    QString m_status = offText();
    bool m_enabled = false;
    ScheduledTask m_heartbeat;
};
