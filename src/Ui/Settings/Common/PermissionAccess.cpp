/*
 * Keeps the Accessibility trust as last read, puts it into words for a row, and gives rows buttons
 * that lead to system settings panes. Trust comes from m_access at construction and on refresh();
 * titles and opening come from m_panels. Both pointers are tested before each use, so either may
 * be null.
 */
#include "Ui/Settings/Common/PermissionAccess.h"

#include "Platform/AccessTrust.h"
#include "Platform/Platform.h"
#include "Ui/Settings/Common/PermissionRow.h"

#include <QtCore/QLatin1StringView>
#include <QtWidgets/QPushButton>

// The first reading goes straight into the member without a signal, so an owner has to read the
// flag once itself and then follow accessibilityGrantedChanged.
PermissionAccess::PermissionAccess(AccessTrust *access, SettingsPanels *panels, QObject *parent)
    : QObject(parent),
      m_access(access),
      m_panels(panels),
      m_accessibilityGranted(access && access->isProcessTrusted())
{
}

PermissionAccess::PermissionAccess(const Platform &platform, QObject *parent)
    : PermissionAccess(platform.access, platform.settingsPanels, parent)
{
}

PermissionAccess::~PermissionAccess() = default;

void PermissionAccess::setAccessibilityGranted(bool granted)
{
    if (m_accessibilityGranted == granted)
        return;
    // The flag changes before the signal goes out, so a slot that calls accessibilityStatus() gets
    // the new wording.
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged(granted);
}

void PermissionAccess::refresh() { setAccessibilityGranted(m_access && m_access->isProcessTrusted()); }

std::optional<QString> PermissionAccess::settingsTitle(Pane pane) const
{
    // Missing panels look the same to the caller as a pane without a title, and
    // addSettingsButton() then adds nothing.
    return m_panels ? m_panels->title(pane) : std::nullopt;
}

bool PermissionAccess::openSettings(Pane pane) const { return m_panels && m_panels->open(pane); }

QPushButton *PermissionAccess::addSettingsButton(PermissionRow *row, Pane pane)
{
    const std::optional<QString> title = settingsTitle(pane);
    if (!title)
        return nullptr;
    QPushButton *button = row->addAction(*title);
    // The access object lives as long as the window that holds the row.
    connect(button, &QPushButton::clicked, this, [this, pane] { openSettings(pane); });
    return button;
}

QString PermissionAccess::accessibilityStatus() const
{
    return m_accessibilityGranted ? QStringLiteral("Authorized") : QStringLiteral("Not allowed");
}

bool PermissionAccess::offersCalendarRequest(CalendarAccessState status)
{
    // Every state is listed and there is no default, so a compiler that checks enum switches can
    // point out a newly added state. As it stands, writeOnly gives true and authorized gives
    // false.
    switch (status) {
    case CalendarAccessState::authorized:
    case CalendarAccessState::restricted:
    case CalendarAccessState::unavailable:
    case CalendarAccessState::disabled:
    case CalendarAccessState::needsReview:
        return false;
    case CalendarAccessState::notRequested:
    case CalendarAccessState::denied:
    case CalendarAccessState::writeOnly:
        break;
    }
    return true;
}
