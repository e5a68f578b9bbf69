#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Models/TravelState.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The values the travel pieces hand each other, apart from the controller that runs them, so a
// piece needs no more than these to be built and tested.

// Where routes start: typed coordinates or one device fix the user agreed to use.
struct TravelOriginPoint
{
    double latitude = 0;
    double longitude = 0;
    QString source; // "manual" or "device"
    bool consented = false;
    QDateTime selectedAt;

    bool operator==(const TravelOriginPoint &) const = default;
};

// What the feature remembers across launches.
struct TravelSettings
{
    bool enabled = false;
    TravelMode mode = TravelMode::automobile;
    double bufferMinutes = 10;
    std::optional<TravelOriginPoint> origin;
    std::optional<QDateTime> lastRouteAttempt;
    // Alerts already raised: deadline key to the event's start.
    QMap<QString, QDateTime> notifiedDeadlines;

    bool operator==(const TravelSettings &) const = default;
};

// The event followed, its map query and the key naming event, place, origin and mode.
struct TravelSelectedEvent
{
    CalendarEvent event;
    QString query;
    QString key;

    bool operator==(const TravelSelectedEvent &) const = default;
};

// One successful route calculation, kept in memory only.
struct TravelRouteResult
{
    QString key;
    QString destination;
    double seconds = 0;
    QDateTime updatedAt;
    // The name of the map service that answered.
    QString source;

    bool operator==(const TravelRouteResult &) const = default;
};

enum class TravelRouteFailure { noDestination, noRoute, storage };

// The limits every piece keeps alike, and the key they name events and deadlines by.
struct TravelLimits
{
    static constexpr Scheduler::Duration HeartbeatInterval{30'000};
    static constexpr Scheduler::Duration RouteTimeout{30'000};
    static constexpr Scheduler::Duration LocationTimeout{30'000};
    static constexpr double RouteLifetimeSeconds = 900;
    static constexpr qint64 MaximumSettingsBytes = 65'536;
    static constexpr int MaximumNotifiedDeadlines = 128;

    // The SHA-256 of the texts joined by U+001F, as 64 lowercase hexadecimal digits.
    static QString digest(const QStringList &parts);
};
