#include "Services/Activities/NotificationMirror.h"

#include "Base/Published.h"

using namespace std::chrono_literals;

NotificationMirror::NotificationMirror(Scheduler &scheduler, QObject *parent) : QObject(parent), m_scheduler(scheduler)
{
}

NotificationMirror::~NotificationMirror() = default;

QString NotificationMirror::offText() { return QStringLiteral("Notification mirroring is off."); }

QString NotificationMirror::accessRequiredText()
{
    return QStringLiteral("Accessibility access is required. Use the access button to request it.");
}

void NotificationMirror::start(bool enabled)
{
    if (!enabled) {
        stop();
        return;
    }
    if (!m_enabled) {
        m_enabled = true;
        // The heartbeat reconciles every 3 seconds; the handle dies with the mirror.
        m_heartbeat = m_scheduler.every(3s, 0ms, [this] { reconcile(); });
    }
    reconcile();
}

void NotificationMirror::stop()
{
    m_enabled = false;
    m_heartbeat.cancel();
    clearObservations();
    setStatus(offText());
}

void NotificationMirror::reconcile()
{
    if (!m_enabled)
        return;
    if (!canCollect || !canCollect()) {
        stop();
        return;
    }
    // Reading banners needs Accessibility trust, which this host cannot grant: it offers no
    // accessibility service yet. Mirroring stays on and retries with every heartbeat.
    clearObservations();
    setStatus(accessRequiredText());
}

void NotificationMirror::clearObservations()
{
    if (onCollectionStopped)
        onCollectionStopped();
}

void NotificationMirror::setStatus(const QString &status)
{
    publishIfChanged(this, m_status, status, &NotificationMirror::statusChanged);
}
