#pragma once

#include "Models/CalendarAccessState.h"
#include "Platform/SettingsPanels.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class AccessTrust;
class PermissionRow;
class QPushButton;
struct Platform;

// The Accessibility trust flag as the permission rows show it, and the opener of the desktop's
// settings panels the rows point to. The flag is read from the system when the object is made and
// then only when its owner asks (on coming on screen, on each activation of the application, and
// right after a trust request); the object does not watch the system by itself. Panels open
// through the host's settings application; a panel nothing opens gets no button.
class PermissionAccess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionAccess)
public:
    // The panels the application opens.
    using Pane = SettingsPanels::Panel;

    // Either service may be missing: trust then reads as withheld and no panel is offered.
    PermissionAccess(AccessTrust *access, SettingsPanels *panels, QObject *parent = nullptr);
    explicit PermissionAccess(const Platform &platform, QObject *parent = nullptr);
    ~PermissionAccess() override;

    bool accessibilityGranted() const { return m_accessibilityGranted; }
    // The trust as its rows word it: granted access reads as the other rows read theirs.
    QString accessibilityStatus() const;
    void setAccessibilityGranted(bool granted);
    // Sets the flag from the system's trust, read without a prompt.
    void refresh();

    // The title of the button that opens the panel; none when nothing on this host opens it.
    std::optional<QString> settingsTitle(Pane pane) const;
    // Whether the panel opened.
    bool openSettings(Pane pane) const;
    // Adds the row's button that opens the panel, or none where nothing opens it.
    QPushButton *addSettingsButton(PermissionRow *row, Pane pane);

    // Whether asking for calendar access can change anything in this access state: not once it is
    // authorized, nor while the calendar is off, unreachable or its saved settings await review.
    static bool offersCalendarRequest(CalendarAccessState status);

Q_SIGNALS:
    void accessibilityGrantedChanged(bool granted);

private:
    AccessTrust *m_access;
    SettingsPanels *m_panels;
    bool m_accessibilityGranted = false;
};
