/*
 * Lays out the access rows once, then keeps them current through refresh(). The request buttons
 * write nothing to the rows themselves: a click goes to the store's AccessPanel, and the outcome
 * comes back through its changed signal or through the accessibility signal of the shared
 * PermissionAccess. Both signals lead to refresh(), which reads the present state from the two
 * sources again. No copy of an access state is kept here, so there is none that could drift from
 * them.
 */
#include "Ui/Settings/Pages/PermissionsPage.h"

#include "Store/AccessPanel.h"
#include "Store/PrivateIntegrations.h"
#include "Store/Store.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/PermissionRow.h"
#include "Ui/Settings/Common/PreferenceBinding.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Pages/CalendarRecoverySlot.h"
#include "Ui/Settings/SettingsContext.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// refresh() uses the row, slot and button pointers without a null check, and the row pointers have
// no initial value, so everything it touches is built before the signals are connected and the
// first call is made.
PermissionsPage::PermissionsPage(SettingsContext &view, QWidget *parent) : SettingsPageForm(parent), m_view(view)
{
    Store &store = view.store();
    AccessPanel &access = store.accessPanel();
    PermissionAccess &permissions = view.permissions();

    SettingsSection *rows = addSection(QStringLiteral("Access"));
    m_calendar = new PermissionRow(QStringLiteral("Calendar"), QStringLiteral("calendar"),
                                   QStringLiteral("Read upcoming events and meeting links."), QString());
    // The pointer is kept because refresh() shows or hides this button. The settings button added
    // below is not kept, as the page never changes it.
    m_calendarRequest = m_calendar->addAction(QStringLiteral("Request Access"));
    connect(m_calendarRequest, &QPushButton::clicked, &access, &AccessPanel::requestCalendarAccess);
    permissions.addSettingsButton(m_calendar, PermissionAccess::Pane::calendars);
    rows->addRow(m_calendar);

    // The slot takes its place under the calendar row from the start; what it holds is settled by
    // its own refresh(), called from the page's.
    m_recoveryHolder = new CalendarRecoverySlot(store.calendarSettingsPanel());
    rows->addRow(m_recoveryHolder);

    m_notifications = new PermissionRow(QStringLiteral("Notifications"), QStringLiteral("bell.badge"),
                                        QStringLiteral("Show Tessaryn alerts, including timer alerts."), QString());
    m_allowNotifications = m_notifications->addAction(QStringLiteral("Allow Notifications"));
    connect(m_allowNotifications, &QPushButton::clicked, &access, &AccessPanel::requestNotificationAccess);
    m_stopAlerts = m_notifications->addAction(QStringLiteral("Stop System Alerts"));
    connect(m_stopAlerts, &QPushButton::clicked, &access, &AccessPanel::stopNativeNotifications);
    permissions.addSettingsButton(m_notifications, PermissionAccess::Pane::notifications);
    rows->addRow(m_notifications);

    m_accessibility = new PermissionRow(QStringLiteral("Notification monitoring"), QStringLiteral("accessibility"),
                                        QStringLiteral("Required for optional notification mirroring: reads "
                                                       "the desktop's notification server."),
                                        QString());
    m_accessibilityRequest = m_accessibility->addAction(QStringLiteral("Request Access"));
    // The captures refer to the panel and the access checks themselves, not to the constructor's
    // local names, so they still hold after it returns. With the page as context, the connection
    // ends when the page goes.
    connect(m_accessibilityRequest, &QPushButton::clicked, this, [&access, &permissions] {
        access.requestMirroringAccess();
        // The prompt does not wait for the answer; a grant made there shows at the next activation.
        permissions.refresh();
    });
    permissions.addSettingsButton(m_accessibility, PermissionAccess::Pane::accessibility);
    rows->addRow(m_accessibility);

    // Offered only where the host has undocumented interfaces for it to govern.
    if (PrivateIntegrations::offered(store.platform())) {
        SettingsSection *integrations = addSection(QStringLiteral("System integrations"));
        // Assigned in this branch alone: where the offer is missing, the pointer keeps its null
        // and privateIntegrationsToggle() returns null.
        m_privateAPIs = PreferenceBindings::toggle(store, &Preferences::enablePrivateAPIs,
                                                   QStringLiteral("Enable private system integrations"));
        integrations->addRow(m_privateAPIs);
        integrations->addNote(QStringLiteral("Uses undocumented system interfaces for features such as Now Playing, "
                                             "brightness, and Do Not Disturb. Support varies by hardware and desktop "
                                             "version. An update can disable these features."),
                              QStringLiteral("info.circle"));
        integrations->addNote(
            QStringLiteral("This switch does not bypass system permissions or lock-screen security."));
    }

    connect(&access, &AccessPanel::changed, this, &PermissionsPage::refresh);
    connect(&permissions, &PermissionAccess::accessibilityGrantedChanged, this, &PermissionsPage::refresh);
    // The signals tell of later changes only, so the state that already holds is read here.
    refresh();
}

PermissionsPage::~PermissionsPage() = default;

QWidget *PermissionsPage::recovery() const { return m_recoveryHolder->recovery(); }

void PermissionsPage::refresh()
{
    const AccessPanel &access = m_view.store().accessPanel();
    const CalendarAccessState calendar = access.calendarAccess();
    m_calendar->setStatus(calendarAccessText(calendar));
    m_calendarRequest->setVisible(PermissionAccess::offersCalendarRequest(calendar));

    m_recoveryHolder->refresh();

    // One snapshot feeds the status and both buttons, so the three agree. The two flags are
    // separate: either button can show without the other.
    const AccessPanel::NotificationRow notifications = access.notificationRow();
    m_notifications->setStatus(notifications.status);
    m_allowNotifications->setVisible(notifications.offersAllow);
    m_stopAlerts->setVisible(notifications.offersStop);

    const PermissionAccess &permissions = m_view.permissions();
    m_accessibility->setStatus(permissions.accessibilityStatus());
    // Once access is granted, the signal connected in the constructor brings control back here and
    // the button hides.
    m_accessibilityRequest->setVisible(!permissions.accessibilityGranted());
}
