/*
 * Converts permission statuses to and from text, both ways through the header's single table.
 */
#include "Platform/CalendarAuthorization.h"

QString toString(CalendarAuthorizationStatus value) { return CalendarAuthorizationStatusTexts.toText(value); }

bool fromString(QStringView text, CalendarAuthorizationStatus *out)
{
    return CalendarAuthorizationStatusTexts.read(text, out);
}
