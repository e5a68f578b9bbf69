#include "Services/Activities/NotificationMirror.h"

#include "Base/Clock.h"
#include "Base/Published.h"
#include "Platform/Accessibility.h"
#include "Services/Activities/NotificationMirrorReader.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <algorithm>
#include <array>

using namespace std::chrono_literals;

namespace {

constexpr auto HeartbeatInterval = 3s;
// Attempt n of a banner read waits this long first: the window fills in shortly after it appears.
constexpr std::array<std::chrono::milliseconds, 3> ReadDelays{120ms, 300ms, 600ms};
constexpr int MaximumReadAttempt = 2;
constexpr double RecentWindow = 12;
constexpr double ObserverRetryDelay = 15;
constexpr double RegistrationRetryDelay = 30;
constexpr double ApplicationTimeout = 0.1;
constexpr int MaximumSeededWindows = 64;
constexpr int MaximumSeenWindows = 128;

bool isNotificationService(const AccessibleApplication &application)
{
    if (application.terminated)
        return false;
    if (application.bundleIdentifier
        && application.bundleIdentifier->toLower() == QLatin1StringView("com.apple.notificationcenterui"))
        return true;
    // A desktop's notification server, as the Linux host lists it.
    if (application.bundleIdentifier == QLatin1StringView("org.freedesktop.Notifications"))
        return true;
    if (!application.executablePath || !application.executablePath->startsWith(QLatin1StringView("/System/Library/")))
        return false;
    const QString name = application.executablePath->section(QLatin1Char('/'), -1);
    return name == QLatin1StringView("NotificationCenter") || name == QLatin1StringView("NotificationCenterUI");
}

} // namespace

// The observer's reference to its mirror: it lives as long as its observation, and a cleared
// owner tells a late notification to do nothing.
struct NotificationMirror::Context
{
    QPointer<NotificationMirror> owner;
    qint32 pid = 0;
};

// One watched notification process.
struct NotificationMirror::Observation
{
    Observation(AccessibleApplication app, AccessibilityElement appElement, std::shared_ptr<Context> ctx)
        : application(std::move(app)),
          element(std::move(appElement)),
          context(std::move(ctx))
    {
    }
    Q_DISABLE_COPY_MOVE(Observation)
    ~Observation() { invalidate(); }

    // Ends every registration; the pending reads and the flags stay as they are.
    void invalidate()
    {
        context->owner = nullptr;
        if (!observer)
            return;
        observer->setScheduled(false);
        for (const QString &name : std::as_const(names))
            observer->removeNotification(element, name);
        observer.reset();
        names.clear();
        seenWindows.clear();
    }

    const AccessibleApplication application;
    const AccessibilityElement element;
    const std::shared_ptr<Context> context;
    std::unique_ptr<AccessibilityObserver> observer;
    QStringList names;
    // Windows already handled or present at attach time, oldest first.
    QList<AccessibilityElement> seenWindows;
    QSet<QUuid> pendingIDs;
    bool creationEventSeen = false;
    bool readableBannerSeen = false;
};

// One banner read in flight: up to three attempts with pauses between them.
struct NotificationMirror::BannerRead
{
    std::weak_ptr<Observation> observation;
    std::shared_ptr<Context> context;
    AccessibilityElement window;
    int attempt = 0;
    ScheduledTask sleep;
};

NotificationMirror::NotificationMirror(const Clock &clock, Scheduler &scheduler, Accessibility *accessibility,
                                       QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_accessibility(accessibility),
      m_hashSeed(QRandomGenerator::system()->generate64())
{
}

NotificationMirror::~NotificationMirror()
{
    // The owner is going away: end the work without telling it.
    m_heartbeat.cancel();
    for (const QMetaObject::Connection &token : std::as_const(m_workspaceTokens))
        disconnect(token);
    m_pending.clear();
    for (auto &[pid, observation] : m_observations)
        observation->invalidate();
    m_observations.clear();
}

QString NotificationMirror::offText() { return QStringLiteral("Notification mirroring is off."); }

QString NotificationMirror::accessRequiredText()
{
    return QStringLiteral("Access to the notification server is required. Use the access button to request it.");
}

double NotificationMirror::now() const { return m_clock.uptimeSeconds(); }

bool NotificationMirror::isTrusted() const { return m_accessibility && m_accessibility->isProcessTrusted(); }

bool NotificationMirror::isCurrent(const Observation &observation) const
{
    const auto it = m_observations.find(observation.context->pid);
    return it != m_observations.end() && it->second.get() == &observation;
}

void NotificationMirror::start(bool enabled)
{
    if (!enabled) {
        stop();
        return;
    }
    if (!m_enabled) {
        m_enabled = true;
        if (m_accessibility) {
            m_workspaceTokens.append(connect(m_accessibility, &Accessibility::applicationLaunched, this,
                                             &NotificationMirror::postReconcile));
            m_workspaceTokens.append(connect(m_accessibility, &Accessibility::applicationTerminated, this,
                                             &NotificationMirror::postReconcile));
        }
        m_heartbeat = m_scheduler.every(HeartbeatInterval, 0ms, [this] { postReconcile(); });
    }
    reconcile();
}

void NotificationMirror::stop()
{
    m_enabled = false;
    m_heartbeat.cancel();
    for (const QMetaObject::Connection &token : std::as_const(m_workspaceTokens))
        disconnect(token);
    m_workspaceTokens.clear();
    clearObservations();
    setStatus(offText());
}

void NotificationMirror::requestAccess()
{
    const bool trusted = m_accessibility && m_accessibility->requestTrust();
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
    // Never inside the notification or timer callback itself.
    m_scheduler.post([self = QPointer<NotificationMirror>(this)] {
        if (self)
            self->reconcile();
    });
}

void NotificationMirror::reconcile()
{
    if (!m_enabled)
        return;
    if (!canCollect || !canCollect()) {
        stop();
        return;
    }
    if (!isTrusted()) {
        // Stays on: the heartbeat tries again until access is granted.
        clearObservations();
        setStatus(accessRequiredText());
        return;
    }

    const double time = now();
    pruneRecent(time);

    QList<AccessibleApplication> chosen;
    for (const AccessibleApplication &application : m_accessibility->runningApplications()) {
        if (isNotificationService(application))
            chosen.append(application);
        if (chosen.size() == MaximumProcesses)
            break;
    }
    QSet<qint32> wanted;
    for (const AccessibleApplication &application : std::as_const(chosen))
        wanted.insert(application.pid);

    QList<qint32> gone;
    for (const auto &[pid, observation] : m_observations) {
        if (!wanted.contains(pid))
            gone.append(pid);
    }
    for (const qint32 pid : std::as_const(gone))
        dropObservation(pid);
    std::erase_if(m_failures, [&wanted](const auto &entry) { return !wanted.contains(entry.first); });

    for (const AccessibleApplication &application : std::as_const(chosen)) {
        if (m_observations.count(application.pid))
            continue;
        const auto failure = m_failures.find(application.pid);
        if (failure != m_failures.end() && time < failure->second.retryAfter)
            continue;
        attach(application, time);
    }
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

void NotificationMirror::attach(const AccessibleApplication &application, double time)
{
    const qint32 pid = application.pid;
    auto context = std::make_shared<Context>();
    context->owner = this;
    context->pid = pid;
    auto observation = std::make_shared<Observation>(application, m_accessibility->applicationElement(pid), context);

    Accessibility::ObserverCreation creation = m_accessibility->createObserver(
        pid, [weak = std::weak_ptr<Context>(context)](const AccessibilityElement &element, const QString &) {
            // Both notifications are handled alike. The context stays alive for the call even if
            // the observation goes during it.
            const std::shared_ptr<Context> live = weak.lock();
            if (!live)
                return;
            if (NotificationMirror *owner = live->owner)
                owner->receive(element, live);
        });
    if (creation.error != AccessibilityError::success || !creation.observer) {
        m_failures[pid] = {time + ObserverRetryDelay, creation.error};
        return;
    }
    observation->observer = std::move(creation.observer);
    m_accessibility->setMessagingTimeout(observation->element, ApplicationTimeout);

    // Banners already on screen count as seen, so they are never mirrored.
    AccessibilityReading windows = m_accessibility->copyAttributeValues(
        observation->element, QStringLiteral("AXWindows"), 0, MaximumSeededWindows);
    if (windows.error == AccessibilityError::success && windows.elements) {
        observation->seenWindows = std::move(*windows.elements);
        if (observation->seenWindows.size() > MaximumSeededWindows)
            observation->seenWindows.resize(MaximumSeededWindows);
    }

    qint32 lastError = AccessibilityError::success;
    for (const QString &name : {QStringLiteral("AXWindowCreated"), QStringLiteral("AXCreated")}) {
        lastError = observation->observer->addNotification(observation->element, name);
        if (lastError == AccessibilityError::success)
            observation->names.append(name);
    }
    if (observation->names.isEmpty()) {
        m_failures[pid] = {time + RegistrationRetryDelay, lastError};
        observation->invalidate();
        return;
    }
    m_observations[pid] = observation;
    m_failures.erase(pid);
    observation->observer->setScheduled(true);
}

void NotificationMirror::receive(const AccessibilityElement &element, const std::shared_ptr<Context> &context)
{
    if (!m_enabled)
        return;
    const auto it = m_observations.find(context->pid);
    if (it == m_observations.end() || it->second->context != context)
        return;
    const std::shared_ptr<Observation> observation = it->second;
    if (!mayGoOn())
        return;

    qint32 pid = 0;
    if (m_accessibility->processIdentifier(element, &pid) != AccessibilityError::success || pid != context->pid)
        return;
    m_accessibility->setMessagingTimeout(element, NotificationMirrorReader::ElementTimeout);
    const AccessibilityReading role = m_accessibility->copyAttributeValue(element, QStringLiteral("AXRole"));
    if (role.error != AccessibilityError::success || role.text != QStringLiteral("AXWindow"))
        return;
    if (observation->seenWindows.contains(element))
        return;
    observation->seenWindows.append(element);
    if (observation->seenWindows.size() > MaximumSeenWindows)
        observation->seenWindows.removeFirst();
    observation->creationEventSeen = true;
    updateStatus();

    if (!m_enabled || !isCurrent(*observation))
        return;
    // Beyond this the window stays marked as seen and is never read.
    if (m_pending.size() >= MaximumPendingReads)
        return;
    const QUuid id = QUuid::createUuid();
    observation->pendingIDs.insert(id);
    auto read = std::make_unique<BannerRead>();
    read->observation = observation;
    read->context = context;
    read->window = element;
    // The handle lives in m_pending, so the work cannot outlive the mirror.
    read->sleep = m_scheduler.after(ReadDelays[0], [this, id] { runRead(id); });
    m_pending.emplace(id, std::move(read));
}

void NotificationMirror::runRead(const QUuid &id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    BannerRead &read = *it->second;
    const std::shared_ptr<Observation> observation = read.observation.lock();
    if (!observation || !m_enabled || !isCurrent(*observation)) {
        finishRead(id);
        return;
    }
    if (!mayGoOn()) {
        finishRead(id);
        return;
    }

    NotificationMirrorReader reader(*m_accessibility, m_clock);
    const std::optional<NotificationMirrorReader::Banner> banner = reader.bannerText(read.window);
    if (banner) {
        // Asked before the read ends: ending it frees the window it names.
        const std::optional<NotificationSender> sender = m_accessibility->notificationSender(read.window);
        finishRead(id);
        observation->readableBannerSeen = true;
        updateStatus();
        deliver(banner->title, banner->body, sender, *observation);
        return;
    }
    if (read.attempt == MaximumReadAttempt) {
        finishRead(id);
        return;
    }
    ++read.attempt;
    read.sleep = m_scheduler.after(ReadDelays[read.attempt], [this, id] { runRead(id); });
}

void NotificationMirror::finishRead(const QUuid &id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    if (const std::shared_ptr<Observation> observation = it->second->observation.lock())
        observation->pendingIDs.remove(id);
    m_pending.erase(it);
}

void NotificationMirror::deliver(const QString &title, const QString &body,
                                 const std::optional<NotificationSender> &sender, const Observation &observation)
{
    // A refusal here drops the banner without stopping: the owner decides when to stop.
    if (!m_enabled || !isCurrent(observation) || !canCollect || !canCollect() || !isTrusted())
        return;
    const double time = now();
    pruneRecent(time);
    // The title and the body are hashed as two fields, so moving text between them makes
    // another banner rather than a duplicate.
    const quint64 key = qHashMulti(m_hashSeed, title, u'\x1f', body);
    if (m_recent.contains(key))
        return;
    if (m_recent.size() >= MaximumRecent) {
        const auto oldest = std::min_element(m_recent.cbegin(), m_recent.cend());
        m_recent.erase(oldest);
    }
    m_recent.insert(key, time);
    if (onNotification)
        onNotification(title, body, sender);
}

void NotificationMirror::pruneRecent(double time)
{
    m_recent.removeIf([time](QHash<quint64, double>::iterator entry) { return time - entry.value() >= RecentWindow; });
}

void NotificationMirror::dropObservation(qint32 pid)
{
    const auto it = m_observations.find(pid);
    if (it == m_observations.end())
        return;
    const std::shared_ptr<Observation> observation = it->second;
    m_observations.erase(it);
    for (const QUuid &id : std::as_const(observation->pendingIDs))
        m_pending.erase(id);
    observation->invalidate();
}

void NotificationMirror::clearObservations()
{
    // Taken out first: ending a read or an observation must not touch the maps being cleared.
    const auto pending = std::exchange(m_pending, {});
    const auto observations = std::exchange(m_observations, {});
    for (const auto &[pid, observation] : observations)
        observation->invalidate();
    m_failures.clear();
    m_recent.clear();
    setAvailable(false);
    if (onCollectionStopped)
        onCollectionStopped();
}

void NotificationMirror::updateStatus()
{
    const bool readable = std::any_of(m_observations.cbegin(), m_observations.cend(),
                                      [](const auto &entry) { return entry.second->readableBannerSeen; });
    const bool creation = std::any_of(m_observations.cbegin(), m_observations.cend(),
                                      [](const auto &entry) { return entry.second->creationEventSeen; });
    setAvailable(readable);
    if (readable)
        setStatus(QStringLiteral("Mirroring readable notification banners (best effort)."));
    else if (creation)
        setStatus(
            QStringLiteral("AX window events arrived, but no readable banner was exposed. Mirroring is unconfirmed."));
    else if (!m_observations.empty())
        setStatus(QStringLiteral("Monitoring the notification server; waiting for a readable notification."));
    else if (m_failures.empty())
        setStatus(QStringLiteral("Waiting for the desktop's notification server."));
    else
        setStatus(QStringLiteral("The notification server's messages cannot be monitored (error %1). Retrying.")
                      .arg(m_failures.begin()->second.error));
}

void NotificationMirror::setStatus(const QString &status)
{
    publishIfChanged(this, m_status, status, &NotificationMirror::statusChanged);
}

void NotificationMirror::setAvailable(bool available)
{
    publishIfChanged(this, m_available, available, &NotificationMirror::availableChanged);
}
