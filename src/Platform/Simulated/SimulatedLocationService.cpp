/*
 * Simulates device location for a number of managers that share one service's status, position and
 * failure settings. A manager turns each request into work posted on the scheduler, and that work
 * reads the service's settings when it runs, then calls back into the client. Status changes,
 * whether from a prompt, a direct call or a scenario, go through setStatus(), which has the listed
 * managers post a notice. Shared liveness flags turn posted work into a no-op once its manager or
 * the service is gone.
 */
#include "Platform/Simulated/SimulatedLocationService.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <algorithm>
#include <cmath>

// One client's handle on the service. It holds only its callbacks and desired accuracy; status and
// answers come from the service. It must be destroyed before the service, because its destructor
// edits the service's list of managers.
class SimulatedLocationService::Manager final : public LocationManager
{
public:
    explicit Manager(SimulatedLocationService &service) : m_service(service) { m_service.m_managers.push_back(this); }
    ~Manager() override
    {
        *m_alive = false;
        std::erase(m_service.m_managers, this);
    }

    void setCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }
    LocationAuthorizationStatus authorizationStatus() const override { return m_service.m_status; }

    void requestWhenInUseAuthorization() override
    {
        // Only an undetermined status leads to a prompt; once decided, a request changes nothing
        // and brings no callback.
        if (m_service.m_status != LocationAuthorizationStatus::notDetermined)
            return;
        later([this] {
            // The answer is looked up when the work runs, so a setPromptAnswer() made after the
            // request still counts. If two managers asked, the second grant finds the status
            // already set and setStatus() ignores it.
            switch (m_service.m_answer) {
            case PromptAnswer::grant:
                m_service.setStatus(LocationAuthorizationStatus::authorizedWhenInUse);
                break;
            case PromptAnswer::deny:
                m_service.setStatus(LocationAuthorizationStatus::denied);
                break;
            case PromptAnswer::never:
                break;
            }
        });
    }

    void setDesiredAccuracy(double metres) override { m_desiredAccuracy = metres; }

    void requestLocation() override
    {
        // Counted at the call, so requests that fail or stay unanswered are included.
        ++m_service.m_positionRequests;
        later([this] {
            // A set failure wins over m_responds: it is delivered even when the service is set not
            // to respond.
            if (m_service.m_failure) {
                if (m_callbacks.failed)
                    m_callbacks.failed({*m_service.m_failure, m_service.m_failureDenied});
                return;
            }
            if (!m_service.m_responds)
                return;
            const Position &position = m_service.m_position;
            const QDateTime now = m_service.m_now ? m_service.m_now() : QDateTime::currentDateTimeUtc();
            // The fix is stamped in the past by its age. An ageSeconds of 2.5 becomes
            // llround(2500), so the timestamp lies 2500 ms before now.
            LocationFix fix{position.latitude, position.longitude, position.accuracy,
                            now.addMSecs(-qint64(std::llround(position.ageSeconds * 1000)))};
            if (m_callbacks.locationsDelivered)
                m_callbacks.locationsDelivered({fix});
        });
    }

    // Nothing runs continuously, since each request brings at most one answer. An answer already
    // posted is still delivered after this call.
    void stopUpdatingLocation() override { }

    void authorizationChanged()
    {
        later([this] {
            if (m_callbacks.authorizationChanged)
                m_callbacks.authorizationChanged();
        });
    }

private:
    // Work for later that does nothing once this manager or its service is gone.
    void later(std::function<void()> work)
    {
        // The flags are captured as shared pointers because the work itself holds a bare pointer
        // to the manager. Both are tested before the work runs, so neither object is touched after
        // its destruction.
        m_service.m_scheduler.post([alive = m_alive, serviceAlive = m_service.m_alive, work = std::move(work)] {
            if (*alive && *serviceAlive)
                work();
        });
    }

    SimulatedLocationService &m_service;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Callbacks m_callbacks;
    double m_desiredAccuracy = 0;
};

SimulatedLocationService::SimulatedLocationService(Scheduler &scheduler) : m_scheduler(scheduler) { }

SimulatedLocationService::~SimulatedLocationService() { *m_alive = false; }

std::unique_ptr<LocationManager> SimulatedLocationService::makeManager() { return std::make_unique<Manager>(*this); }

void SimulatedLocationService::setStatus(LocationAuthorizationStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    // Each call only posts work, so no client callback runs inside this loop, where creating or
    // destroying a manager would change the list being iterated.
    for (Manager *manager : m_managers)
        manager->authorizationChanged();
}

void SimulatedLocationService::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("location"), m_alive,
        {QStringLiteral("authorization"), QStringLiteral("prompt"), QStringLiteral("latitude"),
         QStringLiteral("longitude"), QStringLiteral("accuracy"), QStringLiteral("ageSeconds"),
         QStringLiteral("failure"), QStringLiteral("failureDenied"), QStringLiteral("responds")},
        [this](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            auto status = m_status;
            auto answer = m_answer;
            auto position = m_position;
            auto failure = m_failure;
            bool responds = m_responds;
            bool failureDenied = m_failureDenied;
            QString error;

            const QJsonValue statusValue = object.value(u"authorization");
            // An absent key keeps the current status, while null or any other non-string value is
            // refused along with unknown names.
            if (!statusValue.isUndefined() && (!statusValue.isString() || !fromString(statusValue.toString(), &status)))
                return Parsed::failure(QStringLiteral("\"authorization\" must be \"notDetermined\", \"restricted\", "
                                                      "\"denied\", \"authorizedAlways\" or \"authorizedWhenInUse\""));
            if (!SimulationScenario::readChoice(
                    object, QStringLiteral("prompt"),
                    {{u"grant", PromptAnswer::grant}, {u"deny", PromptAnswer::deny}, {u"never", PromptAnswer::never}},
                    &answer, &error))
                return Parsed::failure(error);
            // No range is checked here, which lets a scenario give the negative accuracy that
            // marks a position unusable.
            if (!SimulationScenario::readFiniteNumber(object, QStringLiteral("latitude"), &position.latitude, &error)
                || !SimulationScenario::readFiniteNumber(object, QStringLiteral("longitude"), &position.longitude,
                                                         &error)
                || !SimulationScenario::readFiniteNumber(object, QStringLiteral("accuracy"), &position.accuracy, &error)
                || !SimulationScenario::readFiniteNumber(object, QStringLiteral("ageSeconds"), &position.ageSeconds,
                                                         &error)
                || !SimulationScenario::readBool(object, QStringLiteral("responds"), &responds, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("failureDenied"), &failureDenied, &error))
                return Parsed::failure(error);
            if (!SimulationScenario::readOptionalText(object, QStringLiteral("failure"), &failure, &error))
                return Parsed::failure(error);

            // Nothing is written to the service until this step runs, so a document refused above
            // leaves every setting as it was.
            return Parsed::ok([this, status, answer, position, failure, failureDenied, responds] {
                m_answer = answer;
                m_position = position;
                m_failure = failure;
                m_failureDenied = failureDenied;
                m_responds = responds;
                // Goes through setStatus() so that managers are notified, and only when the status
                // really differs.
                setStatus(status);
            });
        });
}
