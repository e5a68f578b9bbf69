#pragma once

#include "Models/WeatherState.h"
#include "Ui/Weather/WeatherPalette.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtWidgets/QWidget>

// The forecast of the weather card for one moment: a scrolling strip of up to 24 hours and a
// list of up to 7 days, each headed by its title and the place's zone.
class WeatherForecastView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherForecastView)
public:
    WeatherForecastView(const WeatherState &state, const QDateTime &now, const WeatherPalette &palette,
                        QWidget *parent = nullptr);

    // The rows shown at now: hours until an hour after their time, days from today on.
    static QList<WeatherHour> shownHours(const WeatherState &state, const QDateTime &now);
    static QList<WeatherDay> shownDays(const WeatherState &state, const QDateTime &now);
    // Both dates on one calendar day of the place's zone.
    static bool isToday(const QDateTime &date, const QDateTime &now, const QString &timeZoneId);
    // The zone's abbreviation now, or its identifier when it has none.
    static QString zoneHeading(const QString &timeZoneId, const QDateTime &now);

    const QList<WeatherHour> &hours() const { return m_hours; }
    const QList<WeatherDay> &days() const { return m_days; }

private:
    QWidget *heading(const QString &title, const QString &zone);
    QWidget *hourlyCell(const WeatherHour &hour);

    WeatherPalette m_palette;
    QString m_zone;
    QList<WeatherHour> m_hours;
    QList<WeatherDay> m_days;
};
