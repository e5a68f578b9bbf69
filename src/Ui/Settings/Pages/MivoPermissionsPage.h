#pragma once

#include "Ui/Settings/Form/MivoSettingsPageForm.h"

class MivoCalendarRecoverySlot;
class MivoPermissionRow;
class MivoSettingsToggle;
class QPushButton;
class MivoSettingsContext;

// The Permissions page: the calendar, notification and Accessibility access the application asks
// for by itself, each with its state and the buttons that ask or open the system's settings, the
// calendar source recovery while the saved exclusions need review, and the switch of the private
// system integrations.
class MivoPermissionsPage final : public MivoSettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoPermissionsPage)
public:
    explicit MivoPermissionsPage(MivoSettingsContext &view, QWidget *parent = nullptr);
    ~MivoPermissionsPage() override;

    MivoPermissionRow *calendarRow() const { return m_calendar; }
    MivoPermissionRow *notificationsRow() const { return m_notifications; }
    MivoPermissionRow *accessibilityRow() const { return m_accessibility; }
    // The calendar source recovery while it shows.
    QWidget *recovery() const;
    MivoSettingsToggle *privateIntegrationsToggle() const { return m_privateAPIs; }

private:
    void refresh();

    MivoSettingsContext &m_view;
    MivoPermissionRow *m_calendar;
    MivoCalendarRecoverySlot *m_recoveryHolder;
    MivoPermissionRow *m_notifications;
    MivoPermissionRow *m_accessibility;
    MivoSettingsToggle *m_privateAPIs = nullptr;
    QPushButton *m_calendarRequest = nullptr;
    QPushButton *m_allowNotifications = nullptr;
    QPushButton *m_stopAlerts = nullptr;
    QPushButton *m_accessibilityRequest = nullptr;
};
