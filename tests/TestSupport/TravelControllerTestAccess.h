#pragma once

#include "Services/Travel/TravelController.h"

// Puts the controller's state in place as its own work would, for tests of what views and the
// store make of it without a route search.
class TravelControllerTestAccess
{
public:
    static void setRaw(TravelController &travel, const TravelState &state)
    {
        travel.m_rawState = state;
        travel.publishState();
    }
    static const TravelState &raw(const TravelController &travel) { return travel.m_rawState; }
    static void setStatus(TravelController &travel, const QString &status) { travel.setStatus(status); }
    static void setError(TravelController &travel, const std::optional<QString> &message)
    {
        travel.setLastError(message);
    }
    static void setCalculating(TravelController &travel, bool calculating) { travel.setCalculating(calculating); }
    static void setRequestingLocation(TravelController &travel, bool requesting)
    {
        travel.setRequestingLocation(requesting);
    }
    static void save(TravelController &travel) { travel.saveSettings(); }
    static bool hasDeadline(const TravelController &travel) { return travel.m_scheduledDeadline.has_value(); }
    static std::optional<QString> persistenceError(const TravelController &travel) { return travel.m_persistenceError; }
};
