/*
 * Derives the weather widget's content from a forecast snapshot and one instant, all in the
 * constructor. It first finds today's row in the forecast's zone, since the sun condition, the
 * day's chance of precipitation and the daylight progress depend on it, then picks the hour rows
 * and the next sun event. Results without data keep their defaults. The remaining functions
 * convert the content and its enumerations to JSON or text.
 */
#include "Models/WeatherWidgetData.h"

#include "Models/TimeZones.h"

#include <algorithm>
#include <cmath>

namespace {

// These bounds limit how many leading rows are examined, so rows beyond them never affect the
// result.
constexpr qsizetype ConsideredDays = 7;
constexpr qsizetype ConsideredHours = 24;
constexpr qsizetype ShownHours = 3;
constexpr qint64 HourSeconds = 3600;

} // namespace

QString toString(WeatherSunCondition value) { return WeatherSunConditionTexts.toText(value); }

bool fromString(QStringView text, WeatherSunCondition *out) { return WeatherSunConditionTexts.read(text, out); }

QString toString(WeatherSunEvent::Kind value) { return WeatherSunEventKindTexts.toText(value); }

bool fromString(QStringView text, WeatherSunEvent::Kind *out) { return WeatherSunEventKindTexts.read(text, out); }

WeatherWidgetData::WeatherWidgetData(const WeatherState &state, WeatherStyle style, const QDateTime &at)
    : asOf(at),
      style(style)
{
    if (!state.available || !at.isValid())
        return;

    QTimeZone zone = TimeZones::zone(state.timeZoneIdentifier);
    // An unlisted or empty zone name falls back to a zero offset from UTC, so a calendar day can
    // still be determined.
    if (!zone.isValid())
        zone = QTimeZone(0);
    // The day is the forecast location's, not the machine's: 23:30 UTC on the 4th is 01:30 on the
    // 5th in a zone two hours ahead, so the row for the 5th is today.
    const QDate day = at.toTimeZone(zone).date();

    const QList<WeatherDay> days = state.daily.first(std::min(state.daily.size(), ConsideredDays));
    for (const WeatherDay &row : days) {
        if (row.date.isValid() && row.date.toTimeZone(zone).date() == day) {
            today = row;
            break;
        }
    }

    if (today) {
        // 86400 seconds is a full 24 hours. A missing duration equals neither this nor 0 and falls
        // through to the sunrise and sunset test.
        if (today->daylightDuration == 86400.0) {
            sunCondition = WeatherSunCondition::continuousDaylight;
            isDaylight = true;
        } else if (today->daylightDuration == 0.0) {
            sunCondition = WeatherSunCondition::continuousNight;
            isDaylight = false;
        } else if (today->sunrise || today->sunset) {
            sunCondition = WeatherSunCondition::events;
        }
    }

    const QList<WeatherHour> rows = state.hourly.first(std::min(state.hourly.size(), ConsideredHours));
    for (const WeatherHour &row : rows) {
        // A row covers the hour from its date. At 14:20 the 14:00 row ends at 15:00 and is kept,
        // while the 13:00 row is over.
        if (hours.size() < ShownHours && row.date.addSecs(HourSeconds) > at)
            hours.append(row);
        // Here a row covers the hour before its date, so at 14:20 the first one taken is dated
        // 15:00.
        if (precipitationHours.size() < ShownHours && row.date > at)
            precipitationHours.append(row);
    }

    // The chance of the hour under way, else the day's.
    const auto current = std::find_if(precipitationHours.cbegin(), precipitationHours.cend(),
                                      [&](const WeatherHour &row) { return row.date.addSecs(-HourSeconds) <= at; });
    // At 14:20 the 15:00 row is current, as its hour began at 14:00. If the first row were dated
    // 16:00, or had no chance, the day's value would be used.
    if (current != precipitationHours.cend() && current->precipitationProbability) {
        precipitationProbability = current->precipitationProbability;
        precipitationPeriod = QStringLiteral("hour");
    } else if (today && today->precipitationProbability) {
        precipitationProbability = today->precipitationProbability;
        precipitationPeriod = QStringLiteral("day");
    }

    // Looks past today, so after this evening's sunset the next event can be tomorrow's sunrise.
    for (const WeatherDay &row : days) {
        const std::pair<const std::optional<QDateTime> *, WeatherSunEvent::Kind> candidates[] = {
            {&row.sunrise, WeatherSunEvent::Kind::sunrise}, {&row.sunset, WeatherSunEvent::Kind::sunset}};
        for (const auto &[date, kind] : candidates) {
            if (!*date || !(**date > at))
                continue;
            // Strictly earlier only, so of equal dates the one made first stays.
            if (!nextSunEvent || **date < nextSunEvent->date)
                nextSunEvent = WeatherSunEvent{kind, **date};
        }
    }

    // Sunset must be later than sunrise, which keeps the division below away from zero and
    // negative lengths.
    if (today && today->sunrise && today->sunset && *today->sunset > *today->sunrise) {
        const double total = double(today->sunrise->msecsTo(*today->sunset)) / 1000.0;
        const double elapsed = double(today->sunrise->msecsTo(at)) / 1000.0;
        if (std::isfinite(total) && std::isfinite(elapsed)) {
            const double progress = elapsed / total;
            // With sunrise at 06:00 and sunset at 18:00, 09:00 gives 10800 / 43200 = 0.25. Before
            // sunrise the share is negative and becomes 0; after sunset it becomes 1.
            daylightProgress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
            // Sunrise itself counts as daylight and sunset does not. This replaces any value set
            // from the daylight duration above.
            isDaylight = *today->sunrise <= at && at < *today->sunset;
        }
    }
}

std::optional<QJsonObject> toJson(const WeatherWidgetData &data, Json::EncodeError *error, Json::DateStyle dateStyle)
{
    return Json::encodeChecked(data, error, dateStyle);
}

bool fromJson(const QJsonObject &object, WeatherWidgetData *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}
