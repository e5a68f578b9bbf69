#pragma once

#include "Platform/CalendarAuthorization.h"

#include <atomic>

class Scheduler;
class SimulationScenario;

// In-memory calendar permission. Starts not determined. A request while the status is not
// determined (or write-only) is answered as the simulated user chooses (grant by default);
// otherwise the status stands and the answer reflects it, as the system gives no prompt then.
// Answers arrive through the scheduler, never inside the request call.
class SimulatedCalendarAuthorization final : public CalendarAuthorization
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedCalendarAuthorization)
public:
    enum class RequestAnswer { grant, deny, fail };

    explicit SimulatedCalendarAuthorization(Scheduler &scheduler, QObject *parent = nullptr);

    CalendarAuthorizationStatus status() const override { return m_status.load(); }
    void requestFullAccess(RequestCallback done) override;

    // A change made outside the application (statusChanged on a change).
    void setStatus(CalendarAuthorizationStatus status);
    // How the simulated user answers a prompt; failureText is the error's description for fail.
    void setRequestAnswer(RequestAnswer answer, QString failureText = {});
    RequestAnswer requestAnswer() const { return m_answer; }

    int requestCount() const { return m_requestCount; }

    static constexpr int FailureCode = 2;

    // Registers the "calendarAuthorization" member: a status name, or an object with "status",
    // "requestAnswer" ("grant", "deny" or "fail") and "requestError" (the failure text).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    Scheduler &m_scheduler;
    // Read by the calendar reader's thread too.
    std::atomic<CalendarAuthorizationStatus> m_status = CalendarAuthorizationStatus::notDetermined;
    RequestAnswer m_answer = RequestAnswer::grant;
    QString m_failureText;
    int m_requestCount = 0;
};
