#pragma once

#include <QtCore/QString>

// What can go wrong with one forecast download besides the transport itself, each case with
// the sentence the user sees.
struct WeatherFailure
{
    enum class Kind {
        http,             // the reply's status lies outside 200 to 299
        invalidResponse,  // not an HTTP reply, a broken length, no accepted reply, or current values out of range
        responseTooLarge, // the reply announced or delivered more than the body limit
    };

    Kind kind = Kind::invalidResponse;
    int status = 0; // for http

    static WeatherFailure http(int status) { return {Kind::http, status}; }
    static WeatherFailure invalidResponse() { return {Kind::invalidResponse, 0}; }
    static WeatherFailure responseTooLarge() { return {Kind::responseTooLarge, 0}; }

    QString description() const;

    bool operator==(const WeatherFailure &) const = default;
};
