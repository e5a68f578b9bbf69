/*
 * Supplies the fixed wording, header symbols, freshness test and animation duration for the lock
 * screen's weather, as functions that work from their arguments alone.
 */
#include "Ui/LockScreen/MivoLockWeatherContent.h"

#include "Models/MivoPreferences.h"
#include "Models/WeatherState.h"
#include "Ui/Common/MivoMotion.h"

#include <cmath>

MivoWeatherStyle MivoLockWeatherContent::style(QStringView preference)
{
    // This default is what comes back if fromString() writes nothing.
    MivoWeatherStyle style = MivoWeatherStyle::conditions;
    fromString(preference, &style);
    return style;
}

MivoLockWeatherContent::Header MivoLockWeatherContent::header(MivoWeatherStyle style, const WeatherState &state)
{
    switch (style) {
    case MivoWeatherStyle::conditions:
        // Only this style looks at the state; the other two have fixed symbols.
        return {QStringLiteral("Conditions"), state.available ? state.symbol : QStringLiteral("cloud.sun")};
    case MivoWeatherStyle::sun:
        return {QStringLiteral("Sun"), QStringLiteral("sun.max")};
    case MivoWeatherStyle::precipitation:
        return {QStringLiteral("Precipitation"), QStringLiteral("umbrella")};
    }
    // Every style needs a case above, since reaching this point is undefined behaviour.
    Q_UNREACHABLE();
    return {};
}

bool MivoLockWeatherContent::isFresh(const std::optional<QDateTime> &updatedAt, const QDateTime &now)
{
    // msecsTo() returns 0 for an invalid date, which would pass below as a brand-new update.
    if (!updatedAt || !updatedAt->isValid() || !now.isValid())
        return false;
    // Age in seconds, negative for a time stamp ahead of now: one 2.5 seconds ahead gives -2.5 and
    // is fresh only if MaximumFutureSkew is at least 2.5. Both limits are inclusive.
    const double age = double(updatedAt->msecsTo(now)) / 1000.0;
    return std::isfinite(age) && age >= -MaximumFutureSkew && age <= MaximumFreshAge;
}

QStringList MivoLockWeatherContent::attributionLines(bool fresh)
{
    return {fresh ? QStringLiteral("Open-Meteo · CC BY 4.0") : QStringLiteral("Saved weather · Open-Meteo · CC BY 4.0"),
            QStringLiteral("https://open-meteo.com/"), QStringLiteral("https://creativecommons.org/licenses/by/4.0/"),
            QStringLiteral("Model forecast summarized; values rounded.")};
}

QString MivoLockWeatherContent::statusLine(bool isLoading)
{
    return isLoading ? QStringLiteral("Loading weather…") : QStringLiteral("Weather unavailable");
}

// Reduced motion gives no duration at all, rather than a duration of zero.
std::optional<double> MivoLockWeatherContent::motion(const MivoPreferences &preferences)
{
    if (preferences.reduceMotion)
        return std::nullopt;
    return MivoMotion::duration(preferences, false, std::nullopt);
}
