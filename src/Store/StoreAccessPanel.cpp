/*
 * Relays access states and requests between the access rows and the activity controller, and keeps
 * no copy of them. Each getter reads the controller or its calendar and notification parts at the
 * moment of the call, and a change in any of the values read goes out as the one signal changed(),
 * after which a view reads again. The mirror only receives a request; none of its signals are
 * relayed.
 */
#include "Store/StoreAccessPanel.h"

#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/NotificationMirror.h"

StoreAccessPanel::StoreAccessPanel(ActivityController &activities, NotificationMirror &mirror, QObject *parent)
    : AccessPanel(parent),
      m_activities(activities),
      m_mirror(mirror)
{
    connect(&m_activities, &ActivityController::lastErrorChanged, this, &AccessPanel::changed);
    connect(&m_activities, &ActivityController::lastNoticeChanged, this, &AccessPanel::changed);
    connect(&m_activities.calendarActivity(), &CalendarActivity::calendarAccessChanged, this, &AccessPanel::changed);
    connect(&m_activities.notifications(), &ActivityNotifications::notificationAuthorizationChanged, this,
            &AccessPanel::changed);
    connect(&m_activities.notifications(), &ActivityNotifications::nativeNotificationsEnabledChanged, this,
            &AccessPanel::changed);
}

CalendarAccessState StoreAccessPanel::calendarAccess() const
{
    return m_activities.calendarActivity().calendarAccess();
}

// The system's answer and the application's own switch are separate, so the row combines them, and
// the order of the tests matters. An access not yet known is an empty optional: it equals no
// state, fails the second test and reaches the last line.
AccessPanel::NotificationRow StoreAccessPanel::notificationRow() const
{
    const ActivityNotifications &notifications = m_activities.notifications();
    const bool native = notifications.nativeNotificationsEnabled();
    const std::optional<NativeNotifications::Authorization> access = notifications.notificationAccess();
    // Nothing to allow while there is no server to show them: only stopping changes the switch.
    if (access == NativeNotifications::Authorization::unavailable)
        return {notifications.notificationAuthorization(), false, native};
    // Access is still granted but the switch is off, so the authorization text alone would not
    // show that notifications were stopped.
    if (access && ActivityNotifications::mayNotify(*access) && !native)
        return {QStringLiteral("Stopped"), true, false};
    return {notifications.notificationAuthorization(), !native, native};
}

bool StoreAccessPanel::nativeNotificationsEnabled() const
{
    return m_activities.notifications().nativeNotificationsEnabled();
}

std::optional<QString> StoreAccessPanel::activityError() const { return m_activities.lastError(); }

std::optional<QString> StoreAccessPanel::activityNotice() const { return m_activities.lastNotice(); }

void StoreAccessPanel::requestCalendarAccess() { m_activities.calendarActivity().requestCalendarAccess(); }

void StoreAccessPanel::refreshCalendar() { m_activities.calendarActivity().refreshCalendar(); }

void StoreAccessPanel::requestNotificationAccess() { m_activities.notifications().requestNotificationAccess(); }

// Turns off only the application's switch; while access still permits notifying, notificationRow()
// then gives "Stopped".
void StoreAccessPanel::stopNativeNotifications() { m_activities.notifications().setNativeNotificationsEnabled(false); }

void StoreAccessPanel::requestMirroringAccess() { m_mirror.requestAccess(); }
