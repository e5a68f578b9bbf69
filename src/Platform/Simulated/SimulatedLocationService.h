#pragma once

#include "Platform/LocationService.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Scheduler;
class SimulationScenario;

// In-memory device location. Starts authorized at a fixed city position (Berlin, about 65 m
// accurate). A prompt while not determined is answered as the simulated user chooses (grant by
// default, or deny, or never); a position request is answered with the position, with the set
// failure, or not at all. Every answer arrives through the scheduler, never inside the call.
class SimulatedLocationService final : public LocationService
{
public:
    enum class PromptAnswer { grant, deny, never };

    struct Position
    {
        double latitude = 52.5200;
        double longitude = 13.4050;
        double accuracy = 65;  // metres; negative makes it unusable
        double ageSeconds = 0; // how old the fix is when delivered
    };

    explicit SimulatedLocationService(Scheduler &scheduler);
    ~SimulatedLocationService() override;

    std::unique_ptr<LocationManager> makeManager() override;

    LocationAuthorizationStatus status() const { return m_status; }
    // A change made outside the application; every live manager hears of it.
    void setStatus(LocationAuthorizationStatus status);
    void setPromptAnswer(PromptAnswer answer) { m_answer = answer; }
    void setPosition(const Position &position) { m_position = position; }
    const Position &position() const { return m_position; }
    // A failure text makes position requests fail; none delivers the position. A denied failure
    // is the service refusing because access is off.
    void setFailure(std::optional<QString> failure, bool accessDenied = false)
    {
        m_failure = std::move(failure);
        m_failureDenied = accessDenied;
    }
    // False leaves position requests unanswered.
    void setResponds(bool responds) { m_responds = responds; }
    // The wall clock that stamps delivered positions (the system's by default).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    int positionRequests() const { return m_positionRequests; }
    int liveManagers() const { return int(m_managers.size()); }

    // Registers the "location" member: an object with "authorization" (a status name),
    // "prompt" ("grant", "deny" or "never"), "latitude", "longitude", "accuracy", "ageSeconds",
    // "failure" (text, or null for none), "failureDenied" (Boolean: the failure is an access
    // denial) and "responds" (Boolean).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    class Manager;
    friend class Manager;

    Scheduler &m_scheduler;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    LocationAuthorizationStatus m_status = LocationAuthorizationStatus::authorizedWhenInUse;
    PromptAnswer m_answer = PromptAnswer::grant;
    Position m_position;
    std::optional<QString> m_failure;
    bool m_failureDenied = false;
    bool m_responds = true;
    std::function<QDateTime()> m_now;
    int m_positionRequests = 0;
    std::vector<Manager *> m_managers;
};
