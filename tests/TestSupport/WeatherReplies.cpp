/*
 * Builds a forecast reply as a JSON object whose times all derive from the given moment and UTC
 * offset, while the weather values follow fixed patterns by index. A test usually takes the object
 * from forecast(), alters members with set() and turns the result into compact JSON with bytes().
 * Nothing is kept between calls, so equal arguments give equal replies.
 */
#include "TestSupport/WeatherReplies.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace WeatherReplies {

QJsonObject forecast(const QDateTime &now, const QString &zone, qint64 utcOffset)
{
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    QJsonObject current{{QStringLiteral("time"), double(nowSeconds - 600)},
                        {QStringLiteral("temperature_2m"), 21.4},
                        {QStringLiteral("weather_code"), 2},
                        {QStringLiteral("is_day"), 1},
                        {QStringLiteral("apparent_temperature"), 20.1},
                        {QStringLiteral("relative_humidity_2m"), 63.4},
                        {QStringLiteral("wind_speed_10m"), 14.6}};

    QJsonArray hourTimes, hourTemperatures, hourCodes, hourDays, hourChances;
    // Cut down to a full UTC hour: at 10:25 the first entry is 10:00.
    const qint64 firstHour = nowSeconds - nowSeconds % 3600;
    for (int i = 0; i < 24; ++i) {
        hourTimes.append(double(firstHour + i * 3600));
        hourTemperatures.append(18.0 + i % 6);
        hourCodes.append(i % 3 == 0 ? 61 : 2);
        // Day and night go by position, not by the clock: the first ten hours are day whatever the
        // time is.
        hourDays.append(i < 10 ? 1 : 0);
        hourChances.append(i * 4 % 100);
    }
    const QJsonObject hourly{{QStringLiteral("time"), hourTimes},
                             {QStringLiteral("temperature_2m"), hourTemperatures},
                             {QStringLiteral("weather_code"), hourCodes},
                             {QStringLiteral("is_day"), hourDays},
                             {QStringLiteral("precipitation_probability"), hourChances}};

    QJsonArray dayTimes, minimum, maximum, dayCodes, dayChances, sunrise, sunset, daylight;
    // The offset is added before the division so that the day is the place's own. At 23:30 UTC
    // with an offset of 3600 it is already 00:30 there, so the next day is counted, and its
    // midnight below comes out as 23:00 UTC.
    const qint64 localDays = (nowSeconds + utcOffset) / 86400;
    for (int i = 0; i < 7; ++i) {
        const qint64 midnight = (localDays + i) * 86400 - utcOffset;
        dayTimes.append(double(midnight));
        minimum.append(8.0 + i);
        maximum.append(16.0 + i * 1.5);
        dayCodes.append(i % 2 == 0 ? 3 : 63);
        dayChances.append(10 + i * 10);
        sunrise.append(double(midnight + 6 * 3600 + 1800));
        sunset.append(double(midnight + 19 * 3600));
        // Agrees with the sun times above: 06:30 to 19:00 is 12.5 hours.
        daylight.append(12.5 * 3600);
    }
    const QJsonObject daily{{QStringLiteral("time"), dayTimes},
                            {QStringLiteral("temperature_2m_max"), maximum},
                            {QStringLiteral("temperature_2m_min"), minimum},
                            {QStringLiteral("weather_code"), dayCodes},
                            {QStringLiteral("precipitation_probability_max"), dayChances},
                            {QStringLiteral("sunrise"), sunrise},
                            {QStringLiteral("sunset"), sunset},
                            {QStringLiteral("daylight_duration"), daylight}};

    return QJsonObject{{QStringLiteral("latitude"), 52.52},  {QStringLiteral("longitude"), 13.41},
                       {QStringLiteral("timezone"), zone},   {QStringLiteral("utc_offset_seconds"), double(utcOffset)},
                       {QStringLiteral("current"), current}, {QStringLiteral("hourly"), hourly},
                       {QStringLiteral("daily"), daily}};
}

QByteArray bytes(const QJsonObject &reply) { return QJsonDocument(reply).toJson(QJsonDocument::Compact); }

// Handles one path step per call and recurses for the rest, so a path can be of any depth.
void set(QJsonObject &reply, const QString &path, const QJsonValue &value)
{
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0) {
        if (value.isUndefined())
            reply.remove(path);
        else
            reply.insert(path, value);
        return;
    }
    const QString head = path.left(dot);
    // This is a copy, so the changed object has to be put back below. A missing or non-object
    // member reads as an empty object; setting under it creates it, and removing under it leaves
    // an empty object there.
    QJsonObject inner = reply.value(head).toObject();
    set(inner, path.mid(dot + 1), value);
    reply.insert(head, inner);
}

} // namespace WeatherReplies
