#pragma once

#include "Services/Activities/ActivityController.h"

#include "Models/MivoCalendarSystem.h"

// Puts a timer run or a calendar activity in place as the controller's own work would, for
// tests of what the panel makes of them.
class ActivityControllerTestAccess
{
public:
    static void setTimer(ActivityController &activities, const MivoTimerState &timer, const QUuid &run)
    {
        Q_EMIT activities.objectWillChange();
        activities.m_timer = timer;
        activities.m_timerActivityIdentifier = run;
        Q_EMIT activities.timerChanged(activities.m_timer);
    }

    // Day arithmetic in this calendar instead of the machine's.
    static void setCalendar(ActivityController &activities, const MivoCalendarSystem &calendar)
    {
        activities.m_currentCalendar = [calendar] { return calendar; };
    }

    static void setEventActivity(ActivityController &activities, const std::optional<MivoEventActivity> &activity)
    {
        Q_EMIT activities.objectWillChange();
        activities.m_eventActivity = activity;
        Q_EMIT activities.eventActivityChanged(activities.m_eventActivity);
    }

    // Native delivery as a granted permission leaves it, without a packaged application.
    static void setNativeNotificationsEnabled(ActivityController &activities, bool enabled)
    {
        Q_EMIT activities.objectWillChange();
        activities.m_nativeNotificationsEnabled = enabled;
        Q_EMIT activities.nativeNotificationsEnabledChanged(enabled);
    }
};
