/*
 * Converts authorization statuses to and from text through one shared table, so both directions
 * agree.
 */
#include "Platform/LocationService.h"

QString toString(LocationAuthorizationStatus value) { return LocationAuthorizationStatusTexts.toText(value); }

bool fromString(QStringView text, LocationAuthorizationStatus *out)
{
    return LocationAuthorizationStatusTexts.read(text, out);
}
