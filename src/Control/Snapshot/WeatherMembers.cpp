#include "Control/Snapshot/SnapshotMembers.h"
#include "Models/WeatherWidgetData.h"
#include "Services/Weather/WeatherController.h"
#include "Store/Store.h"

void SnapshotMembers::addWeather(DevelopmentSnapshot &snapshot)
{
    snapshot.add(QStringLiteral("weather"),
                 [](const Context &c, SnapshotEncoder &encoder) { return encoder.record(c.store.weather().state()); });
    // The weather view's presentation in the style the preferences name, "conditions" for a
    // name that is no style.
    snapshot.add(QStringLiteral("weatherPresentation"), [](const Context &c, SnapshotEncoder &encoder) {
        WeatherStyle style = WeatherStyle::conditions;
        if (!fromString(c.store.preferences().weatherStyle, &style))
            style = WeatherStyle::conditions;
        const auto presentation = toJson(WeatherWidgetData(c.store.weather().state(), style, c.now), nullptr,
                                         Json::DateStyle::ISO8601);
        if (!presentation) {
            encoder.fail();
            return QJsonValue(QJsonValue::Undefined);
        }
        return QJsonValue(*presentation);
    });
    snapshot.add(QStringLiteral("weatherStatus"), [](const Context &c, SnapshotEncoder &) {
        const WeatherController &weather = c.store.weather();
        return QJsonObject{
            {QStringLiteral("hasLocation"), weather.hasLocation()},
            {QStringLiteral("loading"), weather.isLoading()},
            {QStringLiteral("requestingLocation"), weather.isRequestingLocation()},
            {QStringLiteral("requestAttempts"), SnapshotEncoder::counter(weather.requestAttempts())},
        };
    });

    snapshot.addError([](const Context &c) { return c.store.weather().lastError(); });
    snapshot.addNotice([](const Context &c) { return c.store.weather().lastNotice(); });
}
