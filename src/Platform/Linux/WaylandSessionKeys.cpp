/*
 * Asks the desktop portal from the constructor for the version of its GlobalShortcuts interface
 * and keeps the outcome for the text that explains why the keys cannot be taken. The call is
 * asynchronous, so until the reply arrives unavailableReason() gives only its general part. The
 * reply fills the members first and then emits portalChanged(), so a listener reads the new text.
 */
#include "Platform/Linux/WaylandSessionKeys.h"

#include "Base/Text.h"
#include "Platform/Linux/LinuxBus.h"

#include <QtDBus/QDBusVariant>

namespace {

// The portal starts on demand; a first start may take a moment.
constexpr int PortalTimeoutMs = 10000;

} // namespace

WaylandSessionKeys::WaylandSessionKeys(const QDBusConnection &sessionBus, QObject *parent) : QObject(parent)
{
    if (!sessionBus.isConnected()) {
        // No reply can come, so the question counts as answered at once, without a signal: nothing
        // can be connected during construction.
        m_portalAnswered = true;
        m_portalDetail = QStringLiteral("no session bus");
        return;
    }
    m_portalDetail = QStringLiteral("asking the desktop portal");
    QDBusMessage message = QDBusMessage::createMethodCall(portalService(),
                                                          QStringLiteral("/org/freedesktop/portal/desktop"),
                                                          LinuxBus::propertiesInterface(), QStringLiteral("Get"));
    message << globalShortcutsInterface() << QStringLiteral("version");
    LinuxBus::callAsync(
        sessionBus, message, PortalTimeoutMs, this,
        [this](const QDBusMessage &reply) {
            m_portalAnswered = true;
            const QVariant value = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? reply.arguments().constFirst().value<QDBusVariant>().variant()
                : QVariant();
            bool ok = false;
            const uint version = value.toUInt(&ok);
            // toUInt() would also convert a text such as "3", so the type must match as well.
            if (ok && value.metaType().id() == QMetaType::UInt) {
                m_version = version;
                m_portalDetail = QStringLiteral("GlobalShortcuts version %1").arg(version);
            } else {
                // An error reply has a name; a reply of the wrong shape has none and is called
                // unexpected.
                m_portalDetail = QStringLiteral("no GlobalShortcuts portal: ")
                    + Text::fromOutside(reply.errorName().isEmpty() ? QStringLiteral("unexpected reply")
                                                                    : reply.errorName().left(256));
            }
            Q_EMIT portalChanged();
        },
        true);
}

std::optional<QString> WaylandSessionKeys::unavailableReason() const
{
    const QString keep = QStringLiteral("on a Wayland session the desktop keeps the volume and brightness keys, and "
                                        "its own indicators show them.");
    // Tested first, because m_portalAnswered is true in this case too.
    if (m_version)
        return keep
            + QStringLiteral(" The desktop's portal offers global shortcuts, but those are extra shortcuts beside "
                             "the desktop's own; they cannot take these keys away from it.");
    if (m_portalAnswered)
        return keep + QStringLiteral(" The desktop's portal offers no global shortcuts either.");
    return keep;
}
