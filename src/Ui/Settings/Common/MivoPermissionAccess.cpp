/*
 * Holds the last known Accessibility trust and adds buttons that open system settings panes. The
 * constructor and refresh() read the trust from m_access, and later changes go through
 * setAccessibilityGranted(), which signals them. addSettingsButton() takes its title from m_panels
 * and sends the click to openSettings().
 */
#include "Ui/Settings/Common/MivoPermissionAccess.h"

#include "Platform/AccessTrust.h"
#include "Platform/Platform.h"
#include "Ui/Settings/Common/MivoPermissionRow.h"

#include <QtCore/QLatin1StringView>
#include <QtWidgets/QPushButton>

MivoPermissionAccess::MivoPermissionAccess(AccessTrust *access, SettingsPanels *panels, QObject *parent)
    : QObject(parent),
      m_access(access),
      m_panels(panels),
      m_accessibilityGranted(access && access->isProcessTrusted())
{
}

MivoPermissionAccess::MivoPermissionAccess(const Platform &platform, QObject *parent)
    : MivoPermissionAccess(platform.access, platform.settingsPanels, parent)
{
}

MivoPermissionAccess::~MivoPermissionAccess() = default;

void MivoPermissionAccess::setAccessibilityGranted(bool granted)
{
    if (m_accessibilityGranted == granted)
        return;
    // Stored before the signal, so a slot that asks for the flag gets the new value. An unchanged
    // value sends no signal, which makes repeated refreshes quiet.
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged(granted);
}

void MivoPermissionAccess::refresh() { setAccessibilityGranted(m_access && m_access->isProcessTrusted()); }

std::optional<QString> MivoPermissionAccess::settingsTitle(Pane pane) const
{
    return m_panels ? m_panels->title(pane) : std::nullopt;
}

bool MivoPermissionAccess::openSettings(Pane pane) const { return m_panels && m_panels->open(pane); }

QPushButton *MivoPermissionAccess::addSettingsButton(MivoPermissionRow *row, Pane pane)
{
    const std::optional<QString> title = settingsTitle(pane);
    // A pane without a title gets no button, so callers must expect null.
    if (!title)
        return nullptr;
    QPushButton *button = row->addAction(*title);
    // The access object lives as long as the window that holds the row.
    connect(button, &QPushButton::clicked, this, [this, pane] { openSettings(pane); });
    return button;
}

// True for the states in which the row may offer a request: denied leaves the switch by break and
// gives true, restricted returns false.
bool MivoPermissionAccess::offersCalendarRequest(CalendarAccessState status)
{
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
