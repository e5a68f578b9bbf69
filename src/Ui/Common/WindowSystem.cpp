/*
 * Derives the panel's role from the Qt platform name, the environment and the compositor's layer
 * shell. It also keeps the reason for the start-up choice in a function-local static, which can be
 * set before the application object exists.
 */
#include "Ui/Common/WindowSystem.h"

#include "Ui/Wayland/LayerShell.h"

#include <QtGui/QGuiApplication>

namespace {

QString &recordedReason()
{
    static QString reason;
    return reason;
}

} // namespace

QString WindowSystem::name(PanelRole role)
{
    switch (role) {
    case PanelRole::layerShell:
        return QStringLiteral("layer-shell");
    case PanelRole::x11Dock:
        return QStringLiteral("x11-dock");
    case PanelRole::ordinary:
        break;
    }
    // Placed after the switch so that a value outside the enum also gets a name.
    return QStringLiteral("ordinary");
}

void WindowSystem::setChoiceReason(const QString &reason) { recordedReason() = reason; }

QString WindowSystem::choiceReason() { return recordedReason(); }

bool WindowSystem::windowsMayBypassTheShell()
{
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"))
        && qEnvironmentVariableIsSet("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT");
}

WindowSystem::PanelRole WindowSystem::panelRole()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1StringView("xcb"))
        return PanelRole::x11Dock;
    // Both are needed: a window free of Qt's own shell role, and a compositor that offers the
    // layer shell.
    if (windowsMayBypassTheShell() && LayerShell::isAvailable())
        return PanelRole::layerShell;
    return PanelRole::ordinary;
}
