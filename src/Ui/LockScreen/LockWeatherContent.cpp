/*
 * Supplies the weather section with its style, header, freshness verdict, attribution and
 * animation length, all computed from the arguments without stored state. The caller passes the
 * result of isFresh() to attributionLines(), which changes only the first line.
 */
#include "Ui/LockScreen/LockWeatherContent.h"

#include "Models/Preferences.h"
#include "Models/WeatherState.h"
#include "Ui/Common/Motion.h"

#include <cmath>

WeatherStyle LockWeatherContent::style(QStringView preference)
{
    // This initial value is the fallback that remains when the text names no style.
    WeatherStyle style = WeatherStyle::conditions;
    fromString(preference, &style);
    return style;
}

LockWeatherContent::Header LockWeatherContent::header(WeatherStyle style, const WeatherState &state)
{
    switch (style) {
    case WeatherStyle::conditions:
        return {QStringLiteral("Conditions"), state.available ? state.symbol : QStringLiteral("cloud.sun")};
    case WeatherStyle::sun:
        return {QStringLiteral("Sun"), QStringLiteral("sun.max")};
    case WeatherStyle::precipitation:
        return {QStringLiteral("Precipitation"), QStringLiteral("umbrella")};
    }
    Q_UNREACHABLE();
    return {};
}

bool LockWeatherContent::isFresh(const std::optional<QDateTime> &updatedAt, const QDateTime &now)
{
    if (!updatedAt || !updatedAt->isValid() || !now.isValid())
        return false;
    // Age is positive for a past update. One stamped 10 minutes ahead of now has age -600 and is
    // still fresh, which tolerates clocks that disagree; one 3601 seconds old is not.
    const double age = double(updatedAt->msecsTo(now)) / 1000.0;
    return std::isfinite(age) && age >= -MaximumFutureSkew && age <= MaximumFreshAge;
}

QStringList LockWeatherContent::attributionLines(bool fresh)
{
    return {fresh ? QStringLiteral("Open-Meteo · CC BY 4.0") : QStringLiteral("Saved weather · Open-Meteo · CC BY 4.0"),
            QStringLiteral("https://open-meteo.com/"), QStringLiteral("https://creativecommons.org/licenses/by/4.0/"),
            QStringLiteral("Model forecast summarized; values rounded.")};
}

QString LockWeatherContent::statusLine(bool isLoading)
{
    return isLoading ? QStringLiteral("Loading weather…") : QStringLiteral("Weather unavailable");
}

std::optional<double> LockWeatherContent::motion(const Preferences &preferences)
{
    // Only the preference is checked here; the section applies the system's own setting
    // separately.
    if (preferences.reduceMotion)
        return std::nullopt;
    return Motion::duration(preferences, false, std::nullopt);
}
