/*
 * Converts event and attendee statuses to and from text; each enum has its own table, so the type
 * of `out` decides which "tentative" is meant.
 */
#include "Platform/CalendarStore.h"

QString toString(CalendarEventStatus value) { return CalendarEventStatusTexts.toText(value); }

bool fromString(QStringView text, CalendarEventStatus *out) { return CalendarEventStatusTexts.read(text, out); }

QString toString(CalendarParticipantStatus value) { return CalendarParticipantStatusTexts.toText(value); }

bool fromString(QStringView text, CalendarParticipantStatus *out)
{
    return CalendarParticipantStatusTexts.read(text, out);
}
