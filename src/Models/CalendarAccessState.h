#pragma once

#include "Base/EnumText.h"

#include <QtCore/QString>

// Where the calendar's access stands: the platform's answer, or why the calendar is not read at
// all. Decisions compare the value; its words exist only to be shown and published.
enum class CalendarAccessState {
    notRequested,
    restricted,
    denied,
    authorized,
    writeOnly,
    unavailable,
    disabled,
    needsReview
};

// The words of each state, the one place they are written; the state's `calendarAuthorization`
// member publishes them as they are.
inline constexpr auto CalendarAccessTexts = enumText<CalendarAccessState>(
    {{CalendarAccessState::notRequested, u"Not requested"},
     {CalendarAccessState::restricted, u"Restricted"},
     {CalendarAccessState::denied, u"Denied"},
     {CalendarAccessState::authorized, u"Authorized"},
     {CalendarAccessState::writeOnly, u"Write-only \u2014 reading unavailable"},
     {CalendarAccessState::unavailable, u"Unavailable"},
     {CalendarAccessState::disabled, u"Disabled"},
     {CalendarAccessState::needsReview, u"Saved calendar settings need review"}});

inline QString calendarAccessText(CalendarAccessState state) { return CalendarAccessTexts.toText(state); }
