// The countdown timer with its native notification, the in-app notification queue with its
// native delivery, and notification links.

#include "Services/Activities/ActivityController.h"

#include "Models/MivoHUD.h"
#include "Platform/NativeNotifications.h"
#include "Base/Clock.h"
#include "Base/MivoText.h"
#include "Base/Published.h"

#include <QtCore/QUrlQuery>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Counted on the percent-encoded link, not on its decoded text: one "é" travels as %C3%A9 and
// takes six of these bytes.
constexpr qsizetype MaximumNotificationLinkBytes = 20'000;
// A countdown whose end has passed fires this long after it was armed.
constexpr qint64 MinimumCountdownMs = 10;

// The prefix has to stay the one isTimerNotificationIdentifier tests, or removeTimerNotification
// would no longer withdraw what was scheduled under it.
QString newTimerIdentifier() { return QStringLiteral("Tessaryn.timer.") + MivoJson::uuidText(QUuid::createUuid()); }

// Statuses outside these two count as a no, ephemeral included, and the request is then not handed
// to the notification centre.
bool mayNotify(NativeNotifications::Authorization status)
{
    return status == NativeNotifications::Authorization::authorized
        || status == NativeNotifications::Authorization::provisional;
}

QString notificationAuthorizationText(NativeNotifications::Authorization status)
{
    using A = NativeNotifications::Authorization;
    // There is no default label; ephemeral and unavailable break out to the common text after the
    // switch.
    switch (status) {
    case A::notDetermined:
        return QStringLiteral("Not requested");
    case A::denied:
        return QStringLiteral("Denied");
    case A::authorized:
        return QStringLiteral("Authorized");
    case A::provisional:
        return QStringLiteral("Provisional");
    case A::ephemeral:
    case A::unavailable:
        break;
    }
    return QStringLiteral("Unavailable");
}

} // namespace

// --- Timer

bool ActivityController::isTimerNotificationIdentifier(QStringView text)
{
    constexpr QStringView prefix = u"Tessaryn.timer.";
    // Both halves must hold: "Tessaryn.timer.abc" fails on the UUID, and a "Tessaryn.message."
    // identifier fails on the prefix.
    return text.startsWith(prefix) && MivoJson::isUUIDText(text.mid(prefix.size()));
}

// The timer functions here edit a copy and hand the whole state over through this one place; none
// of them writes a field of m_timer directly.
void ActivityController::publishTimer(const MivoTimerState &timer)
{
    publishAlways(this, m_timer, timer, &ActivityController::timerChanged);
}

// Starting replaces whatever countdown there was, running or paused; a refused duration leaves the
// old one untouched.
void ActivityController::startTimer(double seconds)
{
    loadIfNeeded();
    // The finite test is needed for NaN, which would pass both comparisons because each of them is
    // false for it.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > MaximumTimerSeconds) {
        setLastError(timerDurationText());
        return;
    }
    // Must precede publishTimer: the identifier to withdraw is read from m_timer, which the new
    // state overwrites.
    removeTimerNotification(true);
    // Starting and cancelling give the activity a new identity; pausing and resuming keep it.
    m_timerActivityIdentifier = QUuid::createUuid();
    MivoTimerState timer;
    timer.running = true;
    timer.remaining = seconds;
    timer.duration = seconds;
    // The end is stored as a wall-clock time and the time left is derived from it. Fractions are
    // rounded to milliseconds, so 1.5 seconds adds 1500.
    timer.endsAt = m_clock.now().addMSecs(qint64(std::llround(seconds * 1000)));
    timer.notificationIdentifier = newTimerIdentifier();
    publishTimer(timer);
    // A failed save has reported itself; the countdown runs all the same.
    saveTimer();
    updateCountdown();
    // Comes after publishTimer because it takes the deadline and the identifier from m_timer.
    scheduleTimerNotification();
}

void ActivityController::pauseTimer()
{
    loadIfNeeded();
    // A countdown whose end has passed finishes here instead of pausing.
    updateTimer();
    // Also covers a countdown that updateTimer has just finished, so a finished timer is not
    // turned into a paused one.
    if (!m_timer.running)
        return;
    removeTimerNotification(true);
    // The copy carries the time left that updateTimer has just published; resumeTimer later counts
    // from that value.
    MivoTimerState timer = m_timer;
    timer.running = false;
    // With no end set, updateTimer and updateCountdown both leave the paused state alone.
    timer.endsAt.reset();
    timer.notificationIdentifier.reset();
    publishTimer(timer);
    saveTimer();
    updateCountdown();
}

void ActivityController::resumeTimer()
{
    loadIfNeeded();
    const MivoTimerState &current = m_timer;
    // Only a paused countdown with time left goes on. A finished or cancelled one has nothing
    // remaining and is ignored without an error message.
    if (current.running || !std::isfinite(current.remaining) || current.remaining <= 0
        || current.remaining > current.duration || current.duration > MaximumTimerSeconds)
        return;
    MivoTimerState timer = current;
    timer.running = true;
    // A new end is counted from now while duration keeps its first value: 90 seconds left of 300,
    // resumed at 12:00:00, end at 12:01:30.
    timer.endsAt = m_clock.now().addMSecs(qint64(std::llround(timer.remaining * 1000)));
    // A fresh identifier lets a late reply for the notification of the time before the pause be
    // told apart from this one.
    timer.notificationIdentifier = newTimerIdentifier();
    publishTimer(timer);
    saveTimer();
    updateCountdown();
    scheduleTimerNotification();
}

void ActivityController::cancelTimer()
{
    loadIfNeeded();
    // Withdrawn first, since the empty state published below no longer knows the identifier.
    removeTimerNotification(true);
    m_timerActivityIdentifier = QUuid::createUuid();
    publishTimer(MivoTimerState());
    saveTimer();
    updateCountdown();
}

// Brings the time left up to date and finishes the countdown once its end is reached. The value is
// worked out from endsAt on each call, not counted down, so extra or late calls add no drift.
void ActivityController::updateTimer()
{
    if (!m_timer.running || !m_timer.endsAt)
        return;
    // One reading of the clock serves the time left, the queue entry and the HUD, so the three
    // agree.
    const QDateTime now = m_clock.now();
    MivoTimerState timer = m_timer;
    timer.remaining = timer.remainingAt(now);
    publishTimer(timer);
    // Only an exact zero finishes the countdown; with time left the call ends here, having
    // published the new remaining time.
    if (timer.remaining != 0)
        return;

    // The finish goes out in steps: zero while still running, then stopped with the end still set,
    // then without an end. The notification identifier is kept, so that the next start or cancel
    // can withdraw the notification already delivered.
    timer.running = false;
    publishTimer(timer);
    timer.endsAt.reset();
    publishTimer(timer);
    // A failed save reports itself; the finish happens all the same.
    saveTimer();
    updateCountdown();

    // The system shows its own notification, scheduled in advance; this is the in-app one.
    MivoNotification finished;
    finished.id = QUuid::createUuid();
    finished.title = timerFinishedTitle();
    finished.body = timerFinishedBody();
    finished.date = now;
    finished.source = QStringLiteral("Timer");
    // Queued directly and not through postNotification, which would also send a second native
    // notification beside the scheduled one.
    insertNotification(finished);
    if (onHUD) {
        MivoHUD hud;
        hud.kind = HUDKind::notification;
        hud.title = timerFinishedTitle();
        hud.subtitle = timerFinishedBody();
        hud.symbol = QStringLiteral("timer");
        hud.createdAt = now;
        hud.origin = QStringLiteral("app");
        onHUD(hud);
    }
}

// Replaces the wait for the end of the countdown with one that fits the present state; called
// after each change to it, and harmless when repeated.
void ActivityController::updateCountdown()
{
    // Cancelled before the test, so a paused, cancelled or finished timer is left with no wait and
    // a running one with no more than one.
    m_countdown.cancel();
    if (!m_started || !m_timer.running || !m_timer.endsAt)
        return;
    // One wake-up at the end and none before it; the views count the seconds themselves.
    const qint64 delay = std::max(m_clock.now().msecsTo(*m_timer.endsAt), MinimumCountdownMs);
    QPointer<ActivityController> self(this);
    Scheduler *scheduler = &m_scheduler;
    // The delay has a floor: an end that passed 4 seconds ago gives -4000, and the wait becomes 10
    // ms.
    m_countdown = m_scheduler.after(std::chrono::milliseconds(delay), [self, scheduler] {
        // updateCountdown cancels and replaces m_countdown, the very wait that is firing here, so
        // the work is handed to post instead of being done inside the callback.
        scheduler->post([self] {
            if (!self || !self->m_started)
                return;
            // Early (the wall clock was set back): time is left and the countdown is armed again.
            self->updateTimer();
            self->updateCountdown();
        });
    });
}

// Schedules the system notification in two asynchronous steps, reading the settings and then
// adding the request. Since the timer can change during either, each reply checks the state again
// before it acts.
void ActivityController::scheduleTimerNotification()
{
    // Raised before the early return, so a scheduling still waiting for its settings is void even
    // when nothing new is scheduled.
    const qint64 revision = ++m_timerNotificationRevision;
    if (!m_timer.running || !m_nativeNotificationsEnabled || !m_timer.endsAt || !m_timer.notificationIdentifier)
        return;
    NativeNotifications *center = nativeNotificationCenter();
    if (!center)
        return;

    // Registered only once a centre is known; from here each reply that still finds the controller
    // has to end the task.
    const std::shared_ptr<NotificationTask> task = runNotificationTask();
    QPointer<ActivityController> self(this);
    QPointer<NativeNotifications> centre(center);
    // Identifier and deadline are copied, because m_timer may hold another countdown by the time
    // the reply arrives.
    const QString identifier = *m_timer.notificationIdentifier;
    const QDateTime deadline = *m_timer.endsAt;
    center->notificationSettings(
        [self, centre, task, revision, identifier, deadline](NativeNotifications::Authorization status) {
            if (!self)
                return;
            // Whatever changed while the settings were read decides, not what was captured.
            const MivoTimerState &timer = self->m_timer;
            const QDateTime now = self->m_clock.now();
            const bool current = !task->cancelled && centre && self->m_nativeNotificationsEnabled && timer.running
                && self->m_timerNotificationRevision == revision && timer.notificationIdentifier == identifier
                && timer.endsAt == deadline;
            // Dropped without a message: the countdown has changed, permission is missing, or the
            // end has already passed.
            if (!current || !mayNotify(status) || !(deadline > now)) {
                self->endNotificationTask(task);
                return;
            }
            NativeNotifications::Request request;
            request.identifier = identifier;
            request.title = timerFinishedTitle();
            request.body = timerFinishedBody();
            // Measured again here, as reading the settings took time. Less than a second is raised
            // to one: 0.3 seconds left triggers after 1.0, while 12345 ms gives 12.345.
            const double left = double(now.msecsTo(deadline)) / 1000.0;
            request.triggerSeconds = left >= 1 ? left : 1.0;
            centre->add(request, [self, centre, task, revision, identifier](std::optional<MivoError> error) {
                if (!self)
                    return;
                // Success compares the identifier, not the revision: followWallClock schedules
                // again under the same identifier, and an older reply judged by its revision would
                // withdraw the newer request.
                if (!error) {
                    // Added after the countdown was paused, cancelled or restarted, or after native
                    // delivery was switched off: take it back.
                    if (centre
                        && (!self->m_nativeNotificationsEnabled || self->m_timer.notificationIdentifier != identifier))
                        centre->removePending({identifier});
                } else if (!task->cancelled && self->m_timerNotificationRevision == revision) {
                    // Reported only while this scheduling is the latest; the failure of a
                    // superseded one no longer concerns the user.
                    self->setLastError(QStringLiteral("Timer notification failed: ") + error->description);
                }
                self->endNotificationTask(task);
            });
        });
}

// Call it while m_timer still holds the identifier; the state itself is not changed here.
void ActivityController::removeTimerNotification(bool removeDelivered)
{
    // Also with nothing to withdraw: a scheduling still under way is void from now on.
    ++m_timerNotificationRevision;
    // An identifier of another form is left alone, so that only timer notifications are withdrawn.
    if (!m_timer.notificationIdentifier || !isTimerNotificationIdentifier(*m_timer.notificationIdentifier))
        return;
    NativeNotifications *center = nativeNotificationCenter();
    if (!center)
        return;
    const QStringList identifiers{*m_timer.notificationIdentifier};
    center->removePending(identifiers);
    if (removeDelivered)
        center->removeDelivered(identifiers);
}

// Brings the timer and the calendar in line after the wall clock has jumped. The end stays fixed:
// with an end at 12:10 and the clock moved from 12:00 to 12:04, six minutes are left.
void ActivityController::followWallClock()
{
    ++m_timerClockRevision;
    // May finish the countdown; the calls below then find it stopped, and no new notification is
    // scheduled.
    updateTimer();
    updateCountdown();
    // The clock's wait was measured from the old wall time (or slept through): the refresh
    // arms it afresh from the time now.
    stopCalendarActivityClock();
    refreshCalendar();
    // The system notification moves to the time now left before the same end.
    scheduleTimerNotification();
}

// --- Notifications

void ActivityController::setNotifications(const QList<MivoNotification> &notifications)
{
    publishAlways(this, m_notifications, notifications, &ActivityController::notificationsChanged);
}

// Keeps the queue newest first and within its limit.
void ActivityController::insertNotification(const MivoNotification &notification)
{
    QList<MivoNotification> queue = m_notifications;
    queue.prepend(notification);
    // The new entry stands at the front, so cutting the tail drops the oldest one.
    if (queue.size() > MaximumNotifications)
        queue.resize(MaximumNotifications);
    setNotifications(queue);
}

// Puts a message in the in-app queue and on the HUD, then offers it to the system. The first two
// do not depend on native notifications being switched on or allowed.
void ActivityController::postNotification(const QString &title, const QString &body)
{
    loadIfNeeded();
    // Trimmed before it is cut, so blanks at the front do not use up the title's limit.
    const QString shownTitle =
        MivoText::leadingCharacters(MivoText::fromOutside(title).trimmed(), MaximumTitleCharacters);
    const QString shownBody = MivoText::leadingCharacters(MivoText::fromOutside(body), MaximumBodyCharacters);
    // Either part alone is enough; a body without a title gets the application's name as its title
    // below.
    if (shownTitle.isEmpty() && shownBody.isEmpty()) {
        setLastError(emptyNotificationText());
        return;
    }
    MivoNotification notification;
    notification.id = QUuid::createUuid();
    notification.title = shownTitle.isEmpty() ? QStringLiteral("Tessaryn") : shownTitle;
    notification.body = shownBody;
    notification.date = m_clock.now();
    notification.source = QStringLiteral("Tessaryn");
    insertNotification(notification);
    if (onHUD) {
        MivoHUD hud;
        hud.kind = HUDKind::notification;
        hud.title = notification.title;
        hud.subtitle = notification.body;
        hud.symbol = QStringLiteral("bell.fill");
        hud.createdAt = notification.date;
        hud.origin = QStringLiteral("app");
        onHUD(hud);
    }
    sendNativeNotification(notification);
}

void ActivityController::sendNativeNotification(const MivoNotification &notification)
{
    if (!m_nativeNotificationsEnabled)
        return;
    NativeNotifications *center = nativeNotificationCenter();
    if (!center)
        return;
    const std::shared_ptr<NotificationTask> task = runNotificationTask();
    QPointer<ActivityController> self(this);
    QPointer<NativeNotifications> centre(center);
    // Built now and captured by value, so the replies work on this message whatever happens to the
    // queue meanwhile.
    NativeNotifications::Request request;
    // The system's copy shares the in-app entry's UUID.
    request.identifier = QStringLiteral("Tessaryn.message.") + MivoJson::uuidText(notification.id);
    request.title = notification.title;
    request.body = notification.body;
    center->notificationSettings([self, centre, task, request](NativeNotifications::Authorization status) {
        if (!self)
            return;
        // Looked at again on arrival, since native delivery may have been switched off while the
        // settings were read.
        if (task->cancelled || !centre || !self->m_nativeNotificationsEnabled || !mayNotify(status)) {
            self->endNotificationTask(task);
            return;
        }
        centre->add(request, [self, centre, task, identifier = request.identifier](std::optional<MivoError> error) {
            if (!self)
                return;
            if (!error) {
                // Switched off between the request and this reply. No trigger time was set, so the
                // message may already be on show; the pending and the delivered form are both
                // taken back.
                if (centre && (task->cancelled || !self->m_nativeNotificationsEnabled)) {
                    centre->removePending({identifier});
                    centre->removeDelivered({identifier});
                }
            } else if (!task->cancelled) {
                self->setLastError(QStringLiteral("Native notification failed: ") + error->description);
            }
            self->endNotificationTask(task);
        });
    });
}

// A null result has already set the authorization text, so callers need only give up or add a
// message of their own.
NativeNotifications *ActivityController::nativeNotificationCenter()
{
    // Only a packaged application with an identifier may speak to the notification centre.
    if (m_platform.notifications && !m_bundle.bundleIdentifier().isEmpty())
        return m_platform.notifications;
    setNotificationAuthorization(QStringLiteral("Unavailable \u2014 requires an app bundle"));
    return nullptr;
}

void ActivityController::refreshNotificationAuthorization()
{
    NativeNotifications *center = nativeNotificationCenter();
    if (!center)
        return;
    const std::shared_ptr<NotificationTask> task = runNotificationTask();
    QPointer<ActivityController> self(this);
    center->notificationSettings([self, task](NativeNotifications::Authorization status) {
        if (!self)
            return;
        // A cancelled query leaves the text as it stands.
        if (!task->cancelled)
            self->setNotificationAuthorization(notificationAuthorizationText(status));
        self->endNotificationTask(task);
    });
}

// Registers a task so that cancelNotificationTasks can reach it. The callbacks hold it too, so its
// cancelled flag stays readable after the entry has left the table.
std::shared_ptr<ActivityController::NotificationTask> ActivityController::runNotificationTask()
{
    auto task = std::make_shared<NotificationTask>();
    task->key = QUuid::createUuid();
    m_notificationTasks.insert(task->key, task);
    return task;
}

void ActivityController::endNotificationTask(const std::shared_ptr<NotificationTask> &task)
{
    // Does nothing for a task that cancelNotificationTasks has already taken out of the table.
    m_notificationTasks.remove(task->key);
}

void ActivityController::cancelNotificationTasks()
{
    // The table is emptied first and the flags set after; replies still to come see the flag
    // through their own pointer.
    const auto tasks = std::exchange(m_notificationTasks, {});
    for (const std::shared_ptr<NotificationTask> &task : tasks)
        task->cancelled = true;
}

void ActivityController::setNotificationAuthorization(const QString &text)
{
    publishIfChanged(this, m_notificationAuthorization, text, &ActivityController::notificationAuthorizationChanged);
}

// Sets the published switch only. The saved value in m_settings is separate, and callers here set
// both.
void ActivityController::setNativeNotificationsFlag(bool enabled)
{
    publishIfChanged(this, m_nativeNotificationsEnabled, enabled,
                     &ActivityController::nativeNotificationsEnabledChanged);
}

void ActivityController::requestNotificationAccess()
{
    loadIfNeeded();
    // One request at a time: a second call while the first is unanswered does nothing.
    if (m_authorizationTask)
        return;
    NativeNotifications *center = nativeNotificationCenter();
    if (!center) {
        setLastError(QStringLiteral("Native notifications require a packaged Tessaryn app with a bundle identifier. "
                                    "The in-app notification queue remains available."));
        return;
    }
    // Kept apart from m_notificationTasks, so cancelNotificationTasks does not reach it;
    // setNativeNotificationsEnabled cancels it on its own.
    auto task = std::make_shared<NotificationTask>();
    task->key = QUuid::createUuid();
    m_authorizationTask = task;
    QPointer<ActivityController> self(this);
    center->requestAuthorization([self, task](bool granted, std::optional<MivoError> error) {
        // A cancelled request leaves the field to whoever cancelled it.
        if (!self || task->cancelled)
            return;
        // A failed request changes neither the switch nor the saved setting, only the shown status
        // and the last error.
        if (error) {
            self->setNotificationAuthorization(QStringLiteral("Unavailable"));
            self->setLastError(QStringLiteral("Notification access failed: ") + error->description);
        } else {
            self->m_settings.nativeNotificationsEnabled = granted;
            self->setNativeNotificationsFlag(granted);
            self->saveSettings();
            self->refreshNotificationAuthorization();
            if (granted) {
                // A countdown already running gets its system notification now, since none was
                // scheduled while the switch was off.
                self->scheduleTimerNotification();
            } else {
                self->removeTimerNotification(true);
                self->setLastError(QStringLiteral(
                    "Native notifications were not granted. Enable Tessaryn in System Settings \u2192 Notifications."));
            }
        }
        // Cleared only if the field still holds this task; a receiver of the changes above could
        // have cancelled or replaced it.
        if (self->m_authorizationTask == task)
            self->m_authorizationTask.reset();
    });
}

void ActivityController::setNativeNotificationsEnabled(bool enabled)
{
    loadIfNeeded();
    if (enabled) {
        // The switch turns on only when the request is granted.
        requestNotificationAccess();
        return;
    }
    // The switch goes off before anything is cancelled, so a reply arriving from now on finds
    // native delivery disabled.
    m_settings.nativeNotificationsEnabled = false;
    setNativeNotificationsFlag(false);
    if (m_authorizationTask) {
        m_authorizationTask->cancelled = true;
        m_authorizationTask.reset();
    }
    cancelNotificationTasks();
    // The running timer keeps its identifier, which is why the reply to an add in flight tests the
    // switch as well as the identifier.
    removeTimerNotification(true);
    saveSettings();
}

// --- Notification links

bool ActivityController::tokensMatch(QStringView stored, QStringView given)
{
    const QByteArray a = stored.toUtf8();
    const QByteArray b = given.toUtf8();
    // Equal sizes are also what lets the loop index both arrays with one counter.
    if (a.size() != b.size())
        return false;
    // Every byte is compared whatever differs first, so the time tells nothing of the token.
    unsigned char difference = 0;
    // Differences gather bit by bit: 0x61 against 0x63 leaves 0x02, and no later equal byte can
    // clear it.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Returns true only when a notification was posted. A foreign scheme or host gives false with no
// message; a refusal after that also sets the last error.
bool ActivityController::handleIncomingURL(const QUrl &url)
{
    loadIfNeeded();
    // The bundle's schemes join the two fixed ones. Both sides are lowered, so the case of the
    // scheme does not matter.
    QStringList schemes{QStringLiteral("tessaryn"), QStringLiteral("tessaryn-dev")};
    for (const QString &scheme : m_bundle.urlSchemes())
        schemes.append(scheme.toLower());
    // Links that are not ours are left to the caller to report.
    if (!schemes.contains(url.scheme().toLower()))
        return false;
    if (url.host().isEmpty() || url.host().toLower() != QLatin1String("notify"))
        return false;

    // Measured before the query is taken apart.
    if (url.toEncoded().size() > MaximumNotificationLinkBytes) {
        setLastError(notificationLinkInvalidText());
        return false;
    }
    const QString path = url.path();
    if (!url.isValid() || !(path.isEmpty() || path == QLatin1String("/")) || !url.userName().isEmpty()
        || !url.password().isEmpty() || url.port() != -1 || url.hasFragment()) {
        setLastError(notificationLinkInvalidText());
        return false;
    }

    QHash<QString, QString> values;
    const QUrlQuery query(url);
    // Names are compared decoded, so "token=a&%74oken=b" counts as the same parameter twice and is
    // refused.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        const bool known = name == QLatin1String("token") || name == QLatin1String("title")
            || name == QLatin1String("body");
        if (!known || values.contains(name)) {
            setLastError(notificationLinkParametersText());
            return false;
        }
        values.insert(name, value);
    }

    // Off, no token given or a wrong one: one message, so a caller learns nothing of the token.
    const auto given = values.constFind(QStringLiteral("token"));
    // The stored token and the given one must both be known to exist before tokensMatch, because
    // each is dereferenced for it.
    if (!m_settings.incomingURLToken || given == values.cend() || !tokensMatch(*m_settings.incomingURLToken, *given)) {
        setLastError(notificationLinkAuthorizationText());
        return false;
    }

    const QString title = values.value(QStringLiteral("title"));
    const QString body = values.value(QStringLiteral("body"));
    // A text over its limit is refused here, where postNotification would shorten it. A parameter
    // left out reads as empty, and one of the two must have content.
    if (MivoText::exceedsCharacters(title, MaximumTitleCharacters)
        || MivoText::exceedsCharacters(body, MaximumBodyCharacters) || (title.trimmed().isEmpty() && body.isEmpty())) {
        setLastError(notificationLinkContentText());
        return false;
    }
    postNotification(title, body);
    return true;
}
