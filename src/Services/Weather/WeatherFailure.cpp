/*
 * Turns a WeatherFailure into its user-facing sentence, choosing by kind and, for HTTP failures,
 * by status.
 */
#include "Services/Weather/WeatherFailure.h"

QString WeatherFailure::description() const
{
    switch (kind) {
    case Kind::http:
        // Status 429 means too many requests, so it advises a short wait; another status, say 503,
        // is shown by its number.
        if (status == 429)
            return QStringLiteral("Open-Meteo's request limit was reached. Try again in a few minutes.");
        return QStringLiteral("Open-Meteo is unavailable (HTTP %1). Try again later.").arg(status);
    case Kind::invalidResponse:
        return QStringLiteral("Open-Meteo returned an invalid weather response. Try again later.");
    case Kind::responseTooLarge:
        return QStringLiteral("Open-Meteo returned more than the 64 KiB weather response limit. Try again later.");
    }
    // Each enumerator returns above, so only a value outside the enum could arrive here.
    Q_UNREACHABLE();
    return {};
}
