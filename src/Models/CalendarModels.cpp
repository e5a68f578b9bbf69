/*
 * Reads the saved calendar settings key by key into a local record and copies it out only at the
 * end, so a failed read leaves the caller's record untouched. An absent key keeps its default and
 * does not count as a repair.
 */
#include "Models/CalendarModels.h"

#include <QtCore/QJsonArray>

#include <algorithm>
#include <cmath>

bool fromJson(const QJsonObject &object, CalendarSettings *out, Json::DecodeError *error)
{
    CalendarSettings settings;

    const auto exclusions = object.constFind(QLatin1StringView("excludedCalendarIdentifiers"));
    if (exclusions != object.constEnd()) {
        const auto fail = [&] {
            if (error)
                *error = {Json::DecodeError::Kind::TypeMismatch, QStringLiteral("excludedCalendarIdentifiers"),
                          QStringLiteral("Expected a list of calendar identifiers.")};
            return false;
        };
        if (!exclusions->isArray())
            return fail();
        for (const QJsonValue &identifier : exclusions->toArray()) {
            if (!identifier.isString())
                return fail();
            settings.excludedCalendarIdentifiers.append(identifier.toString());
        }
        // Sorting here keeps equal choices equal under the record's memberwise comparison,
        // whatever order the file had.
        settings.excludedCalendarIdentifiers.sort();
        settings.excludedCalendarIdentifiers.removeDuplicates();
    }

    const auto lead = object.constFind(QLatin1StringView("preEventLeadMinutes"));
    if (lead != object.constEnd()) {
        const double minutes = lead->toDouble(std::nan(""));
        // A whole number that a 64-bit integer holds; anything else is unreadable.
        if (lead->isDouble() && std::isfinite(minutes) && minutes == std::floor(minutes) && minutes >= -0x1p63
            && minutes < 0x1p63) {
            // The range test above must come first, because casting a double that the integer
            // cannot hold is undefined. A saved 2000 becomes 1440 and -5 becomes 0, both marked
            // repaired; 12.5 keeps the default 15.
            const qint64 whole = qint64(minutes);
            settings.preEventLeadMinutes = std::clamp<qint64>(whole, 0, CalendarSettings::MaximumLeadMinutes);
            // Plain assignment is enough while no earlier step sets the flag; one added before
            // this would be overwritten.
            settings.repaired = settings.preEventLeadMinutes != whole;
        } else {
            settings.repaired = true;
        }
    }

    const auto alerts = object.constFind(QLatin1StringView("alertsEnabled"));
    if (alerts != object.constEnd()) {
        if (alerts->isBool())
            settings.alertsEnabled = alerts->toBool();
        else
            settings.repaired = true;
    }
    *out = settings;
    return true;
}
