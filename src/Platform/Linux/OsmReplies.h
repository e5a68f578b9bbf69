#pragma once

#include "Platform/MapService.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <variant>

// The answers of OpenStreetMap's public services, read without trusting them: Nominatim's place
// search (format "jsonv2") and OSRM's route service. The caller has bounded the body's size; the
// nesting is bounded here before the document is parsed.
namespace OsmReplies {

// Places kept of one search, in the service's order.
inline constexpr qsizetype MaximumPlaces = 10;
// Deeper than any answer of either service.
inline constexpr int MaximumDepth = 16;

// The places of a search, each with its coordinate and its one-line display name and own name
// (control characters dropped); an entry without a readable coordinate is skipped. Otherwise
// the error text.
std::variant<QList<MapItem>, QString> places(const QByteArray &body);

// What a route answer says: the duration of each route in seconds (none when the service found
// no route between the points, which is no error), or the error text.
std::variant<QList<double>, QString> travelTimes(const QByteArray &body);

// Whether no array or object in the JSON text is nested deeper than `maximum`; one pass over the
// bytes, strings skipped.
bool withinDepth(const QByteArray &json, int maximum);

} // namespace OsmReplies
