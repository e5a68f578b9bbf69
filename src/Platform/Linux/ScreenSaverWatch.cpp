#include "Platform/Linux/ScreenSaverWatch.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusServiceWatcher>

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
        m_bus.disconnect(service.name, service.path, service.interface, QStringLiteral("ActiveChanged"), this,
                         SLOT(onActiveChanged(bool)));
}

void ScreenSaverWatch::watch(const Service &service)
{
    auto *watcher = new QDBusServiceWatcher(service.name, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this, service](const QString &, const QString &, const QString &newOwner) {
                if (!newOwner.isEmpty()) {
                    read(service);
                } else if (m_service == service.name) {
                    ++m_generation;
                    m_service.clear();
                    m_active.reset();
                    Q_EMIT liveChanged();
                }
            });
    m_bus.connect(service.name, service.path, service.interface, QStringLiteral("ActiveChanged"), this,
                  SLOT(onActiveChanged(bool)));
    read(service);
}

void ScreenSaverWatch::read(const Service &service)
{
    const quint64 generation = m_generation;
    QDBusMessage message = QDBusMessage::createMethodCall(service.name, service.path, service.interface,
                                                          QStringLiteral("GetActive"));
    // Some desktops would start a screen saver for the call; it is only asked, never started.
    message.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, name = service.name](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<bool> reply = *call;
                if (generation != m_generation || reply.isError())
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

void ScreenSaverWatch::onActiveChanged(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged(active);
}
