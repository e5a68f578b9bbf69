#pragma once

#include "Ui/Settings/Form/SettingsPageForm.h"

class CalendarRecoverySlot;
class PermissionRow;
class SettingsToggle;
class QPushButton;
class SettingsContext;

// The Permissions page: the calendar, notification and Accessibility access the application asks
// for by itself, each with its state and the buttons that ask or open the system's settings, the
// calendar source recovery while the saved exclusions need review, and the switch of the private
// system integrations.
class PermissionsPage final : public SettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionsPage)
public:
    explicit PermissionsPage(SettingsContext &view, QWidget *parent = nullptr);
    ~PermissionsPage() override;

    PermissionRow *calendarRow() const { return m_calendar; }
    PermissionRow *notificationsRow() const { return m_notifications; }
    PermissionRow *accessibilityRow() const { return m_accessibility; }
    // The calendar source recovery while it shows.
    QWidget *recovery() const;
    SettingsToggle *privateIntegrationsToggle() const { return m_privateAPIs; }

private:
    void refresh();

    SettingsContext &m_view;
    PermissionRow *m_calendar;
    CalendarRecoverySlot *m_recoveryHolder;
    PermissionRow *m_notifications;
    PermissionRow *m_accessibility;
    SettingsToggle *m_privateAPIs = nullptr;
    QPushButton *m_calendarRequest = nullptr;
    QPushButton *m_allowNotifications = nullptr;
    QPushButton *m_stopAlerts = nullptr;
    QPushButton *m_accessibilityRequest = nullptr;
};
