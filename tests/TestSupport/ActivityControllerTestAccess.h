#pragma once

#include "Services/Activities/ActivityController.h"

#include "Models/MivoCalendarSystem.h"

// Puts a calendar activity in place as the controller's own work would, for
// tests of what the panel makes of them.
class ActivityControllerTestAccess
{
public:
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
};
