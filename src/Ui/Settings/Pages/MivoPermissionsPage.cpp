/*
 * Lists the kinds of access with their state and the buttons that ask for them. A click goes to
 * the access panel and not to the row; the row changes only when the panel or the permissions
 * object signals and refresh() reads the state again. Buttons that come and go are created once
 * and then shown or hidden, so their connections are made a single time. The switch for private
 * integrations is bound to its preference and takes no part in refresh().
 */
#include "Ui/Settings/Pages/MivoPermissionsPage.h"

#include "Store/AccessPanel.h"
#include "Store/MivoStore.h"
#include "Store/PrivateIntegrations.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Settings/Common/MivoCalendarSourceRecovery.h"
#include "Ui/Settings/Common/MivoPermissionAccess.h"
#include "Ui/Settings/Common/MivoPermissionRow.h"
#include "Ui/Settings/Common/MivoPreferenceBinding.h"
#include "Ui/Settings/Common/MivoSettingsSection.h"
#include "Ui/Settings/Common/MivoSettingsToggle.h"
#include "Ui/Settings/MivoSettingsContext.h"
#include "Ui/Settings/Pages/MivoCalendarRecoverySlot.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

MivoPermissionsPage::MivoPermissionsPage(MivoSettingsContext &view, QWidget *parent)
    : MivoSettingsPageForm(parent),
      m_view(view)
{
    MivoStore &store = view.store();
    AccessPanel &access = store.accessPanel();
    MivoPermissionAccess &permissions = view.permissions();

    MivoSettingsSection *rows = addSection(QStringLiteral("Access"));
    // The last argument, the status, is left empty here and in the rows below; the refresh() that
    // ends the constructor fills it in.
    m_calendar = new MivoPermissionRow(QStringLiteral("Calendar"), QStringLiteral("calendar"),
                                       QStringLiteral("Read upcoming events and meeting links."), QString());
    m_calendarRequest = m_calendar->addAction(QStringLiteral("Request Access"));
    connect(m_calendarRequest, &QPushButton::clicked, &access, &AccessPanel::requestCalendarAccess);
    permissions.addSettingsButton(m_calendar, MivoPermissionAccess::Pane::calendars);
    rows->addRow(m_calendar);

    // The holder is a permanent row, which keeps the recovery's place directly below the calendar
    // row whether or not there is anything to recover.
    m_recoveryHolder = new MivoCalendarRecoverySlot(store.calendarSettingsPanel());
    rows->addRow(m_recoveryHolder);

    m_notifications = new MivoPermissionRow(QStringLiteral("Notifications"), QStringLiteral("bell.badge"),
                                            QStringLiteral("Show Tessaryn alerts, including timer alerts."), QString());
    // Both notification buttons are always created. refresh() decides which of them shows,
    // following the two flags the access panel gives.
    m_allowNotifications = m_notifications->addAction(QStringLiteral("Allow Notifications"));
    connect(m_allowNotifications, &QPushButton::clicked, &access, &AccessPanel::requestNotificationAccess);
    m_stopAlerts = m_notifications->addAction(QStringLiteral("Stop System Alerts"));
    connect(m_stopAlerts, &QPushButton::clicked, &access, &AccessPanel::stopNativeNotifications);
    permissions.addSettingsButton(m_notifications, MivoPermissionAccess::Pane::notifications);
    rows->addRow(m_notifications);

    m_accessibility = new MivoPermissionRow(QStringLiteral("Notification monitoring"), QStringLiteral("accessibility"),
                                            QStringLiteral("Required for optional notification mirroring: reads "
                                                           "the desktop's notification server."),
                                            QString());
    m_accessibilityRequest = m_accessibility->addAction(QStringLiteral("Request Access"));
    // The captured references name objects owned outside this constructor, so they stay valid
    // after it returns. With the page as the context object, the connection ends when the page is
    // destroyed.
    connect(m_accessibilityRequest, &QPushButton::clicked, this, [&access, &permissions] {
        access.requestMirroringAccess();
        // The prompt does not wait for the answer; a grant made there shows at the next activation.
        permissions.refresh();
    });
    permissions.addSettingsButton(m_accessibility, MivoPermissionAccess::Pane::accessibility);
    rows->addRow(m_accessibility);

    // Offered only where the host has undocumented interfaces for it to govern.
    if (PrivateIntegrations::offered(store.platform())) {
        MivoSettingsSection *integrations = addSection(QStringLiteral("System integrations"));
        // Where the section is not offered, m_privateAPIs stays null, so callers of
        // privateIntegrationsToggle() must expect null.
        m_privateAPIs = MivoPreferenceBindings::toggle(store, &MivoPreferences::enablePrivateAPIs,
                                                       QStringLiteral("Enable private system integrations"));
        integrations->addRow(m_privateAPIs);
        integrations->addNote(QStringLiteral("Uses undocumented system interfaces for features such as Now Playing, "
                                             "brightness, and Do Not Disturb. Support varies by hardware and desktop "
                                             "version. An update can disable these features."),
                              QStringLiteral("info.circle"));
        integrations->addNote(
            QStringLiteral("This switch does not bypass system permissions or lock-screen security."));
    }

    // Two sources are needed: calendar and notification state come from the access panel, while
    // the Accessibility grant is kept by the permissions object and has a signal of its own.
    connect(&access, &AccessPanel::changed, this, &MivoPermissionsPage::refresh);
    connect(&permissions, &MivoPermissionAccess::accessibilityGrantedChanged, this, &MivoPermissionsPage::refresh);
    refresh();
}

MivoPermissionsPage::~MivoPermissionsPage() = default;

// The holder is asked each time and no pointer is kept here, because the recovery exists only for
// a while and a stored pointer could go stale.
QWidget *MivoPermissionsPage::recovery() const { return m_recoveryHolder->recovery(); }

// Safe to run at any time and in any number, since it only reads state and sets texts and
// visibility; it asks for no access.
void MivoPermissionsPage::refresh()
{
    const AccessPanel &access = m_view.store().accessPanel();
    const CalendarAccessState calendar = access.calendarAccess();
    m_calendar->setStatus(calendarAccessText(calendar));
    // The rule for which calendar states can still be asked about lives in MivoPermissionAccess,
    // so this page does not judge the state itself.
    m_calendarRequest->setVisible(MivoPermissionAccess::offersCalendarRequest(calendar));

    m_recoveryHolder->refresh();

    // Text and flags come from one snapshot, so the buttons match the status beside them. The
    // flags are separate: the row can show both buttons, one or neither.
    const AccessPanel::NotificationRow notifications = access.notificationRow();
    m_notifications->setStatus(notifications.status);
    m_allowNotifications->setVisible(notifications.offersAllow);
    m_stopAlerts->setVisible(notifications.offersStop);

    // The grant is a plain yes or no, so the request button shows exactly while the status reads
    // "Not allowed".
    const bool granted = m_view.permissions().accessibilityGranted();
    m_accessibility->setStatus(granted ? QStringLiteral("Allowed") : QStringLiteral("Not allowed"));
    m_accessibilityRequest->setVisible(!granted);
}
