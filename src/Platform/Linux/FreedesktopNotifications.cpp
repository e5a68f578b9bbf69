/*
 * Sends notifications to the desktop's server and remembers the ids it gives back. A request
 * without a usable delay goes from add() straight to show(); one with a delay waits in m_pending
 * until the scheduler fires, and then takes the same way. The id in the reply is stored by
 * remember() in m_shown and m_shownIds, which must change together, so that later signals and
 * removals can be matched to an identifier. Calls that wait for a reply note the service's
 * generation first, since ids and capabilities mean nothing to the next server.
 */
#include "Platform/Linux/FreedesktopNotifications.h"

#include "Base/Text.h"
#include "Platform/Linux/FreedesktopNotificationService.h"
#include "Platform/Linux/LinuxBus.h"

#include <QtCore/QPointer>
#include <QtDBus/QDBusReply>

#include <cmath>

namespace {

constexpr int NotificationCallTimeoutMs = 5000;
constexpr qsizetype MaximumServerNameCharacters = 64;
constexpr int MaximumCapabilities = 64;

QString notificationDefaultAction() { return QStringLiteral("default"); }

// The prefix alone decides: a timer gets the alarm icon and sound in show(), other requests the
// message ones.
bool isTimerNotificationRequest(const NativeNotifications::Request &request)
{
    return request.identifier.startsWith(QLatin1StringView("Tessaryn.timer."));
}

// The server reads the body as markup when it says so: text that only looks like markup is
// escaped so it shows as written.
QString notificationBodyText(const QString &body, bool markup) { return markup ? body.toHtmlEscaped() : body; }

QDBusMessage notificationServerCall(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(FreedesktopNotificationService::name(),
                                                       FreedesktopNotificationService::path(),
                                                       FreedesktopNotificationService::interface(), method);
    // A server is used when it runs; it is never started for a call.
    call.setAutoStartService(false);
    return call;
}

// The server's message is outside text: it is cut to 200 characters and trimmed, and an empty one
// is replaced, so the user gets a sentence either way.
CodedError notificationServerError(const QDBusError &error)
{
    const QString description = Text::leadingCharacters(Text::fromOutside(error.message()), 200).trimmed();
    return CodedError{FreedesktopNotificationService::name(), int(error.type()),
                      description.isEmpty() ? QStringLiteral("The notification server did not answer.") : description};
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(FreedesktopNotificationService &service, Scheduler &scheduler,
                                                   QString desktopEntry, QObject *parent)
    : NativeNotifications(parent),
      m_service(service),
      m_scheduler(scheduler),
      m_desktopEntry(std::move(desktopEntry))
{
    QDBusConnection bus = m_service.bus();
    if (!bus.isConnected())
        return;
    // By path and interface (naming the service has Qt wait on the bus for its owner); the sender
    // is checked with LinuxBus::isFrom.
    bus.connect(QString(), FreedesktopNotificationService::path(), FreedesktopNotificationService::interface(),
                QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(QDBusMessage)));
    bus.connect(QString(), FreedesktopNotificationService::path(), FreedesktopNotificationService::interface(),
                QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(QDBusMessage)));
    // Waiting requests stay in m_pending on purpose of this reset: they were not sent yet and go
    // to whichever server runs when they fall due. The old state is dropped before the
    // capabilities are read and listeners are told, so neither meets values of the former server.
    connect(&m_service, &FreedesktopNotificationService::ownerChanged, this, [this](const QString &owner) {
        // Ids belong to the server that gave them.
        m_shown.clear();
        m_shownIds.clear();
        m_serverName.clear();
        m_bodyMarkup = false;
        if (!owner.isEmpty())
            readCapabilities();
        Q_EMIT availabilityChanged();
    });
    // A server found before this object existed sends no ownerChanged for it, so its capabilities
    // are asked for here.
    if (m_service.isPresent())
        readCapabilities();
}

FreedesktopNotifications::~FreedesktopNotifications()
{
    // The arguments must equal those of the two connects in the constructor, or Qt finds nothing
    // to disconnect.
    QDBusConnection bus = m_service.bus();
    bus.disconnect(QString(), FreedesktopNotificationService::path(), FreedesktopNotificationService::interface(),
                   QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(QDBusMessage)));
    bus.disconnect(QString(), FreedesktopNotificationService::path(), FreedesktopNotificationService::interface(),
                   QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(QDBusMessage)));
}

QString FreedesktopNotifications::missingServerText()
{
    return QStringLiteral("No notification server is running on the desktop's session bus.");
}

bool FreedesktopNotifications::isLive() const { return m_service.isPresent(); }

// Posts work to the scheduler, so a caller's callback does not run inside the caller's own call.
// If this object is gone by then, the work is dropped without being run.
void FreedesktopNotifications::later(std::function<void()> work)
{
    m_scheduler.post([self = QPointer<FreedesktopNotifications>(this), work = std::move(work)] {
        if (self)
            work();
    });
}

void FreedesktopNotifications::askServer(std::function<void(bool present)> done)
{
    if (!m_service.isPresent()) {
        later([done = std::move(done)] { done(false); });
        return;
    }
    // Noted before the call: an answer that comes after the owner changed counts as no answer,
    // even if another server runs by then.
    const quint64 generation = m_service.generation();
    LinuxBus::callAsync(m_service.bus(), notificationServerCall(QStringLiteral("GetServerInformation")),
                        NotificationCallTimeoutMs, this,
                        [this, generation, done = std::move(done)](const QDBusMessage &reply) {
                            // The reply must be four strings, the first of which is the server's
                            // name; the signature check makes constFirst() sure to exist.
                            const bool answered = reply.type() == QDBusMessage::ReplyMessage
                                && reply.signature() == QLatin1StringView("ssss")
                                && generation == m_service.generation();
                            if (answered)
                                m_serverName = Text::leadingCharacters(
                                    Text::fromOutside(reply.arguments().constFirst().toString()).simplified(),
                                    MaximumServerNameCharacters);
                            done(answered);
                        });
}

void FreedesktopNotifications::readCapabilities()
{
    const quint64 generation = m_service.generation();
    LinuxBus::callAsync(
        m_service.bus(), notificationServerCall(QStringLiteral("GetCapabilities")), NotificationCallTimeoutMs, this,
        [this, generation](const QDBusMessage &reply) {
            // Without a valid answer m_bodyMarkup stays false and bodies are sent as written. Only
            // the first 64 entries are searched.
            if (generation != m_service.generation() || reply.type() != QDBusMessage::ReplyMessage
                || reply.signature() != QLatin1StringView("as"))
                return;
            const QStringList capabilities = reply.arguments().constFirst().toStringList();
            m_bodyMarkup = capabilities.mid(0, MaximumCapabilities).contains(QStringLiteral("body-markup"));
        });
}

void FreedesktopNotifications::notificationSettings(SettingsCallback done)
{
    // Asked afresh each time: a server may have come or gone since.
    askServer([done = std::move(done)](bool present) {
        done(present ? Authorization::authorized : Authorization::unavailable);
    });
}

void FreedesktopNotifications::requestAuthorization(RequestCallback done)
{
    askServer([done = std::move(done)](bool present) {
        if (present)
            done(true, std::nullopt);
        else
            done(false, CodedError{FreedesktopNotificationService::name(), 0, missingServerText()});
    });
}

void FreedesktopNotifications::add(const Request &request, AddCallback done)
{
    // A new request takes the place of a waiting one under the same identifier.
    m_pending.erase(request.identifier);
    // A missing, infinite, NaN, zero or negative delay means now. The finite check must come
    // before the conversion to an integer below, which has no defined result for such values.
    const double seconds = request.triggerSeconds.value_or(0);
    if (!request.triggerSeconds || !std::isfinite(seconds) || seconds <= 0) {
        show(request, std::move(done));
        return;
    }
    // Rounded up to whole milliseconds so the notification does not come early: 1.2345 seconds
    // make 1234.5 and then 1235 milliseconds. Delays are capped at 400 days, 34,560,000 seconds,
    // which keeps the product well inside qint64.
    const auto delay = Scheduler::Duration(qint64(std::ceil(std::min(seconds, 400.0 * 86400) * 1000)));
    Pending pending;
    pending.request = request;
    pending.trigger = m_scheduler.after(delay, [this, identifier = request.identifier] {
        // Looked up by identifier, since the entry may have been removed by the time the trigger
        // runs.
        const auto it = m_pending.find(identifier);
        if (it == m_pending.end())
            return;
        // Copied out first, because erasing the entry destroys the request it holds.
        const Request due = it->second.request;
        m_pending.erase(it);
        // Accepted long ago: a failure now has nobody left to tell.
        show(due, [](std::optional<CodedError>) {});
    });
    m_pending.emplace(request.identifier, std::move(pending));
    // Success here means that the request was accepted for later, not that it was shown.
    later([done = std::move(done)] { done(std::nullopt); });
}

void FreedesktopNotifications::show(const Request &request, AddCallback done)
{
    if (!m_service.isPresent()) {
        later([done = std::move(done)] {
            done(CodedError{FreedesktopNotificationService::name(), 0, missingServerText()});
        });
        return;
    }
    const bool timer = isTimerNotificationRequest(request);
    QVariantMap hints;
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    if (request.defaultSound)
        hints.insert(QStringLiteral("sound-name"),
                     timer ? QStringLiteral("alarm-clock-elapsed") : QStringLiteral("message-new-instant"));
    QDBusMessage notify = notificationServerCall(QStringLiteral("Notify"));
    // An identifier still on screen passes its old id, so the server replaces that notification; 0
    // asks for a new one. The closing -1 leaves the time on screen to the server. The "default"
    // action is what makes a click come back through onActionInvoked().
    notify << applicationName() << m_shownIds.value(request.identifier, 0u)
           << (timer ? QStringLiteral("alarm-symbolic") : QStringLiteral("dialog-information-symbolic"))
           << request.title << notificationBodyText(request.body, m_bodyMarkup)
           << QStringList{notificationDefaultAction(), QStringLiteral("Open")} << hints << qint32(-1);
    const quint64 generation = m_service.generation();
    LinuxBus::callAsync(
        m_service.bus(), notify, NotificationCallTimeoutMs, this,
        [this, generation, identifier = request.identifier, done = std::move(done)](const QDBusMessage &answer) {
            // QDBusReply is invalid for an error and also for a reply of another type than uint,
            // so one check covers both.
            const QDBusReply<uint> reply(answer);
            if (!reply.isValid()) {
                done(notificationServerError(reply.error()));
                return;
            }
            // An id from a former server could name a stranger's notification on the new one, so
            // it is not kept. Zero is no id: in m_shownIds it would read as nothing to replace.
            // The caller hears of success in either case.
            if (generation == m_service.generation() && reply.value() != 0)
                remember(identifier, reply.value());
            done(std::nullopt);
        });
}

void FreedesktopNotifications::removePending(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers)
        m_pending.erase(identifier);
}

// Identifiers without a remembered id are skipped, which covers those already closed, clicked away
// or pushed out by newer ones.
void FreedesktopNotifications::removeDelivered(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        const auto it = m_shownIds.constFind(identifier);
        if (it == m_shownIds.cend())
            continue;
        QDBusMessage close = notificationServerCall(QStringLiteral("CloseNotification"));
        close << it.value();
        // The server answers with NotificationClosed; the reply itself says nothing more.
        m_service.bus().send(close);
        // Forgotten at once, without waiting for the server; the NotificationClosed that follows
        // then finds nothing to remove.
        forget(it.value());
    }
}

void FreedesktopNotifications::remember(const QString &identifier, uint id)
{
    // A replaced notification keeps its id; a new id for the identifier drops the old one.
    if (const auto old = m_shownIds.constFind(identifier); old != m_shownIds.cend() && old.value() != id)
        forget(old.value());
    // Also takes the id from another identifier that held it, and moves a replaced notification to
    // the newest end. If "a" was shown as 7 and is now 9, 7 is dropped above and (9, "a")
    // appended; if it is 7 again, the entry is removed here and added anew.
    forget(id);
    m_shown.append({id, identifier});
    m_shownIds.insert(identifier, id);
    // One entry is added at a time, so dropping the oldest is enough: the 257th pushes out the
    // first.
    if (m_shown.size() > MaximumShown)
        forget(m_shown.constFirst().first);
}

void FreedesktopNotifications::forget(uint id)
{
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        if (m_shown.at(i).first != id)
            continue;
        // The identifier may already point to a newer id, and that mapping must survive the
        // removal of the old one.
        if (m_shownIds.value(m_shown.at(i).second) == id)
            m_shownIds.remove(m_shown.at(i).second);
        m_shown.removeAt(i);
        return;
    }
}

void FreedesktopNotifications::onActionInvoked(const QDBusMessage &message)
{
    // Matched by name only: the sender must be the server now and the arguments of their types.
    if (!LinuxBus::isFrom(message, m_service.owner()) || message.signature() != QLatin1StringView("us"))
        return;
    const uint id = message.arguments().at(0).toUInt();
    if (message.arguments().at(1).toString() != notificationDefaultAction())
        return;
    // A click on an id that is not remembered is ignored.
    for (const auto &[shownId, identifier] : std::as_const(m_shown)) {
        if (shownId == id) {
            // A copy, because a slot may remove notifications and so invalidate the reference into
            // m_shown; for the same reason the loop is left right after the signal. The local name
            // hides the signal, hence this-> below.
            const QString opened = identifier;
            Q_EMIT this->opened(opened);
            return;
        }
    }
}

void FreedesktopNotifications::onNotificationClosed(const QDBusMessage &message)
{
    if (!LinuxBus::isFrom(message, m_service.owner()) || message.signature() != QLatin1StringView("uu"))
        return;
    forget(message.arguments().at(0).toUInt());
}
