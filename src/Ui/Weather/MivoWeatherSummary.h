#pragma once

#include "Models/WeatherState.h"
#include "Models/WeatherWidgetData.h"

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <optional>

// The small weather block of one widget style: the current conditions and temperature, the
// next sunrise or sunset, or the chance of precipitation. Built from its values once; the owner
// makes a new one when they change. Times are in the forecast place's zone.
class MivoWeatherSummary final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoWeatherSummary)

public:
    MivoWeatherSummary(const WeatherState &state, const WeatherWidgetData &data, bool compact, bool showsLocation,
                       QWidget *parent = nullptr);

    const WeatherState &state() const { return m_state; }
    const WeatherWidgetData &data() const { return m_data; }
    bool compact() const { return m_compact; }
    bool showsLocation() const { return m_showsLocation; }

    // A chance in percent as the locale writes a whole number, followed by "%"; "—" when it is
    // missing or outside 0 to 100.
    static QString percentText(std::optional<double> percent, const QLocale &locale = QLocale());
    // The hour and minute of a date in the place's zone (UTC when the zone is unknown).
    static QString timeText(const QDateTime &date, const QString &timeZoneId, const QLocale &locale = QLocale());

private:
    void buildConditions();
    void buildSun();
    void buildPrecipitation();
    void addLocation();
    qreal size(qreal compactSize, qreal fullSize) const { return m_compact ? compactSize : fullSize; }

    WeatherState m_state;
    WeatherWidgetData m_data;
    bool m_compact;
    bool m_showsLocation;
};
