/*
 * Records what the code under test asks of location services and leaves the answers to the test.
 * Managers keep no counts of their own: they write to the service that made them, so the totals
 * span managers, and the service must outlive them. The test reaches the live manager through
 * `current` and answers through its callbacks.
 */
#pragma once

#include "Platform/LocationService.h"

#include <memory>

// A location service the test answers by hand, from any thread.
class FakeLocationService final : public LocationService
{
public:
    class Manager final : public LocationManager
    {
    public:
        explicit Manager(FakeLocationService &owner) : m_owner(owner) { m_owner.current = this; }
        ~Manager() override
        {
            // A newer manager may have taken the place already; the older one's end must not clear
            // it.
            if (m_owner.current == this)
                m_owner.current = nullptr;
        }
        void setCallbacks(Callbacks c) override { callbacks = std::move(c); }
        LocationAuthorizationStatus authorizationStatus() const override { return m_owner.status; }
        void requestWhenInUseAuthorization() override { ++m_owner.prompts; }
        void setDesiredAccuracy(double metres) override { m_owner.accuracy = metres; }
        void requestLocation() override { ++m_owner.fixRequests; }
        void stopUpdatingLocation() override { ++m_owner.stops; }

        Callbacks callbacks;

    private:
        FakeLocationService &m_owner;
    };

    std::unique_ptr<LocationManager> makeManager() override
    {
        ++managersMade;
        return std::make_unique<Manager>(*this);
    }

    LocationAuthorizationStatus status = LocationAuthorizationStatus::authorizedWhenInUse;
    Manager *current = nullptr;
    int managersMade = 0;
    int prompts = 0;
    int fixRequests = 0;
    int stops = 0;
    double accuracy = 0;
};
