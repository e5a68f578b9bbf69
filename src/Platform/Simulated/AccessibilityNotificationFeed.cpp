/*
 * Turns windows that a notification process opens into banner texts that the owner collects with
 * take(). While watching, reconcile() matches the running processes against m_observations, and
 * attach() gives each new one an observer. A creation notification goes to receive(), which
 * filters out repeats and queues a delayed read in m_pending; runRead() then tries to get the
 * text, appends it to m_posted and emits changed(). The accessibility permission is checked again
 * at each of these stages, and losing it clears all observations. Handlers of changed() may call
 * back into the feed, so the code looks at its state again after emitting.
 */
#include "Platform/Simulated/AccessibilityNotificationFeed.h"

#include "Base/Clock.h"
#include "Platform/Simulated/NotificationMirrorReader.h"
#include "Platform/Simulated/SimulatedAccessibility.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <algorithm>
#include <array>

using namespace std::chrono_literals;

namespace {

// Attempt n of a banner read waits this long first: the window fills in shortly after it appears.
constexpr std::array<std::chrono::milliseconds, 3> ReadDelays{120ms, 300ms, 600ms};
// Attempts count from 0, so this is the last index of ReadDelays; the two have to change together.
constexpr int MaximumReadAttempt = 2;
// Both retry delays are in seconds of uptime. They only hold reconcile() back from a process that
// failed; no timer is started for them.
constexpr double ObserverRetryDelay = 15;
constexpr double RegistrationRetryDelay = 30;
constexpr double ApplicationTimeout = 0.1;
constexpr int MaximumSeededWindows = 64;
// Larger than the seeding limit, so even with 64 windows present at the start another 64 fit
// before the oldest is forgotten. A forgotten window would be treated as new if it were announced
// again.
constexpr int MaximumSeenWindows = 128;
// Banners read and not yet taken; the oldest go first.
constexpr qsizetype MaximumPosted = 128;

// Accepts a process by its bundle identifier in any letter case, or else by its executable, which
// must both lie under /System/Library/ and have one of two exact names. A program of the same name
// in another place does not match.
bool isNotificationService(const AccessibleApplication &application)
{
    if (application.terminated)
        return false;
    if (application.bundleIdentifier
        && application.bundleIdentifier->toLower() == QLatin1StringView("com.apple.notificationcenterui"))
        return true;
    if (!application.executablePath || !application.executablePath->startsWith(QLatin1StringView("/System/Library/")))
        return false;
    const QString name = application.executablePath->section(QLatin1Char('/'), -1);
    return name == QLatin1StringView("NotificationCenter") || name == QLatin1StringView("NotificationCenterUI");
}

} // namespace

// The observer's reference to its feed: it lives as long as its observation, and a cleared owner
// tells a late notification to do nothing.
struct AccessibilityNotificationFeed::Context
{
    // Cleared by invalidate(), and by QPointer itself once the feed is destroyed.
    QPointer<AccessibilityNotificationFeed> owner;
    qint32 pid = 0;
};

// One watched notification process.
struct AccessibilityNotificationFeed::Observation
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
        // Comes before everything else, so a notification that arrives while the registrations are
        // being removed finds no owner. It also applies when no observer was ever set.
        context->owner = nullptr;
        // Makes repeated calls harmless: the destructor invalidates again after an explicit call.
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
    // Only the notifications whose registration succeeded, since exactly these have to be removed
    // again.
    QStringList names;
    // Windows already handled or present at attach time, oldest first.
    QList<AccessibilityElement> seenWindows;
    // The keys in m_pending of the reads started for this process, so that dropping it can cancel
    // them.
    QSet<QUuid> pendingIDs;
    // This flag and the next are only ever set, not reset, so they describe the process for as
    // long as its observation lasts.
    bool creationEventSeen = false;
    bool readableBannerSeen = false;
};

// One banner read in flight: up to three attempts with pauses between them.
struct AccessibilityNotificationFeed::BannerRead
{
    // Weak, so that a waiting read does not keep a dropped observation alive.
    std::weak_ptr<Observation> observation;
    std::shared_ptr<Context> context;
    AccessibilityElement window;
    int attempt = 0;
    ScheduledTask sleep;
};

AccessibilityNotificationFeed::AccessibilityNotificationFeed(const Clock &clock, Scheduler &scheduler,
                                                             SimulatedAccessibility &accessibility, QObject *parent)
    : NotificationFeed(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_accessibility(accessibility)
{
}

// Reads are dropped before the observations they refer to. Unlike stop(), this emits no change.
AccessibilityNotificationFeed::~AccessibilityNotificationFeed()
{
    for (const QMetaObject::Connection &token : std::as_const(m_workspaceTokens))
        disconnect(token);
    m_pending.clear();
    for (auto &[pid, observation] : m_observations)
        observation->invalidate();
    m_observations.clear();
}

// Compares the object and not just the pid, because the process may have been dropped and attached
// again under the same pid in the meantime.
bool AccessibilityNotificationFeed::isCurrent(const Observation &observation) const
{
    const auto it = m_observations.find(observation.context->pid);
    return it != m_observations.end() && it->second.get() == &observation;
}

void AccessibilityNotificationFeed::watch()
{
    // Signals are connected once however often this is called, but every call reconciles, so
    // calling it again also retries processes whose waiting time is over.
    if (!m_watching) {
        m_watching = true;
        m_workspaceTokens.append(connect(&m_accessibility, &SimulatedAccessibility::applicationLaunched, this,
                                         &AccessibilityNotificationFeed::postReconcile));
        m_workspaceTokens.append(connect(&m_accessibility, &SimulatedAccessibility::applicationTerminated, this,
                                         &AccessibilityNotificationFeed::postReconcile));
    }
    reconcile();
}

void AccessibilityNotificationFeed::stop()
{
    // Reset first: a reconcile already posted then returns at once, and updateState() below
    // arrives at the stopped state.
    m_watching = false;
    for (const QMetaObject::Connection &token : std::as_const(m_workspaceTokens))
        disconnect(token);
    m_workspaceTokens.clear();
    clearObservations();
    m_posted.clear();
    updateState();
}

// Leaves the queue empty, so each banner is handed out once.
QList<PostedNotification> AccessibilityNotificationFeed::take() { return std::exchange(m_posted, {}); }

void AccessibilityNotificationFeed::postReconcile()
{
    // Never inside the notification callback itself.
    m_scheduler.post([self = QPointer<AccessibilityNotificationFeed>(this)] {
        // The feed may have been destroyed between posting and running.
        if (self)
            self->reconcile();
    });
}

// Brings the observations in line with the processes now running: it drops those that are gone,
// then attaches to new ones and to failed ones whose waiting time is over. Running it again
// without a change leaves existing observations alone.
void AccessibilityNotificationFeed::reconcile()
{
    if (!m_watching)
        return;
    if (!m_accessibility.isProcessTrusted()) {
        // The owner hears of it and decides; nothing is read meanwhile.
        clearObservations();
        // With observations and failures cleared the state becomes waiting. It may have been
        // waiting before, so the signal is forced.
        updateState(true);
        return;
    }
    const double time = m_clock.uptimeSeconds();

    QList<AccessibleApplication> chosen;
    for (const AccessibleApplication &application : m_accessibility.runningApplications()) {
        if (isNotificationService(application))
            chosen.append(application);
        // Processes listed after the limit is reached are not observed.
        if (chosen.size() == MaximumProcesses)
            break;
    }
    QSet<qint32> wanted;
    for (const AccessibleApplication &application : std::as_const(chosen))
        wanted.insert(application.pid);

    // Collected first, because dropObservation() erases from the map this loop walks.
    QList<qint32> gone;
    for (const auto &[pid, observation] : m_observations) {
        if (!wanted.contains(pid))
            gone.append(pid);
    }
    for (const qint32 pid : std::as_const(gone))
        dropObservation(pid);
    // A later process that gets the same pid then does not inherit the waiting time.
    std::erase_if(m_failures, [&wanted](const auto &entry) { return !wanted.contains(entry.first); });

    for (const AccessibleApplication &application : std::as_const(chosen)) {
        if (m_observations.count(application.pid))
            continue;
        const auto failure = m_failures.find(application.pid);
        // A failure at uptime 100 with a delay of 15 is skipped until 115 and tried again from
        // then on.
        if (failure != m_failures.end() && time < failure->second.retryAfter)
            continue;
        attach(application, time);
    }
    updateState();
}

// The observation enters the map only once an observer exists and at least one notification is
// registered. Any earlier exit records the error and the time of the next try in m_failures
// instead.
void AccessibilityNotificationFeed::attach(const AccessibleApplication &application, double time)
{
    const qint32 pid = application.pid;
    auto context = std::make_shared<Context>();
    context->owner = this;
    context->pid = pid;
    auto observation = std::make_shared<Observation>(application, m_accessibility.applicationElement(pid), context);

    SimulatedAccessibility::ObserverCreation creation = m_accessibility.createObserver(
        pid, [weak = std::weak_ptr<Context>(context)](const AccessibilityElement &element, const QString &) {
            // Both notifications are handled alike. The context stays alive for the call even if
            // the observation goes during it.
            const std::shared_ptr<Context> live = weak.lock();
            if (!live)
                return;
            if (AccessibilityNotificationFeed *owner = live->owner)
                owner->receive(element, live);
        });
    if (creation.error != AccessibilityError::success || !creation.observer) {
        m_failures[pid] = {time + ObserverRetryDelay, creation.error};
        return;
    }
    observation->observer = std::move(creation.observer);
    // Set before the first attribute read, so that the read below is already subject to it.
    m_accessibility.setMessagingTimeout(observation->element, ApplicationTimeout);

    // Banners already on screen count as seen, so they are never read.
    AccessibilityReading windows = m_accessibility.copyAttributeValues(
        observation->element, QStringLiteral("AXWindows"), 0, MaximumSeededWindows);
    // A failed read is not fatal: the list of seen windows just starts empty.
    if (windows.error == AccessibilityError::success && windows.elements) {
        observation->seenWindows = std::move(*windows.elements);
        if (observation->seenWindows.size() > MaximumSeededWindows)
            observation->seenWindows.resize(MaximumSeededWindows);
    }

    // One successful registration is enough. If both fail, the code of the second is the one
    // recorded.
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
    // Stored before delivery starts, because receive() ignores a notification whose observation is
    // not in the map.
    m_observations[pid] = observation;
    m_failures.erase(pid);
    observation->observer->setScheduled(true);
}

// Decides whether an announced element is a new window of the observed process and, if so,
// schedules its first read. The text is not read here, as the window may still be empty.
void AccessibilityNotificationFeed::receive(const AccessibilityElement &element,
                                            const std::shared_ptr<Context> &context)
{
    if (!m_watching)
        return;
    const auto it = m_observations.find(context->pid);
    // The pid alone could match a newer observation; comparing the contexts rejects a notification
    // meant for an earlier one.
    if (it == m_observations.end() || it->second->context != context)
        return;
    // Holds the observation through the calls below, which can remove it from the map.
    const std::shared_ptr<Observation> observation = it->second;
    if (!m_accessibility.isProcessTrusted()) {
        // Clears the observations and tells the owner, since reconcile() makes the same permission
        // check.
        reconcile();
        return;
    }

    qint32 pid = 0;
    if (m_accessibility.processIdentifier(element, &pid) != AccessibilityError::success || pid != context->pid)
        return;
    m_accessibility.setMessagingTimeout(element, NotificationMirrorReader::ElementTimeout);
    const AccessibilityReading role = m_accessibility.copyAttributeValue(element, QStringLiteral("AXRole"));
    // Creation notifications can concern elements other than windows. A role without a text
    // compares unequal as well and is ignored.
    if (role.error != AccessibilityError::success || role.text != QStringLiteral("AXWindow"))
        return;
    // A window announced under both registered notifications is handled only the first time.
    if (observation->seenWindows.contains(element))
        return;
    observation->seenWindows.append(element);
    if (observation->seenWindows.size() > MaximumSeenWindows)
        observation->seenWindows.removeFirst();
    // Set before any text is known, so the state is unreadable from the first window until some
    // banner has been read.
    observation->creationEventSeen = true;
    updateState();

    // A handler of changed() may have stopped the feed or replaced this observation.
    if (!m_watching || !isCurrent(*observation))
        return;
    // Beyond this the window stays marked as seen and is never read.
    if (m_pending.size() >= MaximumPendingReads)
        return;
    // The scheduled work carries this id and not a pointer, so runRead() can tell that its read
    // has been removed.
    const QUuid id = QUuid::createUuid();
    observation->pendingIDs.insert(id);
    auto read = std::make_unique<BannerRead>();
    read->observation = observation;
    read->context = context;
    read->window = element;
    // The handle lives in m_pending, so the work cannot outlive the feed.
    read->sleep = m_scheduler.after(ReadDelays[0], [this, id] { runRead(id); });
    m_pending.emplace(id, std::move(read));
}

// Makes one attempt at a banner. The read ends on success, after the last attempt, or when its
// observation or the permission is gone; otherwise the next attempt is scheduled.
void AccessibilityNotificationFeed::runRead(const QUuid &id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    BannerRead &read = *it->second;
    const std::shared_ptr<Observation> observation = read.observation.lock();
    if (!observation || !m_watching || !isCurrent(*observation)) {
        // Destroys the object behind the reference read, which must not be used afterwards.
        finishRead(id);
        return;
    }
    if (!m_accessibility.isProcessTrusted()) {
        finishRead(id);
        reconcile();
        return;
    }

    NotificationMirrorReader reader(m_accessibility, m_clock);
    const std::optional<NotificationMirrorReader::Banner> banner = reader.bannerText(read.window);
    if (banner) {
        finishRead(id);
        observation->readableBannerSeen = true;
        // The time is that of the successful read, not of the window's appearance.
        m_posted.append({QString(), QString(), banner->title, banner->body, m_clock.now()});
        if (m_posted.size() > MaximumPosted)
            m_posted.removeFirst();
        // Forced, because the state is often readable already and the owner would otherwise not
        // learn that another banner is waiting.
        updateState(true);
        return;
    }
    // Gives up after attempts 0, 1 and 2. The window stays in seenWindows, so a repeated
    // announcement does not start over.
    if (read.attempt == MaximumReadAttempt) {
        finishRead(id);
        return;
    }
    ++read.attempt;
    // Uses the raised count: attempt 1 waits 300 ms and attempt 2 another 600 ms, so the tries
    // come about 120, 420 and 1020 ms after the announcement.
    read.sleep = m_scheduler.after(ReadDelays[read.attempt], [this, id] { runRead(id); });
}

// Removes the read from both places that know it, its observation and m_pending. An unknown id is
// ignored.
void AccessibilityNotificationFeed::finishRead(const QUuid &id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    if (const std::shared_ptr<Observation> observation = it->second->observation.lock())
        observation->pendingIDs.remove(id);
    m_pending.erase(it);
}

void AccessibilityNotificationFeed::dropObservation(qint32 pid)
{
    const auto it = m_observations.find(pid);
    if (it == m_observations.end())
        return;
    const std::shared_ptr<Observation> observation = it->second;
    m_observations.erase(it);
    // Erases directly and not through finishRead(), which would change pendingIDs while this loop
    // walks it.
    for (const QUuid &id : std::as_const(observation->pendingIDs))
        m_pending.erase(id);
    observation->invalidate();
}

void AccessibilityNotificationFeed::clearObservations()
{
    // Taken out first: ending a read or an observation must not touch the maps being cleared.
    const auto pending = std::exchange(m_pending, {});
    const auto observations = std::exchange(m_observations, {});
    for (const auto &[pid, observation] : observations)
        observation->invalidate();
    // Forgetting the failures lets the next reconcile try every process without waiting.
    m_failures.clear();
}

// Derives the state from the maps, the strongest finding first: with one process readable and
// another merely watched, the result is readable. Failed is reached only when no process is
// observed.
void AccessibilityNotificationFeed::updateState(bool always)
{
    const auto any = [this](bool Observation::*flag) {
        return std::any_of(m_observations.cbegin(), m_observations.cend(),
                           [flag](const auto &entry) { return (*entry.second).*flag; });
    };
    State state = State::stopped;
    if (!m_watching)
        state = State::stopped;
    else if (any(&Observation::readableBannerSeen))
        state = State::readable;
    else if (any(&Observation::creationEventSeen))
        state = State::unreadable;
    else if (!m_observations.empty())
        state = State::watching;
    else if (m_failures.empty())
        state = State::waiting;
    else
        state = State::failed;
    // The failure is compared too, so a different error is announced even while the state remains
    // failed.
    if (state == m_state && failure() == m_failureShown && !always)
        return;
    // Both values are stored before the signal, so a handler that leads back here sees the new
    // state and does not emit it a second time.
    m_state = state;
    m_failureShown = failure();
    Q_EMIT changed();
}
