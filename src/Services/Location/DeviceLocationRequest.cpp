/*
 * Carries one position request from permission to answer. start() makes a manager, numbers it and
 * calls proceed(), which asks for permission or for a position. Each service callback is queued to
 * this object's thread and handled only while its generation number is still current. A delivery
 * leaves the request in flight, while refusal, failure, an unknown status and the time-out pass
 * through cancel() before their handler runs.
 */
#include "Services/Location/DeviceLocationRequest.h"

#include "Platform/LocationService.h"

#include <QtCore/QPointer>

#include <cmath>

bool DeviceLocationRequest::validCoordinates(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90
        && std::fabs(longitude) <= 180;
}

DeviceLocationRequest::DeviceLocationRequest(Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler)
{
}

// No answer may start once the manager is gone.
DeviceLocationRequest::~DeviceLocationRequest() { cancel(); }

void DeviceLocationRequest::start(LocationService &service, double desiredAccuracy, Scheduler::Duration timeout,
                                  Handlers handlers)
{
    cancel();
    m_handlers = std::move(handlers);
    m_manager = service.makeManager();
    // Each callback carries the number it was made with: once request 1 is replaced by request 2,
    // a late answer still holding 1 fails isCurrent() and is dropped.
    const quint64 generation = ++m_generation;
    const QPointer<DeviceLocationRequest> self(this);
    // Each answer only queues its work for the main thread, where the request's identity is checked.
    const auto onMain = [self, generation](auto work) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, work = std::move(work)] {
                // Tested when the queued work runs, not when it is queued, because the request may
                // have been cancelled or replaced in between.
                if (self && self->isCurrent(generation))
                    work(*self);
            },
            Qt::QueuedConnection);
    };
    LocationManager::Callbacks callbacks;
    callbacks.authorizationChanged = [onMain, generation] {
        onMain([generation](DeviceLocationRequest &request) { request.proceed(generation); });
    };
    callbacks.locationsDelivered = [onMain, generation](const QList<LocationFix> &fixes) {
        onMain([generation, fixes](DeviceLocationRequest &request) { request.deliver(generation, fixes); });
    };
    callbacks.failed = [onMain, generation](const LocationFailure &failure) {
        onMain([generation, failure](DeviceLocationRequest &request) { request.fail(generation, failure); });
    };
    m_manager->setCallbacks(std::move(callbacks));
    m_manager->setDesiredAccuracy(desiredAccuracy);

    m_timeout = m_scheduler.after(timeout, [this, generation] {
        if (isCurrent(generation))
            finish(m_handlers.timedOut);
    });
    // A permission settled earlier may bring no change callback, so the status is looked at once
    // here; a denied one ends the request before start() returns.
    proceed(generation);
}

void DeviceLocationRequest::cancel()
{
    m_timeout.cancel();
    if (m_manager) {
        m_manager->stopUpdatingLocation();
        m_manager.reset();
    }
    // Cleared so that the next start() can ask its new manager for a position; left set, proceed()
    // would find permission granted and ask for nothing.
    m_fixRequested = false;
}

void DeviceLocationRequest::proceed(quint64 generation)
{
    if (!isCurrent(generation))
        return;
    switch (m_manager->authorizationStatus()) {
    case LocationAuthorizationStatus::notDetermined:
        // Nothing more happens until authorizationChanged leads back to proceed(); if no decision
        // comes, the time-out ends the request.
        m_manager->requestWhenInUseAuthorization();
        return;
    case LocationAuthorizationStatus::restricted:
    case LocationAuthorizationStatus::denied:
        finish(m_handlers.denied);
        return;
    case LocationAuthorizationStatus::authorizedAlways:
    case LocationAuthorizationStatus::authorizedWhenInUse:
        // One position per request, however often the permission is reported.
        if (!m_fixRequested) {
            m_fixRequested = true;
            m_manager->requestLocation();
        }
        return;
    }
    finish(m_handlers.unavailable);
}

void DeviceLocationRequest::deliver(quint64 generation, const QList<LocationFix> &fixes)
{
    if (!isCurrent(generation))
        return;
    // A copy: the owner may start another request from inside.
    const auto delivered = m_handlers.delivered;
    if (delivered)
        delivered(fixes);
}

void DeviceLocationRequest::fail(quint64 generation, const LocationFailure &failure)
{
    if (!isCurrent(generation))
        return;
    cancel();
    const auto failed = m_handlers.failed;
    if (failed)
        failed(failure);
}

void DeviceLocationRequest::finish(const std::function<void()> &handler)
{
    cancel();
    // A copy: the owner may start another request from inside, which replaces the handlers.
    const std::function<void()> owned = handler;
    if (owned)
        owned();
}
