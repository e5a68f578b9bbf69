// Feeds arbitrary bytes as "weather-location.json" to a new weather controller, which restores
// the saved place from it. A place it takes has usable coordinates and a bounded name.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Services/Weather/WeatherController.h"

#include <cmath>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("weather-place")
{
    const QString directory = FuzzSupport::scratchDirectory();
    FuzzSupport::writeFile(directory + QStringLiteral("/weather-location.json"), FuzzSupport::bytesOf(data, size));
    FuzzSupport::FixedClock clock;
    FuzzSupport::IdleScheduler scheduler;
    WeatherController weather(clock, scheduler, nullptr, BundleInfo{}, directory);
    if (const auto &place = weather.selection()) {
        check(std::isfinite(place->latitude) && std::fabs(place->latitude) <= 90);
        check(std::isfinite(place->longitude) && std::fabs(place->longitude) <= 180);
        check(place->name.size() <= 1024);
    }
    return 0;
}
