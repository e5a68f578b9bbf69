/*
 * Passes notifications from the feed to the owner while mirroring is on, the owner agrees and
 * access is granted. A heartbeat runs reconcile(), which checks those conditions, keeps the feed
 * watched and refreshes the status; the feed's own signal leads through feedChanged() to
 * deliver(), which filters repeats. A refusal by the owner switches mirroring off, while missing
 * access only clears what was collected and leaves the heartbeat running. The conditions are asked
 * again at each stage because callbacks can change them midway.
 */
#include "Services/Activities/NotificationMirror.h"

#include "Base/Clock.h"
#include "Base/Published.h"
#include "Platform/AccessTrust.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr auto HeartbeatInterval = 3s;
// In seconds, the unit of uptimeSeconds(), against which deliveries are timed.
constexpr double RecentWindow = 12;

} // namespace

NotificationMirror::NotificationMirror(const Clock &clock, Scheduler &scheduler, NotificationFeed *feed,
                                       AccessTrust *access, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_feed(feed),
      m_access(access),
      m_hashSeed(QRandomGenerator::system()->generate64())
{
    if (m_feed)
        connect(m_feed, &NotificationFeed::changed, this, &NotificationMirror::feedChanged);
}

NotificationMirror::~NotificationMirror()
{
    // The owner is going away: end the work without telling it.
    m_heartbeat.cancel();
    // Disconnected before stopping, so a signal sent by stop() cannot reach a mirror that is being
    // destroyed.
    if (m_feed) {
        disconnect(m_feed, nullptr, this, nullptr);
        m_feed->stop();
    }
}

QString NotificationMirror::offText() { return QStringLiteral("Notification mirroring is off."); }

QString NotificationMirror::accessRequiredText()
{
    return QStringLiteral("Access to the notification server is required. Use the access button to request it.");
}

bool NotificationMirror::isTrusted() const { return m_access && m_access->isProcessTrusted(); }

void NotificationMirror::start(bool enabled)
{
    if (!enabled) {
        stop();
        return;
    }
    // The heartbeat is set up only when switching on; a repeated start just runs another pass. The
    // flag must be set before reconcile(), which returns at once while mirroring is off.
    if (!m_enabled) {
        m_enabled = true;
        m_heartbeat = m_scheduler.every(HeartbeatInterval, 0ms, [this] { postReconcile(); });
    }
    reconcile();
}

void NotificationMirror::stop()
{
    // Turned off before clear() runs the owner's callback, so the owner already sees mirroring as
    // disabled there.
    m_enabled = false;
    m_heartbeat.cancel();
    clear();
    setStatus(offText());
}

void NotificationMirror::requestAccess()
{
    const bool trusted = m_access && m_access->requestTrust();
    // While mirroring is on, the pass works out the status itself. While it is off, only the text
    // changes and nothing is collected.
    if (m_enabled) {
        reconcile();
        return;
    }
    setStatus(trusted ? QStringLiteral("The notification server can be monitored. Notification mirroring is off.")
                      : QStringLiteral("Notification mirroring is off. Allow access to the notification server if "
                                       "desired."));
}

void NotificationMirror::postReconcile()
{
    // Never inside the timer callback itself.
    m_scheduler.post([self = QPointer<NotificationMirror>(this)] {
        if (self)
            self->reconcile();
    });
}

void NotificationMirror::reconcile()
{
    if (!m_enabled)
        return;
    // An unset callback counts as a refusal. stop() also ends the heartbeat, so mirroring resumes
    // only through start().
    if (!canCollect || !canCollect()) {
        stop();
        return;
    }
    if (!isTrusted()) {
        // Stays on: the heartbeat tries again until access is granted.
        clear();
        setStatus(accessRequiredText());
        return;
    }
    // Pruning here as well as in deliver() lets old keys go even when no further notification
    // arrives.
    pruneRecent(m_clock.uptimeSeconds());
    if (m_feed)
        m_feed->watch();
    updateStatus();
}

bool NotificationMirror::mayGoOn()
{
    if (!canCollect || !canCollect()) {
        stop();
        return false;
    }
    if (!isTrusted()) {
        // The pass clears what was collected and waits for access.
        reconcile();
        return false;
    }
    return true;
}

void NotificationMirror::feedChanged()
{
    // The feed is not null here, since the signal is connected only when there is one.
    if (!m_enabled || m_feed->state() == NotificationFeed::State::stopped)
        return;
    if (!mayGoOn())
        return;
    updateStatus();
    // take() hands over the whole batch, so whatever is left when the owner switches mirroring off
    // is dropped.
    for (const PostedNotification &notification : m_feed->take()) {
        deliver(notification);
        // The owner may have switched mirroring off meanwhile.
        if (!m_enabled)
            return;
    }
}

void NotificationMirror::deliver(const PostedNotification &notification)
{
    // A refusal here drops the notification without stopping: the owner decides when to stop.
    if (!m_enabled || notification.title.isEmpty() || !canCollect || !canCollect() || !isTrusted())
        return;
    const double time = m_clock.uptimeSeconds();
    pruneRecent(time);
    // The title and the body are hashed as two fields, so moving text between them makes
    // another notification rather than a repeat.
    const quint64 key = qHashMulti(m_hashSeed, notification.title, u'\x1f', notification.body);
    // A repeat does not renew the stored time. Delivered at 100, the same text is dropped at 105
    // and passes again at 112, because 112 - 100 reaches the window of 12.
    if (m_recent.contains(key))
        return;
    // With 128 keys held, the one with the smallest time, the oldest delivery, makes room. Its
    // text could then be delivered again before its 12 seconds are over.
    if (m_recent.size() >= MaximumRecent) {
        const auto oldest = std::min_element(m_recent.cbegin(), m_recent.cend());
        m_recent.erase(oldest);
    }
    // Remembered before the callback runs, so the same notification arriving during it already
    // counts as a repeat.
    m_recent.insert(key, time);
    if (onNotification)
        onNotification(notification);
}

void NotificationMirror::pruneRecent(double time)
{
    m_recent.removeIf([time](QHash<quint64, double>::iterator entry) { return time - entry.value() >= RecentWindow; });
}

void NotificationMirror::clear()
{
    if (m_feed)
        m_feed->stop();
    // Forgetting the keys means that a text delivered just before the stop is passed on again
    // after a restart.
    m_recent.clear();
    setAvailable(false);
    if (onCollectionStopped)
        onCollectionStopped();
}

void NotificationMirror::updateStatus()
{
    using State = NotificationFeed::State;
    // Without a feed the state is taken as waiting, so the cases below that use m_feed are reached
    // only when it exists.
    const State state = m_feed ? m_feed->state() : State::waiting;
    setAvailable(state == State::readable);
    switch (state) {
    case State::readable:
        setStatus(QStringLiteral("Mirroring readable notification banners (best effort)."));
        break;
    case State::unreadable:
        setStatus(m_feed->unreadableStatus());
        break;
    case State::watching:
        setStatus(QStringLiteral("Monitoring the notification server; waiting for a readable notification."));
        break;
    case State::stopped:
    case State::waiting:
        setStatus(QStringLiteral("Waiting for the desktop's notification server."));
        break;
    case State::failed:
        setStatus(QStringLiteral("The notification server's messages cannot be monitored (error %1). Retrying.")
                      .arg(m_feed->failure()));
        break;
    }
}

void NotificationMirror::setStatus(const QString &status)
{
    publishIfChanged(this, m_status, status, &NotificationMirror::statusChanged);
}

void NotificationMirror::setAvailable(bool available)
{
    publishIfChanged(this, m_available, available, &NotificationMirror::availableChanged);
}
