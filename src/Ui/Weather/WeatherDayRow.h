#pragma once

#include "Models/WeatherState.h"
#include "Ui/Weather/WeatherPalette.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include <optional>

// One day of the 7-day list: its label, symbol, chance of precipitation, low and high, and a
// bar placing the day's span on the scale shared by every day shown.
class WeatherDayRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherDayRow)
public:
    WeatherDayRow(const WeatherDay &day, const QList<WeatherDay> &days, bool today, const QString &timeZoneId,
                  const WeatherPalette &palette, QWidget *parent = nullptr);

    // The scale: the lowest low and highest high among the days (0 and 1 when none has one).
    static double lower(const QList<WeatherDay> &days);
    static double upper(const QList<WeatherDay> &days);

    // Where the coloured part of a bar `width` wide lies: its offset from the leading edge and
    // its width. None when the day lacks its low or high. The scale spans at least one degree,
    // and the mark is at least 3 points wide and never leaves the bar.
    struct Span
    {
        double offset = 0;
        double width = 0;
        bool operator==(const Span &) const = default;
    };
    static std::optional<Span> span(std::optional<double> minimum, std::optional<double> maximum, double lower,
                                    double upper, double width);

    // "Today", or the abbreviated weekday of the day in the place's zone.
    static QString dayLabel(const WeatherDay &day, bool today, const QString &timeZoneId);
};
