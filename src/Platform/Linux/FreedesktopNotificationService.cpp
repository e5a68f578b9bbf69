/*
 * Tracks the unique bus name of whoever now holds the notification server's name; setOwner ignores
 * repeats and announces only real changes.
 */
#include "Platform/Linux/FreedesktopNotificationService.h"

#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/OutsideText.h"

FreedesktopNotificationService::FreedesktopNotificationService(const QDBusConnection &bus, QObject *parent)
    : QObject(parent),
      m_bus(bus)
{
    if (m_bus.isConnected())
        LinuxBus::followOwner(m_bus, name(), this, [this](const QString &owner) { setOwner(owner); });
}

FreedesktopNotificationService::~FreedesktopNotificationService() = default;

void FreedesktopNotificationService::setOwner(const QString &owner)
{
    // A unique name is short and plain; anything else is not an owner.
    const QString checked = OutsideText::identifier(owner, 255);
    if (checked == m_owner)
        return;
    // Raised before the signal, so a call started by a listening slot already carries the new
    // number.
    ++m_generation;
    m_owner = checked;
    Q_EMIT ownerChanged(m_owner);
}
