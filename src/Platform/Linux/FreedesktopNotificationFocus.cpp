/*
 * Reports whether the notification server is holding back notifications, as a focus status. The
 * state is a bool that may be absent, absent meaning that the server shares nothing. It is read
 * when the server is present or changes owner, and then follows the server's PropertiesChanged
 * signals. A generation number ties each asynchronous read to the state it was sent in, so a late
 * answer cannot overwrite newer news.
 */
#include "Platform/Linux/FreedesktopNotificationFocus.h"

#include "Platform/Linux/FreedesktopNotificationService.h"
#include "Platform/Linux/LinuxBus.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>

namespace {

constexpr int InhibitedReadTimeoutMs = 3000;
// A PropertiesChanged of this server carries a handful of entries; more is not believed.
constexpr int MaximumInhibitedChangedEntries = 64;

QString inhibitedProperty() { return QStringLiteral("Inhibited"); }

} // namespace

FreedesktopNotificationFocus::FreedesktopNotificationFocus(FreedesktopNotificationService &service, QObject *parent)
    : FocusStatus(parent),
      m_service(service)
{
    // Without a bus nothing is hooked up, and the state stays absent.
    QDBusConnection bus = m_service.bus();
    if (!bus.isConnected())
        return;
    // By path and interface (naming the service has Qt wait on the bus for its owner); the sender
    // is checked with LinuxBus::isFrom.
    bus.connect(QString(), FreedesktopNotificationService::path(), LinuxBus::propertiesInterface(),
                QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QDBusMessage)));
    // What the former owner said no longer holds. Raising the generation drops its pending answer,
    // and the state is cleared before the new owner is asked.
    connect(&m_service, &FreedesktopNotificationService::ownerChanged, this, [this](const QString &owner) {
        ++m_readGeneration;
        setInhibited(std::nullopt);
        if (!owner.isEmpty())
            read();
    });
    // A server already running is read at once, without waiting for a change of owner.
    if (m_service.isPresent())
        read();
}

FreedesktopNotificationFocus::~FreedesktopNotificationFocus()
{
    // The arguments have to mirror those of the connect call, or the match is not found.
    m_service.bus().disconnect(QString(), FreedesktopNotificationService::path(), LinuxBus::propertiesInterface(),
                               QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QDBusMessage)));
}

// Either value, true or false, means Allowed: what counts is that the server shares the property.
int FreedesktopNotificationFocus::authorizationStatus() const { return m_inhibited ? Allowed : Unavailable; }

std::optional<QString> FreedesktopNotificationFocus::missingService() const
{
    if (m_inhibited)
        return std::nullopt;
    if (!m_service.isPresent())
        return QStringLiteral("No notification server is running");
    return QStringLiteral("The notification server does not share Do Not Disturb");
}

void FreedesktopNotificationFocus::requestAuthorization(std::function<void(int status)> done)
{
    // Nothing to ask: the answer is what the server shares now, delivered after the call returns.
    QMetaObject::invokeMethod(
        this, [this, done = std::move(done)] { done(authorizationStatus()); }, Qt::QueuedConnection);
}

void FreedesktopNotificationFocus::read()
{
    QDBusMessage get = QDBusMessage::createMethodCall(FreedesktopNotificationService::name(),
                                                      FreedesktopNotificationService::path(),
                                                      LinuxBus::propertiesInterface(), QStringLiteral("Get"));
    get << FreedesktopNotificationService::interface() << inhibitedProperty();
    // Copied into the callback to be compared on arrival: a read sent at generation 4 is ignored
    // once a signal has raised it to 5.
    const quint64 generation = m_readGeneration;
    LinuxBus::callAsync(m_service.bus(), get, InhibitedReadTimeoutMs, this,
                        [this, generation](const QDBusMessage &answer) {
                            if (generation != m_readGeneration)
                                return;
                            const QDBusReply<QDBusVariant> reply(answer);
                            // A server without the property answers with an error: Focus stays unavailable.
                            if (!reply.isValid())
                                return;
                            const QVariant value = reply.value().variant();
                            // Only a true bool is taken; QVariant would otherwise convert a number
                            // or text as well.
                            if (value.metaType() == QMetaType::fromType<bool>())
                                setInhibited(value.toBool());
                        });
}

void FreedesktopNotificationFocus::onPropertiesChanged(const QDBusMessage &message)
{
    // Only the current owner speaks for the server.
    if (!LinuxBus::isFrom(message, m_service.owner()))
        return;
    // The signal is matched by name only: its arguments are checked before they are read.
    if (message.signature() != QLatin1StringView("sa{sv}as"))
        return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != FreedesktopNotificationService::interface()
        || arguments.at(1).metaType() != QMetaType::fromType<QDBusArgument>())
        return;
    const QDBusArgument changed = arguments.at(1).value<QDBusArgument>();
    if (changed.currentType() != QDBusArgument::MapType)
        return;
    std::optional<bool> inhibited;
    // Tells a property named with a value of another type, which calls for a fresh read, from one
    // not named at all.
    bool mentioned = false;
    int entries = 0;
    changed.beginMap();
    // Reads up to 64 entries; a 65th ends the loop.
    while (!changed.atEnd() && entries++ < MaximumInhibitedChangedEntries) {
        QString key;
        QDBusVariant value;
        changed.beginMapEntry();
        changed >> key >> value;
        changed.endMapEntry();
        if (key != inhibitedProperty())
            continue;
        mentioned = true;
        if (value.variant().metaType() == QMetaType::fromType<bool>())
            inhibited = value.variant().toBool();
    }
    // The rest of an oversized map is never read.
    if (inhibited) {
        // The signal is newer than any read under way, so that read's answer must not replace it.
        ++m_readGeneration;
        setInhibited(inhibited);
        return;
    }
    // A server may name a property as changed without sending its value, which then has to be
    // fetched.
    const QStringList invalidated = arguments.at(2).toStringList();
    if (mentioned || invalidated.contains(inhibitedProperty())) {
        ++m_readGeneration;
        read();
    }
}

// The one place that writes the state. Repeats are silent, and the value is stored before the
// signal goes out, so a listener that asks for the status gets the new one.
void FreedesktopNotificationFocus::setInhibited(std::optional<bool> inhibited)
{
    if (inhibited == m_inhibited)
        return;
    m_inhibited = inhibited;
    Q_EMIT changed();
}
