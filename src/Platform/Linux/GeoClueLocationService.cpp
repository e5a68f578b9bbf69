/*
 * Shares one GeoClue client among the managers that want permission or a position. The first to
 * join() starts a chain in which each step waits for the reply to the one before: GetClient, two
 * properties, then Start. After that each LocationUpdated signal leads through read() and
 * deliver() to the members, and the client is stopped when the last one leaves. m_session is
 * raised at every beginning and end, and replies carrying an older number are dropped, so a late
 * answer cannot touch a newer conversation.
 */
#include "Platform/Linux/GeoClueLocationService.h"

#include "Base/Text.h"
#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/MprisValues.h"

#include <QtCore/QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int GeoClueCallTimeoutMs = 5000;
// Start waits while GeoClue's agent asks the user; the request's own time-out ends it sooner.
constexpr int GeoClueStartTimeoutMs = 60000;
// The last second of the year 9999: later time stamps are no time stamps.
constexpr quint64 LatestTimestampSeconds = 253402300799;
constexpr qsizetype MaximumReasonCharacters = 200;

QString managerPath() { return QStringLiteral("/org/freedesktop/GeoClue2/Manager"); }
QString managerInterface() { return QStringLiteral("org.freedesktop.GeoClue2.Manager"); }
QString clientInterface() { return QStringLiteral("org.freedesktop.GeoClue2.Client"); }
QString locationInterface() { return QStringLiteral("org.freedesktop.GeoClue2.Location"); }

QString unavailableText() { return QStringLiteral("The desktop's location service (GeoClue) is not available."); }

bool isError(const QDBusMessage &reply, const char *name)
{
    return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1StringView(name);
}

// What a failed call tells the user; the service's own words are outside text.
QString failureText(const QDBusMessage &reply)
{
    // These errors all mean that the service is missing, cannot be started or lacks the object
    // asked for, so the user gets one plain sentence instead of the bus's wording.
    for (const char *missing :
         {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
          "org.freedesktop.DBus.Error.Disconnected", "org.freedesktop.DBus.Error.Spawn.ExecFailed",
          "org.freedesktop.DBus.Error.Spawn.ChildExited", "org.freedesktop.DBus.Error.UnknownObject"}) {
        if (isError(reply, missing))
            return unavailableText();
    }
    if (isError(reply, "org.freedesktop.DBus.Error.NoReply") || isError(reply, "org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("The desktop's location service (GeoClue) did not answer.");
    QString reason = Text::leadingCharacters(Text::fromOutside(reply.errorMessage()).simplified(),
                                             MaximumReasonCharacters);
    // The sentence gets its own full stop below: "Not allowed.." becomes "Not allowed" and ends
    // with a single one. A reason made only of dots ends up empty and takes the general sentence.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    if (reason.isEmpty())
        return QStringLiteral("The desktop's location service (GeoClue) failed.");
    return QStringLiteral("The desktop's location service (GeoClue) failed: ") + reason + u'.';
}

// GeoClue's time stamp: seconds and microseconds since 1970, as (tt).
std::optional<QDateTime> timestamp(const QVariant &raw)
{
    QVariant value = raw;
    // The value may come wrapped in a D-Bus variant; one layer is taken off before its type is
    // checked.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Anything else would make the demarshaller complain and hand back garbage.
    if (argument.currentSignature() != QLatin1StringView("(tt)"))
        return std::nullopt;
    quint64 seconds = 0;
    quint64 microseconds = 0;
    argument.beginStructure();
    argument >> seconds >> microseconds;
    argument.endStructure();
    // The limit on seconds also keeps the multiplication below far from overflowing. Microseconds
    // are cut to milliseconds: 1700000000 seconds and 250999 microseconds give 1700000000250.
    if (seconds > LatestTimestampSeconds || microseconds >= 1'000'000)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds) * 1000 + qint64(microseconds / 1000), Qt::UTC);
}

LocationFix fixFrom(const QVariantMap &properties)
{
    // A missing or mistyped value makes the position unusable, which the owner tells the user.
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    LocationFix fix;
    fix.latitude = MprisValues::number(properties.value(QStringLiteral("Latitude"))).value_or(unknown);
    fix.longitude = MprisValues::number(properties.value(QStringLiteral("Longitude"))).value_or(unknown);
    // A missing accuracy becomes -1 and a missing time stamp an invalid QDateTime, so both can be
    // told from real values.
    fix.horizontalAccuracy = MprisValues::number(properties.value(QStringLiteral("Accuracy"))).value_or(-1);
    fix.timestamp = timestamp(properties.value(QStringLiteral("Timestamp"))).value_or(QDateTime());
    return fix;
}

} // namespace

// One conversation: joins the shared client when it asks for permission or a position, and
// leaves it when it has its position, is stopped or goes. Its callbacks run from the event loop,
// never inside its own calls, and none once it is gone.
class GeoClueLocationService::Manager final : public LocationManager
{
public:
    // The caller owns the manager and may keep it longer than the service, so the service's alive
    // flag is shared and read before m_service is touched in the destructor.
    Manager(GeoClueLocationService &service, std::shared_ptr<bool> serviceAlive)
        : m_service(service),
          m_serviceAlive(std::move(serviceAlive))
    {
    }
    // Clearing the flag first turns callbacks still queued for this manager into nothing. Leaving
    // may stop the client, if this was the last member.
    ~Manager() override
    {
        *m_alive = false;
        if (*m_serviceAlive)
            m_service.leave(this);
    }

    void setCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }
    LocationAuthorizationStatus authorizationStatus() const override { return m_status; }

    void requestWhenInUseAuthorization() override
    {
        // Once access was given or denied, asking again does nothing. The answer arrives through
        // authorize(), or through fail() with the status unchanged.
        if (m_status == LocationAuthorizationStatus::notDetermined)
            m_service.join(this);
    }

    void setDesiredAccuracy(double metres) override { m_desiredAccuracy = metres; }
    double desiredAccuracy() const { return m_desiredAccuracy; }

    void requestLocation() override
    {
        // Set before receive() is called below, which would otherwise put the position back into
        // m_pending.
        m_wantsFix = true;
        // A position that came while only permission was wanted answers the request without
        // waiting for GeoClue. It is used once, and the manager then leaves the client.
        if (m_pending) {
            const LocationFix fix = *m_pending;
            m_pending.reset();
            receive(fix);
            m_service.leave(this);
            return;
        }
        m_service.join(this);
    }

    void stopUpdatingLocation() override
    {
        // A kept position is dropped too, so a later request does not get one from before the
        // stop.
        m_wantsFix = false;
        m_pending.reset();
        m_service.leave(this);
    }

    // From the service.
    void authorize(LocationAuthorizationStatus status)
    {
        // The status changes at once and the callback follows from the event loop, so a callback
        // that asks for the status sees the new value.
        m_status = status;
        later([](const Callbacks &callbacks) {
            if (callbacks.authorizationChanged)
                callbacks.authorizationChanged();
        });
    }
    // Leaves the status alone, so a manager that is still undecided may ask again. It does not
    // leave the client either: the service takes its managers off the list before it calls this.
    void fail(const QString &description)
    {
        m_wantsFix = false;
        later([description](const Callbacks &callbacks) {
            if (callbacks.failed)
                callbacks.failed({description, false});
        });
    }
    // Takes a position; true when the manager has what it asked for and leaves the client.
    bool receive(const LocationFix &fix)
    {
        // Nothing was asked for yet: the position is kept for requestLocation(), a newer one
        // replacing it, and the manager stays a member.
        if (!m_wantsFix) {
            m_pending = fix;
            return false;
        }
        // One request gives one position; the next needs another requestLocation().
        m_wantsFix = false;
        later([fix](const Callbacks &callbacks) {
            if (callbacks.locationsDelivered)
                callbacks.locationsDelivered({fix});
        });
        return true;
    }

private:
    // Queued on the service, so it runs after the current call has returned, and Qt drops it if
    // the service is destroyed first. The alive flag is captured as a shared pointer of its own,
    // because it must be readable after the manager is gone.
    void later(std::function<void(const Callbacks &)> work)
    {
        QMetaObject::invokeMethod(
            &m_service,
            [this, alive = m_alive, work = std::move(work)] {
                if (*alive)
                    work(m_callbacks);
            },
            Qt::QueuedConnection);
    }

    GeoClueLocationService &m_service;
    std::shared_ptr<bool> m_serviceAlive;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Callbacks m_callbacks;
    LocationAuthorizationStatus m_status = LocationAuthorizationStatus::notDetermined;
    // In metres; without another wish this gives level 5.
    double m_desiredAccuracy = 1000;
    bool m_wantsFix = false;
    // A position that came before this manager asked for one.
    std::optional<LocationFix> m_pending;
};

// Smaller distances give higher levels, and each limit belongs to the finer one: 1000 metres give
// 5, 1001 give 4 and 20000 give 1. The first test is negated so that NaN, like zero and negative
// values, ends up as exact.
quint32 GeoClueLocationService::accuracyLevel(double metres)
{
    if (!(metres > 10))
        return 8; // exact
    if (metres <= 100)
        return 6; // street
    if (metres <= 1000)
        return 5; // neighbourhood
    if (metres <= 15000)
        return 4; // city
    return 1;     // country
}

GeoClueLocationService::GeoClueLocationService(const QDBusConnection &bus, QString desktopID, QObject *parent)
    : QObject(parent),
      m_bus(bus),
      m_desktopID(std::move(desktopID))
{
    if (!m_bus.isConnected())
        return;
    m_watcher = LinuxBus::watchOwner(
        m_bus, serviceName(), this,
        [this] {
            // Every change of owner comes here first, the start that a request of ours caused
            // too: only a service that ran can have gone.
            if (!m_running)
                return;
            setRunning(false);
            // A client of the service that went is gone with it.
            if (m_stage != Stage::idle) {
                // The list is emptied before end(), and the managers are told from the copy once
                // the stage is idle again, so one that asks anew starts a new session.
                const std::vector<Manager *> members = std::exchange(m_members, {});
                end();
                for (Manager *member : members)
                    member->fail(unavailableText());
            }
        },
        [this] { setRunning(true); });
    LinuxBus::followOwner(m_bus, serviceName(), this, [this](const QString &owner) { m_owner = owner; });
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    QDBusMessage owner = QDBusMessage::createMethodCall(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon,
                                                        QStringLiteral("NameHasOwner"));
    owner << serviceName();
    // Asks for the state at this moment, as a service that already runs causes no change of owner.
    // An error leaves m_running as it is; a reply that is not a boolean counts as not running.
    LinuxBus::callAsync(m_bus, owner, GeoClueCallTimeoutMs, this, [this](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            setRunning(MprisValues::boolean(reply.arguments().constFirst()).value_or(false));
    });
    const QDBusMessage startable = QDBusMessage::createMethodCall(daemon, QStringLiteral("/org/freedesktop/DBus"),
                                                                  daemon, QStringLiteral("ListActivatableNames"));
    LinuxBus::callAsync(m_bus, startable, GeoClueCallTimeoutMs, this, [this](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const auto names = MprisValues::texts(reply.arguments().constFirst(), 4096);
        setStartable(names && names->contains(serviceName()));
    });
}

// The flag is cleared first for two reasons: managers that live on no longer call leave(), and
// end() sends its Stop without waiting for a reply. The members are let go without a callback.
GeoClueLocationService::~GeoClueLocationService()
{
    *m_alive = false;
    m_members.clear();
    end();
}

std::unique_ptr<LocationManager> GeoClueLocationService::makeManager()
{
    return std::make_unique<Manager>(*this, m_alive);
}

void GeoClueLocationService::setRunning(bool running) { setFact(m_running, running); }

void GeoClueLocationService::setStartable(bool startable) { setFact(m_startable, startable); }

// Takes the fact by reference so that both setters share the comparison: liveChanged is sent only
// when the result of isLive() differs, not whenever one fact does.
void GeoClueLocationService::setFact(bool &fact, bool value)
{
    const bool wasLive = isLive();
    fact = value;
    if (isLive() != wasLive)
        Q_EMIT liveChanged();
}

void GeoClueLocationService::join(Manager *manager)
{
    // A manager often joins twice, for permission and then for a position, but is listed once.
    if (std::find(m_members.cbegin(), m_members.cend(), manager) == m_members.cend())
        m_members.push_back(manager);
    switch (m_stage) {
    case Stage::idle:
        begin();
        return;
    // Nothing more to do: the reply to Start authorizes every member listed by then, this one too.
    case Stage::starting:
        return;
    case Stage::running:
        // The client already runs, so a newcomer shares the access given to it without another
        // Start.
        if (manager->authorizationStatus() != LocationAuthorizationStatus::authorizedWhenInUse)
            manager->authorize(LocationAuthorizationStatus::authorizedWhenInUse);
        // GeoClue speaks again only when the position moves: a newcomer takes the last one.
        if (m_lastFix && manager->receive(*m_lastFix))
            leave(manager);
        return;
    }
}

// Harmless for a manager that is not listed, and end() does nothing when idle, so stopping twice
// or without a request is allowed.
void GeoClueLocationService::leave(Manager *manager)
{
    std::erase(m_members, manager);
    if (m_members.empty())
        end();
}

// The shared client must satisfy its most demanding member: wishes of 1000 and 50 metres give
// levels 5 and 6, so 6 is asked for.
quint32 GeoClueLocationService::wantedLevel() const
{
    quint32 level = 0;
    for (const Manager *member : m_members)
        level = std::max(level, accuracyLevel(member->desiredAccuracy()));
    return level;
}

void GeoClueLocationService::begin()
{
    m_stage = Stage::starting;
    // Each reply of this conversation compares its copy with m_session, which end() raises again.
    const quint64 session = ++m_session;
    const QDBusMessage getClient = QDBusMessage::createMethodCall(serviceName(), managerPath(), managerInterface(),
                                                                  QStringLiteral("GetClient"));
    LinuxBus::callAsync(
        m_bus, getClient, GeoClueCallTimeoutMs, this,
        [this, session](const QDBusMessage &reply) {
            if (session != m_session)
                return;
            if (reply.type() != QDBusMessage::ReplyMessage)
                return refused(session, reply);
            const std::optional<QString> client = reply.arguments().size() == 1
                ? MprisValues::path(reply.arguments().constFirst())
                : std::nullopt;
            // The path is used for every further call and for the signal match, so it must be
            // absolute; the root names no client.
            if (!client || !client->startsWith(u'/') || *client == u"/")
                return endAll(session, false,
                              QStringLiteral("The desktop's location service (GeoClue) gave no client."));
            configure(session, *client);
        },
        true);
}

void GeoClueLocationService::configure(quint64 session, const QString &client)
{
    m_client = client;
    // Listening before Start, so the first position is not missed.
    // By path and interface (naming the service has Qt wait on the bus for its owner); the sender
    // is checked with LinuxBus::isFrom.
    m_bus.connect(QString(), m_client, clientInterface(), QStringLiteral("LocationUpdated"), this,
                  SLOT(onLocationUpdated(QDBusMessage)));
    // Each property is sent only after the former was accepted, and Start comes last because
    // GeoClue needs the desktop id and takes the accuracy from the client by then.
    setProperty(session, QStringLiteral("DesktopId"), m_desktopID, [this, session] {
        // The level is worked out when the first reply is in, so managers that joined in the
        // meantime are counted.
        setProperty(session, QStringLiteral("RequestedAccuracyLevel"), wantedLevel(),
                    [this, session] { start(session); });
    });
}

void GeoClueLocationService::setProperty(quint64 session, const QString &name, const QVariant &value,
                                         std::function<void()> next)
{
    QDBusMessage set = QDBusMessage::createMethodCall(serviceName(), m_client, LinuxBus::propertiesInterface(),
                                                      QStringLiteral("Set"));
    // Set takes its value as a D-Bus variant, hence the QDBusVariant around it.
    set << clientInterface() << name << QVariant::fromValue(QDBusVariant(value));
    LinuxBus::callAsync(m_bus, set, GeoClueCallTimeoutMs, this,
                        [this, session, next = std::move(next)](const QDBusMessage &reply) {
                            if (session != m_session)
                                return;
                            // A refusal ends the session for all members, and the next step is not
                            // taken.
                            if (reply.type() != QDBusMessage::ReplyMessage)
                                return refused(session, reply);
                            next();
                        });
}

void GeoClueLocationService::start(quint64 session)
{
    const QDBusMessage start = QDBusMessage::createMethodCall(serviceName(), m_client, clientInterface(),
                                                              QStringLiteral("Start"));
    LinuxBus::callAsync(m_bus, start, GeoClueStartTimeoutMs, this, [this, session](const QDBusMessage &reply) {
        if (session != m_session)
            return;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return refused(session, reply);
        // Set before the members are told, so a manager that joins from now on takes the way for a
        // running client.
        m_stage = Stage::running;
        // A copy: a manager may leave while it hears of it.
        const std::vector<Manager *> members = m_members;
        for (Manager *member : members)
            member->authorize(LocationAuthorizationStatus::authorizedWhenInUse);
    });
}

void GeoClueLocationService::refused(quint64 session, const QDBusMessage &reply)
{
    // Only AccessDenied is a no to the request for access and changes the status to denied. Every
    // other error is a failure that may pass, and leaves the status alone.
    endAll(session, isError(reply, "org.freedesktop.DBus.Error.AccessDenied"), failureText(reply));
}

void GeoClueLocationService::endAll(quint64 session, bool denied, const QString &why)
{
    if (session != m_session)
        return;
    // The members are taken off the list and the client is stopped before anyone is told, so a new
    // request starts from idle.
    const std::vector<Manager *> members = std::exchange(m_members, {});
    end();
    for (Manager *member : members) {
        if (denied)
            member->authorize(LocationAuthorizationStatus::denied);
        else
            member->fail(why);
    }
}

// Brings everything back to idle, whoever calls it: the last member leaving, a failure, the
// service going or the destructor. A second call returns at once.
void GeoClueLocationService::end()
{
    if (m_stage == Stage::idle)
        return;
    m_stage = Stage::idle;
    // Replies still on their way now carry an old number and are dropped.
    ++m_session;
    // The position belonged to this client; a later session must not hand it to a newcomer.
    m_lastFix.reset();
    // Without a client path, as before GetClient has answered, no signal was connected and there
    // is nothing to stop.
    if (m_client.isEmpty())
        return;
    m_bus.disconnect(QString(), m_client, clientInterface(), QStringLiteral("LocationUpdated"), this,
                     SLOT(onLocationUpdated(QDBusMessage)));
    // Nobody waits for the answer; the service may already be gone.
    if (*m_alive) {
        const QDBusMessage stop = QDBusMessage::createMethodCall(serviceName(), m_client, clientInterface(),
                                                                 QStringLiteral("Stop"));
        LinuxBus::callAsync(m_bus, stop, GeoClueCallTimeoutMs, this, [](const QDBusMessage &) {});
    } else {
        // This object is being destroyed and cannot take a reply, so the message is only sent. It
        // must not start a service just to tell it to stop.
        QDBusMessage stop = QDBusMessage::createMethodCall(serviceName(), m_client, clientInterface(),
                                                           QStringLiteral("Stop"));
        stop.setAutoStartService(false);
        m_bus.send(stop);
    }
    // Cleared last, since the disconnect and Stop above still need the path.
    m_client.clear();
}

void GeoClueLocationService::onLocationUpdated(const QDBusMessage &message)
{
    // The signal counts only while a session is open, from the service's present owner and for
    // this session's client. It carries two paths, the old location and the new one.
    if (m_stage == Stage::idle || !LinuxBus::isFrom(message, m_owner) || message.path() != m_client
        || message.arguments().size() != 2)
        return;
    const std::optional<QString> location = MprisValues::path(message.arguments().at(1));
    if (!location || !location->startsWith(u'/') || *location == u"/")
        return;
    // The session is noted as the signal arrives, so a position read after the client ended is
    // dropped.
    read(m_session, *location);
}

void GeoClueLocationService::read(quint64 session, const QString &location)
{
    LinuxBus::getAll(m_bus, serviceName(), location, locationInterface(), GeoClueCallTimeoutMs, this,
                     [this, session](const QDBusMessage &reply) {
                         if (session != m_session)
                             return;
                         const std::optional<QVariantMap> properties = reply.type() == QDBusMessage::ReplyMessage
                                 && reply.arguments().size() == 1
                             ? MprisValues::dictionary(reply.arguments().constFirst())
                             : std::nullopt;
                         // A position GeoClue replaced at once is gone; the newer one follows.
                         if (isError(reply, "org.freedesktop.DBus.Error.UnknownObject")
                             || isError(reply, "org.freedesktop.DBus.Error.UnknownMethod")
                             || isError(reply, "org.freedesktop.DBus.Error.UnknownInterface"))
                             return;
                         // Checked after the errors for a replaced position, which are expected
                         // and must not end the session. Any other error ends it for all members.
                         if (reply.type() == QDBusMessage::ErrorMessage)
                             return refused(session, reply);
                         if (!properties)
                             return endAll(session, false,
                                           QStringLiteral("The desktop's location service (GeoClue) sent an "
                                                          "unreadable position."));
                         deliver(fixFrom(*properties));
                     });
}

void GeoClueLocationService::deliver(const LocationFix &fix)
{
    // Kept for managers that join later, as join() hands it to them.
    m_lastFix = fix;
    // The loop runs over a copy because members are erased from the list on the way.
    const std::vector<Manager *> members = m_members;
    for (Manager *member : members) {
        // Erased directly rather than through leave(), so the client is looked at once, after
        // everyone has the position. With three members of whom two wanted it, one stays and the
        // client runs on; if all three did, end() stops it.
        if (member->receive(fix))
            std::erase(m_members, member);
    }
    if (m_members.empty())
        end();
}
