#pragma once

#include "Models/ActivityModels.h"

#include <QtCore/QtGlobal>

// The calendar event the panel shows as its activity: one in progress, or one starting soon.
struct EventActivity
{
    enum class Phase { current, startingSoon };

    CalendarEvent event;
    Phase phase = Phase::current;
    // Whole seconds to the event's end (current) or start (starting soon), rounded up; never negative.
    qint64 remainingSeconds = 0;

    bool operator==(const EventActivity &) const = default;
};
