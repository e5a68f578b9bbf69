#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>
#include <memory>

class LocationManager;
class LocationService;
struct LocationFailure;
struct LocationFix;

// One device position asked of the location service: a manager of its own, the permission prompt
// while the user has not decided, one position request however often the permission is reported,
// and a time-out counted from the start, so time spent in the prompt counts too.
//
// The service may answer on any thread; answers are handled on the main thread, and only while
// they belong to the request in flight: one meant for an ended or a replaced request is dropped.
// What a position is worth, and what to tell the user, is the owner's.
class DeviceLocationRequest final : public QObject
{
    Q_DISABLE_COPY_MOVE(DeviceLocationRequest)
public:
    // Whether a latitude and longitude name a place on Earth: finite and within ±90 and ±180.
    static bool validCoordinates(double latitude, double longitude);

    struct Handlers
    {
        // Positions, oldest first. The request is still in flight: the owner takes one or ends it.
        std::function<void(const QList<LocationFix> &)> delivered;
        // The user or a policy turned access off. The request has ended.
        std::function<void()> denied;
        // The service could not give a position. The request has ended.
        std::function<void(const LocationFailure &)> failed;
        // No position came in time. The request has ended.
        std::function<void()> timedOut;
        // The service reports a permission this build does not know. The request has ended.
        std::function<void()> unavailable;
    };

    // The scheduler must outlive the request.
    explicit DeviceLocationRequest(Scheduler &scheduler, QObject *parent = nullptr);
    ~DeviceLocationRequest() override;

    // Ends a request in flight and starts another; a handler may run before this returns.
    void start(LocationService &service, double desiredAccuracy, Scheduler::Duration timeout, Handlers handlers);
    // Ends the request in flight, if any; none of its handlers runs afterwards.
    void cancel();
    bool isActive() const { return m_manager != nullptr; }

private:
    bool isCurrent(quint64 generation) const { return m_manager && m_generation == generation; }
    void proceed(quint64 generation);
    void deliver(quint64 generation, const QList<LocationFix> &fixes);
    void fail(quint64 generation, const LocationFailure &failure);
    // Ends the request, then tells the owner.
    void finish(const std::function<void()> &handler);

    Scheduler &m_scheduler;
    std::unique_ptr<LocationManager> m_manager;
    // A new number per manager, so a late answer of a released manager never matches a newer one
    // that happens to live at the same address.
    quint64 m_generation = 0;
    bool m_fixRequested = false;
    ScheduledTask m_timeout;
    Handlers m_handlers;
};
