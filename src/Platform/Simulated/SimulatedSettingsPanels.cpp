/*
 * Maps each settings panel to a fixed address and a title, and opens a panel by passing its
 * address to the link opener given at construction. It keeps no state of its own.
 */
#include "Platform/Simulated/SimulatedSettingsPanels.h"

#include "Platform/UrlOpener.h"

#include <QtCore/QUrl>

QString SimulatedSettingsPanels::address(Panel panel)
{
    switch (panel) {
    case Panel::calendars:
        return QStringLiteral("system-settings:privacy/calendars");
    case Panel::accessibility:
        return QStringLiteral("system-settings:privacy/accessibility");
    case Panel::automation:
        return QStringLiteral("system-settings:privacy/automation");
    case Panel::notifications:
        return QStringLiteral("system-settings:notifications");
    }
    // Reached only by a value outside the named panels. The switch has no default, so a compiler
    // that checks enum switches can report a panel added without an address.
    return QString();
}

std::optional<QString> SimulatedSettingsPanels::title(Panel panel) const
{
    switch (panel) {
    case Panel::calendars:
        return QStringLiteral("Open Calendar Settings\u2026");
    case Panel::accessibility:
        return QStringLiteral("Open Accessibility Settings\u2026");
    case Panel::automation:
        return QStringLiteral("Open Automation Settings\u2026");
    case Panel::notifications:
        return QStringLiteral("Open Notification Settings\u2026");
    }
    return std::nullopt;
}

// The result is the opener's own answer.
bool SimulatedSettingsPanels::open(Panel panel) { return m_opener.open(QUrl(address(panel), QUrl::StrictMode)); }
