/*
 * Collects notifications posted by other programs into a bounded queue that the caller empties
 * with take(). watch() and a change of server both lead to reconcile(), which decides from the
 * watching flag, the server's presence and a recent refusal whether a bus monitor is due, and
 * starts it. Calls the monitor hears go to received(), which queues the readable ones and emits
 * changed(). Monitors are let go through endMonitor(), so a null m_monitor means none is in use.
 * No timer runs here: a retry after a refusal needs another call that reaches reconcile().
 */
#include "Platform/Linux/NotificationMonitorFeed.h"

#include "Base/Clock.h"
#include "Base/Text.h"
#include "Platform/Linux/FreedesktopNotificationService.h"
#include "Platform/Linux/LinuxApplications.h"

namespace {

// A refused monitor is asked for again no sooner than this, in seconds.
constexpr double RefusalRetryDelay = 15;

} // namespace

NotificationMonitorFeed::NotificationMonitorFeed(FreedesktopNotificationService &service, const Clock &clock,
                                                 QString sessionAddress, std::function<QString()> ownSender,
                                                 const LinuxApplications *applications, QObject *parent)
    : NotificationFeed(parent),
      m_service(service),
      m_clock(clock),
      m_sessionAddress(std::move(sessionAddress)),
      m_ownSender(std::move(ownSender)),
      m_applications(applications)
{
    connect(&m_service, &FreedesktopNotificationService::ownerChanged, this, &NotificationMonitorFeed::serviceChanged);
}

NotificationMonitorFeed::~NotificationMonitorFeed()
{
    // The service outlives this object, so its signal is cut before teardown begins and cannot
    // start a monitor again.
    disconnect(&m_service, nullptr, this, nullptr);
    endMonitor();
}

void NotificationMonitorFeed::watch()
{
    m_watching = true;
    reconcile();
}

void NotificationMonitorFeed::stop()
{
    m_watching = false;
    // Clearing this also drops the retry delay, so a watch() after stop() asks the bus at once.
    // Notifications not yet taken are discarded below.
    m_failed = false;
    m_heard = false;
    m_read = false;
    m_posted.clear();
    endMonitor();
    setState(State::stopped);
}

// Hands over the queue and leaves an empty one, so no notification is taken twice. The state stays
// as it was.
QList<PostedNotification> NotificationMonitorFeed::take() { return std::exchange(m_posted, {}); }

void NotificationMonitorFeed::serviceChanged(const QString &)
{
    // Another server, or none: what was heard belongs to the one before.
    endMonitor();
    m_failed = false;
    m_heard = false;
    m_read = false;
    m_posted.clear();
    reconcile();
}

void NotificationMonitorFeed::reconcile()
{
    if (!m_watching) {
        setState(State::stopped);
        return;
    }
    if (!m_service.isPresent()) {
        setState(State::waiting);
        return;
    }
    if (m_failed) {
        // A refusal at uptime 100 sets m_retryAfter to 115: a watch() at 110 reports failed again,
        // while one at 115 goes on and starts a new monitor.
        if (m_clock.uptimeSeconds() < m_retryAfter) {
            setState(State::failed);
            return;
        }
        m_failed = false;
    }
    // An existing monitor is kept, so repeated watch() calls open no second connection.
    if (!m_monitor) {
        m_monitor = new NotificationBusMonitor(m_sessionAddress, m_ownSender ? m_ownSender() : QString(), this);
        connect(m_monitor, &NotificationBusMonitor::notified, this, &NotificationMonitorFeed::received);
        connect(m_monitor, &NotificationBusMonitor::stateChanged, this,
                [this, monitor = m_monitor](NotificationBusMonitor::State state) {
                    monitorStateChanged(state, monitor->error());
                });
        m_monitor->start();
        // A bus that refuses at once has failed the feed already.
        if (!m_monitor)
            return;
    }
    // One readable notification is enough to stay readable; until then, calls heard without usable
    // text count as unreadable.
    setState(m_read ? State::readable : m_heard ? State::unreadable : State::watching);
}

void NotificationMonitorFeed::endMonitor()
{
    if (!m_monitor)
        return;
    // Taken out of the member first, so anything run by the stop or by the signal below sees no
    // monitor in use.
    NotificationBusMonitor *monitor = std::exchange(m_monitor, nullptr);
    // The connection closes now; the object goes once it is surely not emitting.
    monitor->disconnect(this);
    monitor->stop();
    monitor->deleteLater();
    // It leaves without a word; a refusal stays on record.
    using MonitorState = NotificationBusMonitor::State;
    if (m_monitorState == MonitorState::connecting || m_monitorState == MonitorState::monitoring) {
        m_monitorState = MonitorState::stopped;
        Q_EMIT monitoringChanged();
    }
}

void NotificationMonitorFeed::monitorStateChanged(NotificationBusMonitor::State state, const QString &error)
{
    m_monitorState = state;
    m_monitorError = error;
    Q_EMIT monitoringChanged();
    if (state != NotificationBusMonitor::State::refused)
        return;
    // The refused state is already recorded, so endMonitor() leaves it alone and monitorDetail()
    // keeps the error text.
    endMonitor();
    m_failed = true;
    m_retryAfter = m_clock.uptimeSeconds() + RefusalRetryDelay;
    setState(State::failed);
}

void NotificationMonitorFeed::received(const NotificationBusMonitor::Call &call)
{
    if (!m_watching || !m_monitor)
        return;
    m_heard = true;
    const auto texts = titleAndBody({normalized(call.summary), normalized(call.body)});
    // A call without a result is not queued, and once something has been read it does not lower
    // the state.
    if (!texts) {
        setState(m_read ? State::readable : State::unreadable);
        return;
    }
    m_read = true;
    PostedNotification notification;
    notification.title = texts->first;
    notification.body = texts->second;
    notification.time = m_clock.now();
    if (const auto sender = senderOf(call.applicationName,
                                     m_applications ? m_applications->installed() : QList<DesktopApplication>())) {
        notification.application = sender->first;
        notification.icon = sender->second;
    }
    m_posted.append(notification);
    // One entry is added per call, so removing one is enough: a 33rd pushes out the oldest and 32
    // remain.
    if (m_posted.size() > MaximumPosted)
        m_posted.removeFirst();
    // setState() is bypassed because it is silent when the state is unchanged, and a second
    // notification must emit changed() too.
    m_state = State::readable;
    Q_EMIT changed();
}

void NotificationMonitorFeed::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

std::optional<std::pair<QString, QString>> NotificationMonitorFeed::senderOf(const QString &applicationName,
                                                                             const QList<DesktopApplication> &installed)
{
    if (applicationName.isEmpty())
        return std::nullopt;
    const auto same = [&applicationName](const QString &text) {
        return text.compare(applicationName, Qt::CaseInsensitive) == 0;
    };
    // The identifier first: names are for people and two entries may share one.
    const DesktopApplication *match = nullptr;
    for (const DesktopApplication &application : installed) {
        if (same(application.identifier) || same(application.identifier.section(u'.', -1))) {
            match = &application;
            break;
        }
    }
    // A separate loop, so an identifier match anywhere in the list beats a name match that comes
    // earlier.
    if (!match) {
        for (const DesktopApplication &application : installed) {
            if (same(application.name)) {
                match = &application;
                break;
            }
        }
    }
    // The pair is the name, then the icon. A matched entry without a name counts as no match, and
    // its icon is not used.
    if (!match || match->name.isEmpty())
        return std::pair{applicationName, QString()};
    // Both come from a file anyone may have written: cleaned and bounded like the call's own name.
    const auto bounded = [](const QString &text) {
        return Text::leadingCharacters(Text::fromOutside(text).simplified(),
                                       NotificationBusMonitor::MaximumApplicationNameCharacters);
    };
    return std::pair{bounded(match->name), bounded(match->icon)};
}

bool NotificationMonitorFeed::isMonitoring() const
{
    return m_monitor && m_monitorState == NotificationBusMonitor::State::monitoring;
}

// A refused state remains after its monitor has ended, so this text can tell of a monitor that is
// already gone.
QString NotificationMonitorFeed::monitorDetail() const
{
    using MonitorState = NotificationBusMonitor::State;
    switch (m_monitorState) {
    case MonitorState::stopped:
        return {};
    case MonitorState::connecting:
        return QStringLiteral("connecting");
    case MonitorState::monitoring:
        return QStringLiteral("monitoring");
    case MonitorState::refused:
        return QStringLiteral("refused: ") + m_monitorError;
    case MonitorState::failed:
        return QStringLiteral("failed: ") + m_monitorError;
    }
    return {};
}
