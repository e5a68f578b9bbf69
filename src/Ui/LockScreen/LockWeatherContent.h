#pragma once

#include "Models/WeatherWidgetData.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

struct Preferences;
struct WeatherState;

// The fixed texts of the lock-screen weather section: its header by style, the status line
// without weather, and the attribution whose first line says whether the values are fresh.
class LockWeatherContent final
{
public:
    LockWeatherContent() = delete;

    struct Header
    {
        QString text;
        QString symbol;

        bool operator==(const Header &) const = default;
    };

    // The style named by the weatherStyle preference (exact text); anything else is conditions.
    static WeatherStyle style(QStringView preference);

    static Header header(WeatherStyle style, const WeatherState &state);

    // Fresh while the snapshot's age at now lies from -900 to 3600 seconds inclusive.
    static bool isFresh(const std::optional<QDateTime> &updatedAt, const QDateTime &now);

    // The four attribution lines: provenance, the provider's page, the licence deed and the
    // note on rounding.
    static QStringList attributionLines(bool fresh);

    // Seconds a change of style animates: the panel motion, or none with reduced motion.
    static std::optional<double> motion(const Preferences &preferences);

    // The one line shown while no weather is available.
    static QString statusLine(bool isLoading);

    static constexpr double MaximumFreshAge = 3600;
    static constexpr double MaximumFutureSkew = 900;
};
