#pragma once

#include "Models/WeatherState.h"
#include "Models/WeatherWidgetData.h"
#include "Ui/Weather/WeatherPalette.h"

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <optional>

class QBoxLayout;
class QLayout;

// The small weather block of one widget style: the current conditions with today's high and low,
// the next sunrise or sunset with the daylight arc and today's sun times, or the chance of
// precipitation with its bar and the next hours. Built from its values once; the owner makes a
// new one when they change. Every time and day is in the forecast place's zone.
class WeatherSummary final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherSummary)

public:
    // compact: the lock screen's smaller form (with the hour strip in the conditions style);
    // showsLocation adds the place's name.
    WeatherSummary(const WeatherState &state, const WeatherWidgetData &data, bool compact, bool showsLocation,
                   QWidget *parent = nullptr, const WeatherPalette &palette = WeatherPalette::lockScreen());

    const WeatherState &state() const { return m_state; }
    const WeatherWidgetData &data() const { return m_data; }
    bool compact() const { return m_compact; }
    bool showsLocation() const { return m_showsLocation; }

    // A temperature as a whole number of degrees; "—" when it is missing or not finite.
    static QString degrees(std::optional<double> celsius);
    // A chance in percent as the locale writes a whole number (ties to even), followed by "%";
    // "—" when it is missing or outside 0 to 100.
    static QString percentText(std::optional<double> percent, const QLocale &locale = QLocale());
    // The hour and minute of a date in the place's zone (UTC when the zone is unknown).
    static QString timeText(const QDateTime &date, const QString &timeZoneId, const QLocale &locale = QLocale());
    // The hour alone, with the day-period marker where the locale uses one.
    static QString hourText(const QDateTime &date, const QString &timeZoneId, const QLocale &locale = QLocale());
    // "Today", "Tomorrow", or the abbreviated weekday, month and day, by the calendar days of
    // the place's zone as seen from asOf.
    static QString eventDay(const QDateTime &date, const QDateTime &asOf, const QString &timeZoneId,
                            const QLocale &locale = QLocale());
    // The zone's abbreviation at a date, or "Location time" when it has none.
    static QString zoneLabel(const QDateTime &date, const QString &timeZoneId);
    // The zone the identifier names, UTC when it names none.
    static QString placeZone(const QString &timeZoneId);

private:
    void buildConditions(QBoxLayout *column);
    void buildSun(QBoxLayout *column);
    void buildPrecipitation(QBoxLayout *column);
    void addLocation(QBoxLayout *column);
    QLayout *hourStrip(const QList<WeatherHour> &rows, bool precipitation);
    QWidget *sunTime(const QString &label, const std::optional<QDateTime> &date);
    qreal sized(qreal compactSize, qreal fullSize) const { return m_compact ? compactSize : fullSize; }

    WeatherState m_state;
    WeatherWidgetData m_data;
    bool m_compact;
    bool m_showsLocation;
    WeatherPalette m_palette;
    QString m_zone;
};
