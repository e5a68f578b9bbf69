#include "Platform/CalendarAuthorization.h"

QString toString(CalendarAuthorizationStatus status)
{
    switch (status) {
    case CalendarAuthorizationStatus::notDetermined:
        return QStringLiteral("notDetermined");
    case CalendarAuthorizationStatus::restricted:
        return QStringLiteral("restricted");
    case CalendarAuthorizationStatus::denied:
        return QStringLiteral("denied");
    case CalendarAuthorizationStatus::fullAccess:
        return QStringLiteral("fullAccess");
    case CalendarAuthorizationStatus::writeOnly:
        return QStringLiteral("writeOnly");
    }
    return {};
}

bool fromString(QStringView text, CalendarAuthorizationStatus *out)
{
    for (const auto status : {CalendarAuthorizationStatus::notDetermined, CalendarAuthorizationStatus::restricted,
                              CalendarAuthorizationStatus::denied, CalendarAuthorizationStatus::fullAccess,
                              CalendarAuthorizationStatus::writeOnly}) {
        if (text == toString(status)) {
            *out = status;
            return true;
        }
    }
    return false;
}
