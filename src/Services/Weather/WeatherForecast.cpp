/*
 * Turns a decoded reply into display rows and maps weather codes to names and symbols. forecast()
 * first needs a usable named zone and UTC offset, then builds the hourly and daily lists
 * independently, so one can be empty while the other is filled. Entries with an unusable time are
 * skipped, while a bad value inside an accepted row just becomes missing. A last pass over the
 * finished rows decides whether the user is told that data is lacking. Nothing is kept between
 * calls, and the current moment is passed in.
 */
#include "Services/Weather/WeatherForecast.h"

#include "Models/TimeZones.h"
#include "Services/Weather/WeatherResponse.h"

#include <cmath>
#include <limits>

namespace {

// Limits on what the reply may list, as opposed to the row counts below, which limit what is
// shown. A longer list is discarded whole, not cut: 49 hourly entries give no hours.
constexpr qsizetype MaximumHourlyEntries = 48;
constexpr qsizetype MaximumDailyEntries = 16;
constexpr qsizetype HourRows = 24;
constexpr qsizetype DayRows = 7;
// These are in seconds and held as doubles, so they can be compared directly with the reply's Unix
// times: 2 × 86,400 and 9 × 86,400.
constexpr double TwoDays = 172'800;
constexpr double NineDays = 777'600;
constexpr double OneHour = 3'600;
constexpr double OneDay = 86'400;
// 18 hours in seconds, applied in both directions from UTC.
constexpr qint64 MaximumOffset = 64'800;

QString unknownConditions() { return QStringLiteral("Unknown conditions"); }

QDateTime unixDate(double seconds)
{
    // Rounds to the nearest millisecond. Callers must have checked that the value is finite and
    // near a plausible time, since llround has no meaningful result outside the 64-bit range.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), Qt::UTC);
}

// Both ends are included, which lets a probability of exactly 0 or 100 through.
bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

// A value out of range is treated as missing, not clamped: with limits 0 and 100, a probability of
// 101 gives none instead of 100.
std::optional<double> checked(const std::optional<double> &value, double low, double high)
{
    if (value && within(*value, low, high))
        return value;
    return std::nullopt;
}

// Dividing as a double keeps the fraction: 1,500 ms becomes 1.5 s.
double unixSeconds(const QDateTime &date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

} // namespace

WeatherForecast::Condition WeatherForecast::condition(qint64 code, bool isDay)
{
    // Tested as unsigned first, so every negative code (and the -1 of a missing one) is unknown.
    if (quint64(code) > 99)
        return {unknownConditions(), QStringLiteral("cloud")};
    switch (code) {
    case 0:
        return {QStringLiteral("Clear"), isDay ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.stars.fill")};
    case 1:
        return {QStringLiteral("Mostly clear"), isDay ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.fill")};
    case 2:
        return {QStringLiteral("Partly cloudy"),
                isDay ? QStringLiteral("cloud.sun.fill") : QStringLiteral("cloud.moon.fill")};
    case 3:
        return {QStringLiteral("Overcast"), QStringLiteral("cloud.fill")};
    case 45:
        return {QStringLiteral("Fog"), QStringLiteral("cloud.fog.fill")};
    case 48:
        return {QStringLiteral("Freezing fog"), QStringLiteral("cloud.fog.fill")};
    case 51:
        return {QStringLiteral("Light drizzle"), QStringLiteral("cloud.drizzle.fill")};
    case 53:
        return {QStringLiteral("Drizzle"), QStringLiteral("cloud.drizzle.fill")};
    case 55:
        return {QStringLiteral("Heavy drizzle"), QStringLiteral("cloud.drizzle.fill")};
    case 56:
    case 57:
        return {QStringLiteral("Freezing drizzle"), QStringLiteral("cloud.sleet.fill")};
    case 61:
        return {QStringLiteral("Light rain"), QStringLiteral("cloud.rain.fill")};
    case 63:
        return {QStringLiteral("Rain"), QStringLiteral("cloud.rain.fill")};
    case 65:
        return {QStringLiteral("Heavy rain"), QStringLiteral("cloud.heavyrain.fill")};
    case 66:
    case 67:
        return {QStringLiteral("Freezing rain"), QStringLiteral("cloud.sleet.fill")};
    case 71:
        return {QStringLiteral("Light snow"), QStringLiteral("cloud.snow.fill")};
    case 73:
        return {QStringLiteral("Snow"), QStringLiteral("cloud.snow.fill")};
    case 75:
        return {QStringLiteral("Heavy snow"), QStringLiteral("cloud.snow.fill")};
    case 77:
        return {QStringLiteral("Snow grains"), QStringLiteral("cloud.snow.fill")};
    case 80:
        return {QStringLiteral("Light rain showers"), QStringLiteral("cloud.rain.fill")};
    case 81:
        return {QStringLiteral("Rain showers"), QStringLiteral("cloud.rain.fill")};
    case 82:
        return {QStringLiteral("Heavy rain showers"), QStringLiteral("cloud.heavyrain.fill")};
    case 85:
    case 86:
        return {QStringLiteral("Snow showers"), QStringLiteral("cloud.snow.fill")};
    case 95:
        return {QStringLiteral("Thunderstorm"), QStringLiteral("cloud.bolt.rain.fill")};
    case 96:
    case 99:
        return {QStringLiteral("Thunderstorm with hail"), QStringLiteral("cloud.bolt.rain.fill")};
    case 97:
        return {QStringLiteral("Heavy thunderstorm"), QStringLiteral("cloud.bolt.rain.fill")};
    // Codes from 0 to 99 without an entry, such as 4 or 50, get the same answer as those refused
    // by the range test above.
    default:
        return {unknownConditions(), QStringLiteral("cloud")};
    }
}

WeatherForecast::Forecast WeatherForecast::forecast(const WeatherResponse &response, const QDateTime &now)
{
    // Both zones must be usable: the offset zone cuts the service's days, the named zone places
    // each day's noon.
    const auto &zoneName = response.timezone;
    // Without a zone name this stays a default QTimeZone, which is invalid, so a missing name and
    // an unusable one are caught by the same test below.
    const QTimeZone namedZone = zoneName ? TimeZones::zone(*zoneName) : QTimeZone();
    if (!namedZone.isValid() || !response.utcOffset || *response.utcOffset < -MaximumOffset
        || *response.utcOffset > MaximumOffset) {
        // The result names UTC and has no rows at all, because days cannot be placed without a
        // zone; the notice is the only content.
        return {QStringLiteral("UTC"),
                {},
                {},
                QStringLiteral("The forecast time zone is unavailable. Try refreshing later.")};
    }
    const qint64 offset = *response.utcOffset;
    const double nowSeconds = unixSeconds(now);

    Forecast result;
    result.zone = *zoneName;

    if (const auto &hourly = response.hourly) {
        const qsizetype count = hourly->time.size();
        // The arrays are parallel and read by a common index, so their lengths must agree before
        // the loop. A single mismatch drops all the hours, since it would be unclear which value
        // belongs to which time.
        if (count >= 1 && count <= MaximumHourlyEntries && hourly->temperature.size() == count
            && hourly->code.size() == count && hourly->isDay.size() == count && hourly->precipitation.size() == count) {
            // Starting at minus infinity lets the first finite time pass the strictly-increasing
            // test.
            double last = -std::numeric_limits<double>::infinity();
            // Counts accepted rows, not entries read, so skipped entries do not use up the 24
            // places.
            for (qsizetype i = 0; i < count && result.hours.size() < HourRows; ++i) {
                const double t = hourly->time[i];
                // Duplicate or backward times fail the comparison with the last accepted one,
                // which keeps the rows in strict order. The lower bound is taken from the
                // observation, not from now: with an observation at 10:15 the limit is 09:15, so
                // the 10:00 entry stays and the 09:00 entry goes.
                if (!std::isfinite(t) || !(t > last) || t < response.current.time - OneHour || t > nowSeconds + TwoDays)
                    continue;
                const std::optional<qint64> &isDay = hourly->isDay[i];
                // The day flag must be exactly 0 or 1. If it is missing or is, say, 2, the code is
                // not looked up and the row shows unknown conditions, because the symbol could not
                // be chosen reliably.
                const Condition looked = (!isDay || (*isDay != 0 && *isDay != 1))
                    ? condition(-1, false)
                    : condition(hourly->code[i].value_or(-1), *isDay == 1);
                // Bad temperatures or probabilities leave the row in place with a gap, and the gap
                // later triggers the notice.
                result.hours.append(WeatherHour{unixDate(t), checked(hourly->temperature[i], -150, 100), looked.name,
                                                looked.symbol, checked(hourly->precipitation[i], 0, 100)});
                last = t;
            }
        }
    }

    if (const auto &daily = response.daily) {
        const qsizetype count = daily->time.size();
        // An empty list passes this test and simply yields no days. Daylight duration is left out
        // because it is optional and judged separately.
        if (count <= MaximumDailyEntries && daily->minimum.size() == count && daily->maximum.size() == count
            && daily->code.size() == count && daily->precipitation.size() == count && daily->sunrise.size() == count
            && daily->sunset.size() == count) {
            // A daylight array of the wrong length costs only the daylight values, whereas a
            // mismatch in the arrays above costs all the days.
            const bool hasDaylight = daily->daylightDuration && daily->daylightDuration->size() == count;
            double last = -std::numeric_limits<double>::infinity();
            for (qsizetype i = 0; i < count && result.days.size() < DayRows; ++i) {
                const double t = daily->time[i];
                // The window opens two days before now, so the current day's entry can pass
                // although its time has already gone by.
                if (!std::isfinite(t) || !(t > last) || t < nowSeconds - TwoDays || t > nowSeconds + NineDays)
                    continue;
                // Set before the noon check, so a later entry with the same time is still refused
                // when this one yields no row.
                last = t;
                // The service's calendar day of t, at noon in the place's own zone.
                const QDate day = QDateTime::fromSecsSinceEpoch(qint64(std::floor(t)) + offset, Qt::UTC).date();
                // Adding the offset and reading the sum as UTC gives the local calendar day. For t
                // = 82,800 (23:00 UTC) and an offset of 3,600 the sum is 86,400, midnight of the
                // next day, so the row belongs to that next day. Without the offset it would land
                // one day early.
                const QDateTime noon(day, QTime(12, 0), namedZone);
                if (!noon.isValid())
                    continue;

                WeatherDay row;
                row.date = noon;
                // A daily row has no day flag, so it takes the daytime symbol.
                const Condition looked = condition(daily->code[i].value_or(-1), true);
                row.condition = looked.name;
                row.symbol = looked.symbol;
                row.minimum = checked(daily->minimum[i], -150, 100);
                row.maximum = checked(daily->maximum[i], -150, 100);
                // When the maximum is below the minimum there is no telling which one is wrong, so
                // both are dropped; equal values are kept.
                if (row.minimum && row.maximum && *row.maximum < *row.minimum) {
                    row.minimum.reset();
                    row.maximum.reset();
                }
                if (hasDaylight)
                    row.daylightDuration = checked((*daily->daylightDuration)[i], 0, OneDay);
                // Accepts a time only when it is positive and less than two days from the day's
                // own time t, so a zero or a stray timestamp counts as missing.
                const auto sunTime = [t](const std::optional<double> &value) -> std::optional<QDateTime> {
                    if (value && std::isfinite(*value) && *value > 0 && std::fabs(*value - t) < TwoDays)
                        return unixDate(*value);
                    return std::nullopt;
                };
                row.sunrise = sunTime(daily->sunrise[i]);
                row.sunset = sunTime(daily->sunset[i]);
                // Daylight of exactly 0 or 86,400 seconds means the sun does not rise or does not
                // set that day, so any times sent along are removed. The exact comparison works
                // because checked() lets both ends through unchanged.
                if (row.daylightDuration && (*row.daylightDuration == 0 || *row.daylightDuration == OneDay)) {
                    row.sunrise.reset();
                    row.sunset.reset();
                } else if (row.sunrise && row.sunset
                           && (*row.sunset <= *row.sunrise
                               || row.sunrise->msecsTo(*row.sunset) >= qint64(OneDay) * 1000)) {
                    // The pair contradicts itself here: sunset is not after sunrise, or lies
                    // 86,400,000 ms or more behind it. Both go, as neither is known to be the
                    // right one.
                    row.sunrise.reset();
                    row.sunset.reset();
                }
                row.precipitationProbability = checked(daily->precipitation[i], 0, 100);
                result.days.append(row);
            }
        }
    }

    // Short lists count as incomplete, as does any row lacking a temperature, a probability or a
    // known condition. Missing sunrise, sunset or daylight does not count, since those are
    // legitimately absent on some days.
    bool incomplete = result.hours.size() < HourRows || result.days.size() < DayRows;
    for (const WeatherHour &hour : std::as_const(result.hours))
        incomplete = incomplete || !hour.temperature || !hour.precipitationProbability
            || hour.condition == unknownConditions();
    // Conditions are compared by their text, so condition() and these loops must share
    // unknownConditions().
    for (const WeatherDay &day : std::as_const(result.days))
        incomplete = incomplete || !day.minimum || !day.maximum || !day.precipitationProbability
            || day.condition == unknownConditions();
    if (incomplete)
        result.notice = QStringLiteral("Some forecast data is unavailable. Try refreshing later.");
    return result;
}
