#pragma once

#include "Base/Scheduler.h"
#include "Platform/NativeNotifications.h"

#include <QtCore/QList>
#include <QtCore/QMap>

#include <map>
#include <memory>
#include <optional>

class SimulationScenario;

// The system's notification centre in memory. Its permission starts not determined; a request
// while it is not determined is answered as the simulated user chooses (grant by default) and
// otherwise reflects the permission, as the system asks only once. Added requests are pending
// until their trigger passes on the scheduler, then delivered; one without a trigger is
// delivered at once. Every answer arrives through the scheduler, never inside the call.
class SimulatedNotifications final : public NativeNotifications
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedNotifications)
public:
    enum class RequestAnswer { grant, deny, fail };

    explicit SimulatedNotifications(Scheduler &scheduler, QObject *parent = nullptr);
    ~SimulatedNotifications() override;

    void notificationSettings(SettingsCallback done) override;
    void requestAuthorization(RequestCallback done) override;
    void add(const Request &request, AddCallback done) override;
    void removePending(const QStringList &identifiers) override;
    void removeDelivered(const QStringList &identifiers) override;

    Authorization authorization() const { return m_authorization; }
    void setAuthorization(Authorization authorization) { m_authorization = authorization; }
    void setRequestAnswer(RequestAnswer answer, QString failureText = {});
    // When set, every add fails with this text.
    void setAddError(std::optional<QString> text) { m_addError = std::move(text); }

    // Requests waiting for their trigger, by identifier, and those shown, oldest first.
    QList<Request> pending() const;
    const QList<Request> &delivered() const { return m_delivered; }
    // Every request ever added, in order, with the trigger it was added with.
    const QList<Request> &added() const { return m_added; }
    int authorizationRequestCount() const { return m_requestCount; }

    static constexpr int FailureCode = 5;

    // Registers the "notifications" member: an authorization name ("notDetermined", "denied",
    // "authorized", "provisional", "ephemeral") or an object with "authorization",
    // "requestAnswer" ("grant", "deny", "fail"), "requestError" and "addError" (text or null).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    struct Pending
    {
        Request request;
        ScheduledTask trigger;
    };
    void deliver(const QString &identifier);

    Scheduler &m_scheduler;
    Authorization m_authorization = Authorization::notDetermined;
    RequestAnswer m_answer = RequestAnswer::grant;
    QString m_requestError;
    std::optional<QString> m_addError;
    std::map<QString, Pending> m_pending;
    QList<Request> m_delivered;
    QList<Request> m_added;
    int m_requestCount = 0;
};
