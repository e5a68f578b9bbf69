/*
 * Decides which kind of window the panel can be from the Qt platform in use, and keeps a
 * process-wide note of why a choice was made. The answers depend on the platform name, so ask once
 * the QGuiApplication exists.
 */
#include "Ui/Common/MivoWindowSystem.h"

#include "Ui/Wayland/MivoLayerShell.h"

#include <QtGui/QGuiApplication>

namespace {

QString &recordedReason()
{
    static QString reason;
    return reason;
}

} // namespace

QString MivoWindowSystem::name(PanelRole role)
{
    switch (role) {
    case PanelRole::layerShell:
        return QStringLiteral("layer-shell");
    case PanelRole::x11Dock:
        return QStringLiteral("x11-dock");
    case PanelRole::ordinary:
        break;
    }
    return QStringLiteral("ordinary");
}

void MivoWindowSystem::setChoiceReason(const QString &reason) { recordedReason() = reason; }

QString MivoWindowSystem::choiceReason() { return recordedReason(); }

bool MivoWindowSystem::windowsMayBypassTheShell()
{
    // The prefix also matches names such as "wayland-egl". The variable only has to be set; its
    // value is not looked at.
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"))
        && qEnvironmentVariableIsSet("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT");
}

MivoWindowSystem::PanelRole MivoWindowSystem::panelRole()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1StringView("xcb"))
        return PanelRole::x11Dock;
    // Layer-shell support is looked up only after the platform and environment check has passed.
    if (windowsMayBypassTheShell() && MivoLayerShell::isAvailable())
        return PanelRole::layerShell;
    return PanelRole::ordinary;
}
