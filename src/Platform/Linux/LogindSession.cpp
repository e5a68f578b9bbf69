/*
 * Follows one logind session on the bus. appear() asks the manager for the session's object path,
 * attach() subscribes to that object, and readProperties() fetches the state that later change
 * signals keep current through apply(). vanish() takes all this down again. Replies arrive
 * asynchronously, so each carries the generation it was asked under and is dropped when the
 * counter has moved on. The signal matches name no service, which is why every handler compares
 * the sender with m_owner.
 */
#include "Platform/Linux/LogindSession.h"

#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/MprisValues.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusServiceWatcher>

#include <algorithm>
#include <unistd.h>

namespace {

constexpr int LogindCallTimeoutMs = 3000;

QString managerPath() { return QStringLiteral("/org/freedesktop/login1"); }
QString managerInterface() { return QStringLiteral("org.freedesktop.login1.Manager"); }
QString sessionInterface() { return QStringLiteral("org.freedesktop.login1.Session"); }

// A session id as logind makes them; anything else is not sent.
bool plausibleID(const QString &id)
{
    // The limit to ASCII is needed because isLetterOrNumber() accepts the letters of every script.
    // "c2" passes; an empty id or one with a slash does not.
    return !id.isEmpty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'-';
    });
}

} // namespace

LogindSession::LogindSession(const QDBusConnection &bus, const QString &sessionID, QObject *parent)
    : QObject(parent),
      m_bus(bus),
      m_sessionID(sessionID)
{
    // Without a bus nothing is watched or asked, and the state stays unknown.
    if (!m_bus.isConnected())
        return;
    // The callbacks take the session down and ask for it anew as the service's owner changes.
    m_watcher = LinuxBus::watchOwner(
        m_bus, serviceName(), this, [this] { vanish(); }, [this] { appear(); });
    LinuxBus::followOwner(m_bus, serviceName(), this, [this](const QString &owner) { m_owner = owner; });
    // By path and interface (naming the service has Qt wait on the bus for its owner); the sender
    // is checked with LinuxBus::isFrom.
    m_bus.connect(QString(), managerPath(), managerInterface(), QStringLiteral("PrepareForSleep"), this,
                  SLOT(onPrepareForSleep(bool, QDBusMessage)));
    // The service may be running already, so the first question does not wait for a change of
    // owner.
    appear();
}

LogindSession::~LogindSession()
{
    m_bus.disconnect(QString(), managerPath(), managerInterface(), QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool, QDBusMessage)));
    // Drops the session object's own matches, which exist only once a path was attached.
    vanish();
}

void LogindSession::appear()
{
    // Raising the counter outdates every reply still under way: one asked for under 3 is ignored
    // once the counter stands at 4.
    const quint64 generation = ++m_generation;
    // An id that is empty or malformed falls back to the session logind knows for this process. A
    // well-formed id that logind rejects gets no second try by process.
    QDBusMessage message = plausibleID(m_sessionID)
        ? QDBusMessage::createMethodCall(serviceName(), managerPath(), managerInterface(), QStringLiteral("GetSession"))
            << m_sessionID
        : QDBusMessage::createMethodCall(serviceName(), managerPath(), managerInterface(),
                                         QStringLiteral("GetSessionByPID"))
            << quint32(::getpid());
    LinuxBus::callAsync(m_bus, std::move(message), LogindCallTimeoutMs, this,
                        [this, generation](const QDBusMessage &answer) {
                            const QDBusReply<QDBusObjectPath> reply(answer);
                            if (generation != m_generation || !reply.isValid())
                                return;
                            const QString path = reply.value().path();
                            // Only an object below the manager's own path is accepted:
                            // /org/freedesktop/login1/session/c2 passes, the manager's path itself
                            // does not.
                            if (path.startsWith(managerPath() + QLatin1Char('/')) && path.size() < 512)
                                attach(path);
                        });
}

void LogindSession::attach(const QString &path)
{
    m_path = path;
    // The subscriptions come before the first read, so a change between the two is not lost.
    m_bus.connect(QString(), m_path, sessionInterface(), QStringLiteral("Lock"), this, SLOT(onLock(QDBusMessage)));
    m_bus.connect(QString(), m_path, sessionInterface(), QStringLiteral("Unlock"), this, SLOT(onUnlock(QDBusMessage)));
    m_bus.connect(QString(), m_path, LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    readProperties();
}

void LogindSession::readProperties()
{
    // The counter is read but not raised, since a repeated read belongs to the same session and
    // must not outdate another.
    const quint64 generation = m_generation;
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName(), m_path, LinuxBus::propertiesInterface(),
                                                          QStringLiteral("GetAll"));
    message << sessionInterface();
    LinuxBus::callAsync(m_bus, std::move(message), LogindCallTimeoutMs, this,
                        [this, generation](const QDBusMessage &answer) {
                            const QDBusReply<QVariantMap> reply(answer);
                            if (generation != m_generation || !reply.isValid())
                                return;
                            // A later read of a session that is already live must not announce it
                            // again. The values are stored before the signal, because listeners
                            // such as LinuxWorkspace ask for active() inside it.
                            const bool wasLive = isLive();
                            apply(reply.value());
                            if (isLive() != wasLive)
                                Q_EMIT liveChanged();
                        });
}

void LogindSession::vanish()
{
    // Raised first, so that no reply still under way can attach the old session again.
    ++m_generation;
    const bool wasLive = isLive();
    // The matches are removed by path, so this must happen before the path is cleared.
    if (!m_path.isEmpty()) {
        m_bus.disconnect(QString(), m_path, sessionInterface(), QStringLiteral("Lock"), this,
                         SLOT(onLock(QDBusMessage)));
        m_bus.disconnect(QString(), m_path, sessionInterface(), QStringLiteral("Unlock"), this,
                         SLOT(onUnlock(QDBusMessage)));
        m_bus.disconnect(QString(), m_path, LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"), this,
                         SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    }
    m_path.clear();
    m_active.reset();
    m_lockedHint.reset();
    // Emitted last, when the path and both states are already empty for whoever asks.
    if (wasLive)
        Q_EMIT liveChanged();
}

void LogindSession::apply(const QVariantMap &properties)
{
    // The first value is stored silently, as learning a state is not a change: unknown to true
    // emits nothing, true to false emits activeChanged(false). A property that yields no boolean
    // leaves the stored one alone. The lock hint below follows the same rule.
    if (const auto active = MprisValues::boolean(properties.value(QStringLiteral("Active")));
        active && m_active != active) {
        const bool known = m_active.has_value();
        m_active = active;
        if (known)
            Q_EMIT activeChanged(*active);
    }
    if (const auto locked = MprisValues::boolean(properties.value(QStringLiteral("LockedHint")));
        locked && m_lockedHint != locked) {
        const bool known = m_lockedHint.has_value();
        m_lockedHint = locked;
        if (known)
            Q_EMIT lockAnnounced(*locked);
    }
}

void LogindSession::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                        const QStringList &invalidated, const QDBusMessage &message)
{
    // The object reports the changes of all its interfaces through this one signal, so the others
    // are sorted out here.
    if (!LinuxBus::isFrom(message, m_owner) || interface != sessionInterface())
        return;
    apply(changed);
    // An invalidated property is named without its new value, which has to be fetched.
    if (invalidated.contains(QStringLiteral("Active")) || invalidated.contains(QStringLiteral("LockedHint")))
        readProperties();
}

// Lock and Unlock ask the desktop's locker to act; until the session's LockedHint says otherwise
// they are the best knowledge of the lock.
void LogindSession::onLock(const QDBusMessage &message)
{
    if (!LinuxBus::isFrom(message, m_owner))
        return;
    // Storing the state keeps a LockedHint of true that follows from being announced a second
    // time, since apply() then finds no difference.
    m_lockedHint = true;
    Q_EMIT lockAnnounced(true);
}

void LogindSession::onUnlock(const QDBusMessage &message)
{
    if (!LinuxBus::isFrom(message, m_owner))
        return;
    // If the session still reports itself locked afterwards, apply() sees a difference and
    // announces the lock again.
    m_lockedHint = false;
    Q_EMIT lockAnnounced(false);
}
void LogindSession::onPrepareForSleep(bool sleeping, const QDBusMessage &message)
{
    // True comes before the system sleeps, false after it has woken.
    if (LinuxBus::isFrom(message, m_owner))
        Q_EMIT prepareForSleep(sleeping);
}

bool LogindSession::setBrightness(const QString &subsystem, const QString &name, quint32 value)
{
    // Until logind has named the session there is no object to send the call to.
    if (m_path.isEmpty() || !m_bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName(), m_path, sessionInterface(),
                                                          QStringLiteral("SetBrightness"));
    message << subsystem << name << value;
    // The level read back afterwards tells whether it took; the reply adds nothing to that.
    LinuxBus::callAsync(m_bus, std::move(message), LogindCallTimeoutMs, this, [](const QDBusMessage &) {});
    // True means only that the call was handed to the bus.
    return true;
}
