#include "Platform/Linux/ScreenSaverWatch.h"

#include "Platform/Linux/LinuxBus.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

namespace {
constexpr int ScreenSaverCallTimeoutMs = 3000;
} // namespace

ScreenSaverWatch::ScreenSaverWatch(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_services = {
        {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
         QStringLiteral("org.gnome.ScreenSaver")},
        {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
         QStringLiteral("org.freedesktop.ScreenSaver")},
    };
    for (const Service &service : std::as_const(m_services))
        watch(service);
}

ScreenSaverWatch::~ScreenSaverWatch()
{
    for (const Service &service : std::as_const(m_services))
        m_bus.disconnect(QString(), service.path, service.interface, QStringLiteral("ActiveChanged"), this,
                         SLOT(onActiveChanged(QDBusMessage)));
}

void ScreenSaverWatch::watch(const Service &service)
{
    LinuxBus::followOwner(m_bus, service.name, this, [this, service](const QString &owner) {
        m_owners.insert(service.name, owner);
        // A new owner of the followed service starts over: its state is not the old one's.
        if (m_service == service.name) {
            ++m_generation;
            m_service.clear();
            m_active.reset();
            Q_EMIT liveChanged();
        }
        if (!owner.isEmpty())
            read(service);
    });
    // Matched by path and interface alone: naming the service would have Qt ask the bus for its
    // owner and wait for the answer. The sender is checked against the owner followed above.
    m_bus.connect(QString(), service.path, service.interface, QStringLiteral("ActiveChanged"), this,
                  SLOT(onActiveChanged(QDBusMessage)));
}

void ScreenSaverWatch::read(const Service &service)
{
    const quint64 generation = m_generation;
    // Some desktops would start a screen saver for the call; it is only asked, never started.
    LinuxBus::callAsync(
        m_bus,
        QDBusMessage::createMethodCall(service.name, service.path, service.interface, QStringLiteral("GetActive")),
        ScreenSaverCallTimeoutMs, this, [this, generation, name = service.name](const QDBusMessage &answer) {
            const QDBusReply<bool> reply(answer);
            if (generation != m_generation || !reply.isValid())
                return;
            // The first service that answers is the one followed.
            if (!m_service.isEmpty() && m_service != name)
                return;
            const bool wasLive = isLive();
            m_service = name;
            const std::optional<bool> previous = m_active;
            m_active = reply.value();
            if (!wasLive)
                Q_EMIT liveChanged();
            else if (previous != m_active)
                Q_EMIT activeChanged(*m_active);
        });
}

void ScreenSaverWatch::onActiveChanged(const QDBusMessage &message)
{
    // Only the owner of the followed service speaks for it.
    if (m_service.isEmpty() || message.service().isEmpty() || message.service() != m_owners.value(m_service))
        return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 1 || arguments.constFirst().metaType() != QMetaType::fromType<bool>())
        return;
    const bool active = arguments.constFirst().toBool();
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged(active);
}
