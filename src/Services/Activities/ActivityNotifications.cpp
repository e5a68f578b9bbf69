// The in-app notification queue with its native delivery, the permission it needs, the saved
// settings, and notification links.

#include "Services/Activities/ActivityNotifications.h"

#include "Base/Clock.h"
#include "Base/Json.h"
#include "Base/Published.h"
#include "Base/Text.h"
#include "Models/HUD.h"
#include "Services/Activities/ActivityStorage.h"

#include <QtCore/QUrlQuery>

#include <algorithm>
#include <utility>

namespace {

// Bounds the whole link in its encoded form, before handleIncomingURL() looks at any single
// parameter.
constexpr qsizetype MaximumNotificationLinkBytes = 20'000;
constexpr qsizetype NotificationTokenLength = 64;

// The switch has no default. Ephemeral and unavailable break out of it to the final return, which
// also answers for a value outside the enumeration.
QString notificationAuthorizationText(NativeNotifications::Authorization status)
{
    using A = NativeNotifications::Authorization;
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

// 64 characters, each a digit or a lower-case letter a to f.
bool isValidNotificationToken(const QString &token)
{
    // The length is counted in UTF-8 bytes. A character beyond ASCII becomes several bytes that
    // lie outside both accepted ranges, so it can't pass by making up the count.
    const QByteArray bytes = token.toUtf8();
    if (bytes.size() != NotificationTokenLength)
        return false;
    // Upper case is refused: 64 times "a" passes, while the same text with one "A" does not.
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

// Nothing is read from disk here; m_settings keeps its defaults until restore() runs. The file
// rules have to be registered before that, because the storage looks them up by name when it
// loads. The connection uses this object as its context, so it ends with the object.
ActivityNotifications::ActivityNotifications(const Clock &clock, ActivityStorage &storage, const Platform &platform,
                                             BundleInfo bundle, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_storage(storage),
      m_platform(platform),
      m_bundle(std::move(bundle))
{
    // The settings hold the link token: a copy others can read is made private at once.
    m_storage.setRules(settingsFileName(), {ActivityStorage::SavedFileLimit, {}, true});
    // A server that comes or goes changes what the settings show at once, not at the next click.
    if (m_platform.notifications)
        connect(m_platform.notifications, &NativeNotifications::availabilityChanged, this,
                &ActivityNotifications::refreshNotificationAuthorization);
}

// Answers from the notification centre may still arrive after this. The callbacks hold a QPointer
// to this object, find it null and return without touching a member.
ActivityNotifications::~ActivityNotifications() = default;

QString ActivityNotifications::settingsFileName() { return QStringLiteral("activity-settings.json"); }

QString ActivityNotifications::emptyNotificationText()
{
    return QStringLiteral("Enter a notification title or message.");
}

QString ActivityNotifications::notificationLinkInvalidText() { return QStringLiteral("Invalid notification API URL."); }

QString ActivityNotifications::notificationLinkParametersText()
{
    return QStringLiteral("The notification URL contains unknown or duplicate parameters.");
}

QString ActivityNotifications::notificationLinkAuthorizationText()
{
    return QStringLiteral("Notification URL access is disabled or its authorization token is invalid.");
}

QString ActivityNotifications::notificationLinkContentText()
{
    return QStringLiteral("Provide a title of up to 256 characters or a message of up to 4096 characters.");
}

QString ActivityNotifications::notificationLinkEmptyOnceCleanedText()
{
    return QStringLiteral("The notification's title and message are empty once control characters are removed.");
}

// Provisional permission counts as much as full permission. Every other status, ephemeral
// included, stops delivery.
bool ActivityNotifications::mayNotify(NativeNotifications::Authorization status)
{
    return status == NativeNotifications::Authorization::authorized
        || status == NativeNotifications::Authorization::provisional;
}

void ActivityNotifications::setLastError(const QString &message) { m_storage.setLastError(message); }

// Runs as one of the storage's restore steps. When the file gives no settings, the defaults stay
// in force and the rest still runs, so the native flag and the link state are set in either case.
void ActivityNotifications::restore()
{
    const QString name = settingsFileName();
    if (const std::optional<ActivitySettings> saved = m_storage.load<ActivitySettings>(name))
        m_settings = *saved;
    if (m_settings.incomingURLToken && !isValidNotificationToken(*m_settings.incomingURLToken)) {
        // Dropped in memory only: the file keeps it until the next settings save copies it aside.
        m_settings.incomingURLToken.reset();
        m_storage.markDamaged(name);
        setLastError(
            QStringLiteral("The saved notification API token is invalid. Enable the API again to create a new token."));
    }
    // A missing choice shows as off, but the optional in m_settings stays empty.
    // refreshNotificationAuthorization() depends on that difference between "never chosen" and
    // "switched off".
    setNativeNotificationsFlag(m_settings.nativeNotificationsEnabled.value_or(false));
    publishIfChanged(this, m_incomingURLAuthorization,
                     m_settings.incomingURLToken ? QStringLiteral("Authorized") : QStringLiteral("Disabled"),
                     &ActivityNotifications::incomingURLAuthorizationChanged);
}

bool ActivityNotifications::saveSettings() { return m_storage.save(m_settings, settingsFileName()); }

// The permission request is held in its own field and not in m_tasks, so cancelTasks() alone would
// miss it. The settings and the flag stay as they are.
void ActivityNotifications::stop()
{
    if (m_authorizationTask) {
        m_authorizationTask->cancelled = true;
        m_authorizationTask.reset();
    }
    cancelTasks();
}

// The list is taken as given, with its order and length; the maximum is applied in insert().
void ActivityNotifications::setQueue(const QList<Notification> &notifications)
{
    publishAlways(this, m_queue, notifications, &ActivityNotifications::notificationsChanged);
}

void ActivityNotifications::insert(const Notification &notification)
{
    // The change is made on a copy and published once, so listeners don't see a list above the
    // maximum. With 100 entries, prepending gives 101 and the resize drops the last, which is the
    // oldest.
    QList<Notification> queue = m_queue;
    queue.prepend(notification);
    if (queue.size() > MaximumNotifications)
        queue.resize(MaximumNotifications);
    setQueue(queue);
}

ActivityNotifications::ShownText ActivityNotifications::shownText(const QString &title, const QString &body)
{
    // The order matters: cleaning comes first, so spaces that stood behind removed characters are
    // trimmed too, and the cut comes last, so the maximum counts only what remains. A cleaned
    // title of 300 letters keeps its first 256. The body is not trimmed, so a body of spaces still
    // counts as something to show.
    return {Text::leadingCharacters(Text::fromOutside(title).trimmed(), MaximumTitleCharacters),
            Text::leadingCharacters(Text::fromOutside(body), MaximumBodyCharacters)};
}

void ActivityNotifications::post(const QString &title, const QString &body)
{
    // The native switch comes from the saved settings. Without this, the first post after a start
    // would see it at its default, off.
    m_storage.loadIfNeeded();
    const ShownText shown = shownText(title, body);
    if (shown.isEmpty()) {
        setLastError(emptyNotificationText());
        return;
    }
    Notification notification;
    notification.id = QUuid::createUuid();
    // Only the body can be given here, since a text with both parts empty has returned above; the
    // entry then gets the application's name as its title.
    notification.title = shown.title.isEmpty() ? QStringLiteral("Tessaryn") : shown.title;
    notification.body = shown.body;
    notification.date = m_clock.now();
    notification.source = QStringLiteral("Tessaryn");
    // The queue entry comes first and depends on neither the HUD nor the system, so a message
    // stays in the queue even when native delivery is off or fails.
    insert(notification);
    if (onHUD) {
        HUD hud;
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

// Delivery takes two asynchronous steps: ask for the current permission, then add the request. One
// task spans both, and each path that ends the work while this object lives calls endTask().
void ActivityNotifications::sendNativeNotification(const Notification &notification)
{
    if (!m_nativeNotificationsEnabled)
        return;
    NativeNotifications *center = nativeCenter();
    if (!center)
        return;
    // Registered before the first call to the centre, so that cancelTasks() can reach the work
    // from its start.
    const std::shared_ptr<Task> task = runTask();
    QPointer<ActivityNotifications> self(this);
    QPointer<NativeNotifications> centre(center);
    NativeNotifications::Request request;
    // The system's copy shares the in-app entry's UUID.
    request.identifier = QStringLiteral("Tessaryn.message.") + Json::uuidText(notification.id);
    request.title = notification.title;
    request.body = notification.body;
    center->notificationSettings([self, centre, task, request](NativeNotifications::Authorization status) {
        if (!self)
            return;
        // Everything is checked again because time may have passed since the question was asked:
        // delivery may have been switched off, the centre may be gone or the permission withdrawn.
        if (task->cancelled || !centre || !self->m_nativeNotificationsEnabled || !mayNotify(status)) {
            self->endTask(task);
            return;
        }
        centre->add(request, [self, centre, task, identifier = request.identifier](std::optional<CodedError> error) {
            if (!self)
                return;
            // Adding may succeed after delivery was cancelled or switched off. The notification is
            // then taken back from both the pending and the delivered ones, as it may be in either
            // state by now.
            if (!error) {
                if (centre && (task->cancelled || !self->m_nativeNotificationsEnabled)) {
                    centre->removePending({identifier});
                    centre->removeDelivered({identifier});
                }
            } else if (!task->cancelled) {
                self->setLastError(QStringLiteral("Native notification failed: ") + error->description);
            }
            self->endTask(task);
        });
    });
}

NativeNotifications *ActivityNotifications::nativeCenter()
{
    // Only a packaged application with an identifier may speak to the notification centre.
    if (m_platform.notifications && !m_bundle.bundleIdentifier().isEmpty())
        return m_platform.notifications;
    // A null result has a side effect: both the text and the status are set to unavailable.
    // Callers therefore only need to return, or add their own message as
    // requestNotificationAccess() does.
    setNotificationAuthorization(QStringLiteral("Unavailable \u2014 requires an app bundle"));
    setNotificationAccess(NativeNotifications::Authorization::unavailable);
    return nullptr;
}

// Runs when the server's availability changes and after a permission request was answered. The
// status arrives later, in the callback, so the old text and status stay in place until then.
void ActivityNotifications::refreshNotificationAuthorization()
{
    NativeNotifications *center = nativeCenter();
    if (!center)
        return;
    const std::shared_ptr<Task> task = runTask();
    QPointer<ActivityNotifications> self(this);
    center->notificationSettings([self, task](NativeNotifications::Authorization status) {
        if (!self)
            return;
        if (!task->cancelled) {
            self->setNotificationAuthorization(notificationAuthorizationText(status));
            self->setNotificationAccess(status);
            // The exchange empties m_accessFailure and hands its text to the storage, which clears
            // the last error only if it still shows that text. An unrelated error reported since
            // then stays.
            if (mayNotify(status) && self->m_accessFailure) {
                // The access asked for is there now: the failure of asking for it is over.
                self->m_storage.clearLastError({*std::exchange(self->m_accessFailure, std::nullopt)});
            }
            // Already authorized (a desktop's running notification server is): delivery needs no
            // request first, unless the user allowed or stopped it before. Not saved, so a later
            // start asks the service again.
            if (mayNotify(status) && !self->m_settings.nativeNotificationsEnabled && !self->m_authorizationTask
                && !self->m_nativeNotificationsEnabled) {
                // The optional setting is tested for having a value, not for being true: a saved
                // false is a choice and keeps delivery off here. A permission request under way
                // also blocks this, since its own answer decides the switch.
                self->setNativeNotificationsFlag(true);
                if (self->onNativeDeliveryChanged)
                    self->onNativeDeliveryChanged(true);
            }
        }
        self->endTask(task);
    });
}

// The callback and m_tasks share ownership of the task, so a cancelled flag set through the table
// is seen by the callback, even once the table has let go of it.
std::shared_ptr<ActivityNotifications::Task> ActivityNotifications::runTask()
{
    auto task = std::make_shared<Task>();
    task->key = QUuid::createUuid();
    m_tasks.insert(task->key, task);
    return task;
}

// After cancelTasks() the key is already gone from the table. Removing it again does nothing, so
// callbacks can end their task without checking for that.
void ActivityNotifications::endTask(const std::shared_ptr<Task> &task) { m_tasks.remove(task->key); }

void ActivityNotifications::cancelTasks()
{
    // The table is emptied before the flags are set. Late callbacks still see their flag through
    // their own shared pointer.
    const auto tasks = std::exchange(m_tasks, {});
    for (const std::shared_ptr<Task> &task : tasks)
        task->cancelled = true;
}

void ActivityNotifications::setNotificationAuthorization(const QString &text)
{
    publishIfChanged(this, m_notificationAuthorization, text, &ActivityNotifications::notificationAuthorizationChanged);
}

void ActivityNotifications::setNotificationAccess(std::optional<NativeNotifications::Authorization> access)
{
    // The member is optional, so the first answer differs from "none yet" and is announced,
    // whatever status it brings.
    if (m_notificationAccess == access)
        return;
    m_notificationAccess = access;
    // Announced with the text, which changes with it but for the stopped state the view adds.
    Q_EMIT notificationAuthorizationChanged(m_notificationAuthorization);
}

void ActivityNotifications::setAccessFailure(const QString &message)
{
    // The exact text is kept because the storage clears an error by comparing texts; a later
    // refresh that finds the permission granted hands it back.
    m_accessFailure = message;
    setLastError(message);
}

// Changes only the flag that delivery reads. The saved choice in m_settings is separate, and
// callers that want to keep the change set it themselves.
void ActivityNotifications::setNativeNotificationsFlag(bool enabled)
{
    publishIfChanged(this, m_nativeNotificationsEnabled, enabled,
                     &ActivityNotifications::nativeNotificationsEnabledChanged);
}

void ActivityNotifications::requestNotificationAccess()
{
    m_storage.loadIfNeeded();
    // One request at a time: asking again while the system's answer is outstanding does nothing.
    if (m_authorizationTask)
        return;
    NativeNotifications *center = nativeCenter();
    if (!center) {
        setLastError(QStringLiteral("Native notifications require a packaged Tessaryn app with a bundle identifier. "
                                    "The in-app notification queue remains available."));
        return;
    }
    // Built by hand instead of through runTask(), because it belongs in m_authorizationTask, which
    // also marks that a request is open.
    auto task = std::make_shared<Task>();
    task->key = QUuid::createUuid();
    // Set before the centre is asked, so the callback finds its own task here even if it is called
    // at once.
    m_authorizationTask = task;
    QPointer<ActivityNotifications> self(this);
    center->requestAuthorization([self, task](bool granted, std::optional<CodedError> error) {
        // A cancelled request leaves the field to whoever cancelled it.
        if (!self || task->cancelled)
            return;
        // A failed request is not a refusal: the saved choice and the native flag keep their
        // values, and only the shown permission and the error change.
        if (error) {
            self->setNotificationAuthorization(QStringLiteral("Unavailable"));
            self->setNotificationAccess(NativeNotifications::Authorization::unavailable);
            self->setAccessFailure(QStringLiteral("Notification access failed: ") + error->description);
        } else {
            // A refusal is stored as false, not left empty, so a later refresh won't turn delivery
            // on by itself.
            self->m_settings.nativeNotificationsEnabled = granted;
            self->setNativeNotificationsFlag(granted);
            self->saveSettings();
            self->refreshNotificationAuthorization();
            if (self->onNativeDeliveryChanged)
                self->onNativeDeliveryChanged(granted);
            if (!granted) {
                self->setAccessFailure(QStringLiteral(
                    "Native notifications were not granted. Allow Tessaryn in the desktop's notification settings."));
            }
        }
        // The callbacks above may have led to this request being cancelled and a new one started.
        // The comparison keeps the new one's task in place.
        if (self->m_authorizationTask == task)
            self->m_authorizationTask.reset();
    });
}

void ActivityNotifications::setNativeNotificationsEnabled(bool enabled)
{
    m_storage.loadIfNeeded();
    if (enabled) {
        // The switch turns on only when the request is granted.
        requestNotificationAccess();
        return;
    }
    // Stored as an explicit false, which also stops refreshNotificationAuthorization() from
    // switching delivery on again by itself.
    m_settings.nativeNotificationsEnabled = false;
    setNativeNotificationsFlag(false);
    // Without this, a grant that arrives after the switch was turned off would turn it on again.
    if (m_authorizationTask) {
        m_authorizationTask->cancelled = true;
        m_authorizationTask.reset();
    }
    cancelTasks();
    if (onNativeDeliveryChanged)
        onNativeDeliveryChanged(false);
    saveSettings();
}

// --- Notification links

bool ActivityNotifications::tokensMatch(QStringView stored, QStringView given)
{
    // Both are compared as UTF-8 bytes, and different lengths end the comparison early, which
    // reveals the length alone.
    const QByteArray a = stored.toUtf8();
    const QByteArray b = given.toUtf8();
    if (a.size() != b.size())
        return false;
    // Every byte is compared whatever differs first, so the time tells nothing of the token.
    unsigned char difference = 0;
    // XOR gives 0 for equal bytes, and OR keeps any bit once set: 'a' (0x61) against 'c' (0x63)
    // gives 0x02, so the result stays nonzero even if all other bytes match.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The checks run in a fixed order: scheme and host, size, form, parameters, token, then content.
// Nothing is posted until all have passed, and a caller without the right token gets no message
// about its title or body.
bool ActivityNotifications::handleIncomingURL(const QUrl &url)
{
    // The link token lives in the saved settings; before they are loaded, every link would look
    // disabled.
    m_storage.loadIfNeeded();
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
    // An empty path and a single slash are both accepted. User name, password, port and fragment
    // have no meaning here, so a link that carries one is refused instead of having it ignored.
    if (!url.isValid() || !(path.isEmpty() || path == QLatin1String("/")) || !url.userName().isEmpty()
        || !url.password().isEmpty() || url.port() != -1 || url.hasFragment()) {
        setLastError(notificationLinkInvalidText());
        return false;
    }

    QHash<QString, QString> values;
    const QUrlQuery query(url);
    // Values arrive with percent codes resolved, so %41 reads as "A". QUrlQuery leaves a plus sign
    // as it is and does not turn it into a space.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        const bool known = name == QLatin1String("token") || name == QLatin1String("title")
            || name == QLatin1String("body");
        // Names are compared with their case, so "Title" is unknown. A repeated name is refused
        // because either of its values could be the one meant.
        if (!known || values.contains(name)) {
            setLastError(notificationLinkParametersText());
            return false;
        }
        values.insert(name, value);
    }

    // Off, no token given or a wrong one: one message, so a caller learns nothing of the token.
    const auto given = values.constFind(QStringLiteral("token"));
    // The order protects the dereferences: the stored token and the found parameter are each known
    // to exist before tokensMatch() reads them.
    if (!m_settings.incomingURLToken || given == values.cend() || !tokensMatch(*m_settings.incomingURLToken, *given)) {
        setLastError(notificationLinkAuthorizationText());
        return false;
    }

    // A parameter that is missing gives an empty string, the same as one given without a value.
    const QString title = values.value(QStringLiteral("title"));
    const QString body = values.value(QStringLiteral("body"));
    // Nothing to show is judged on what post() would show, so a title of control or direction
    // characters alone is refused here instead of being taken and then posting nothing; it is
    // told apart from a link that gave nothing at all.
    const bool anyGiven = !title.trimmed().isEmpty() || !body.isEmpty();
    // Lengths are measured on the text as given, before cleaning. A link with a title of 257
    // characters is refused, whereas post() called directly would cut it to its maximum.
    if (Text::exceedsCharacters(title, MaximumTitleCharacters) || Text::exceedsCharacters(body, MaximumBodyCharacters)
        || !anyGiven) {
        setLastError(notificationLinkContentText());
        return false;
    }
    if (shownText(title, body).isEmpty()) {
        setLastError(notificationLinkEmptyOnceCleanedText());
        return false;
    }
    // post() cleans the text again with the same function, so it finds something to show and true
    // means that an entry was queued. Native delivery may still fail later.
    post(title, body);
    return true;
}
