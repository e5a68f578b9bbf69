// Feeds arbitrary bytes to the forecast service's reply reader and makes the forecast rows of
// what it accepts, as the weather controller does for each reply.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Services/Weather/WeatherController.h"
#include "Services/Weather/WeatherResponse.h"

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("weather-reply")
{
    const auto decoded = WeatherResponse::decode(FuzzSupport::bytesOf(data, size));
    const auto *response = std::get_if<WeatherResponse>(&decoded);
    if (!response) {
        check(!std::get<WeatherResponse::DecodeError>(decoded).message.isEmpty());
        return 0;
    }
    const WeatherController::Forecast forecast = WeatherController::forecast(*response,
                                                                             FuzzSupport::FixedClock().now());
    check(forecast.hours.size() <= 24 && forecast.days.size() <= 7);
    return 0;
}
