#pragma once

#include "Platform/HardwareKeys.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <optional>

// The volume, mute and brightness keys of a Wayland session, which stay the desktop's: a
// Wayland compositor gives no client its keys ahead of itself, and X11 grabs through XWayland
// would hear them only while an X11 window has focus. What the desktop's portal offers
// (org.freedesktop.portal.GlobalShortcuts) is asked once and told with the reason: its shortcuts
// are keys the user assigns to a program beside the desktop's own, they cannot take the keys
// away from the desktop's volume and brightness indicators.
class WaylandSessionKeys final : public QObject, public HardwareKeys
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaylandSessionKeys)
public:
    // Asks the portal on `sessionBus`, which may be unconnected.
    explicit WaylandSessionKeys(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    bool tapNeedsAccessibility() const override { return false; }
    std::optional<QString> unavailableReason() const override;
    bool preflightListenEventAccess() const override { return false; }
    bool requestListenEventAccess() override { return false; }
    std::unique_ptr<ActiveKeyTap> createActiveTap(Handler) override { return nullptr; }

    // The portal answered whether it offers global shortcuts.
    bool portalAnswered() const { return m_portalAnswered; }
    // The interface's version when the portal offers it.
    std::optional<uint> globalShortcutsVersion() const { return m_version; }
    // What the portal said, for the host's status.
    const QString &portalDetail() const { return m_portalDetail; }

    static QString portalService() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    static QString globalShortcutsInterface() { return QStringLiteral("org.freedesktop.portal.GlobalShortcuts"); }

Q_SIGNALS:
    void portalChanged();

private:
    bool m_portalAnswered = false;
    std::optional<uint> m_version;
    QString m_portalDetail;
};
