#include "Platform/Linux/FreedesktopNotificationService.h"

#include "Platform/Linux/OutsideText.h"

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusServiceWatcher>

namespace {
constexpr int NotificationOwnerQueryTimeoutMs = 3000;
} // namespace

FreedesktopNotificationService::FreedesktopNotificationService(const QDBusConnection &bus, QObject *parent)
    : QObject(parent),
      m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    auto *watcher = new QDBusServiceWatcher(name(), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                m_changeSeen = true;
                setOwner(newOwner);
            });

    // The owner at start; a change that arrives first wins, as it is newer.
    QDBusMessage query = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    query << name();
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(query, NotificationOwnerQueryTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QString> reply = *done;
        if (!m_changeSeen && !reply.isError())
            setOwner(reply.value());
    });
}

FreedesktopNotificationService::~FreedesktopNotificationService() = default;

void FreedesktopNotificationService::setOwner(const QString &owner)
{
    // A unique name is short and plain; anything else is not an owner.
    const QString checked = OutsideText::identifier(owner, 255);
    if (checked == m_owner)
        return;
    ++m_generation;
    m_owner = checked;
    Q_EMIT ownerChanged(m_owner);
}
