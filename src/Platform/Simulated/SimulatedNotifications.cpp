/*
 * Keeps notification permission and requests in memory and answers through callbacks posted to the
 * scheduler. A posted callback reads the permission, the chosen answer or the add error when it
 * runs, so a change made between the call and that moment counts. A request with a trigger waits
 * in the pending map until its timer calls deliver, which moves it to the delivered list. Removals
 * and the setters act at once. A scenario can replace the permission and the configured answers
 * together, after its whole value has been accepted.
 */
#include "Platform/Simulated/SimulatedNotifications.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QPointer>

#include <chrono>
#include <cmath>

namespace {

// Matches the exact spelling, including case. On failure *out is untouched, so a caller can pass
// in a variable that already holds the value to keep.
bool authorizationFromString(QStringView text, NativeNotifications::Authorization *out)
{
    using A = NativeNotifications::Authorization;
    static const std::pair<QStringView, A> names[] = {{u"notDetermined", A::notDetermined},
                                                      {u"denied", A::denied},
                                                      {u"authorized", A::authorized},
                                                      {u"provisional", A::provisional},
                                                      {u"ephemeral", A::ephemeral}};
    for (const auto &[name, value] : names) {
        if (text == name) {
            *out = value;
            return true;
        }
    }
    return false;
}

QString defaultRequestError() { return QStringLiteral("The notification service could not be reached."); }

} // namespace

// The error text starts with the default, so a failing answer has a description even if
// setRequestAnswer was never called.
SimulatedNotifications::SimulatedNotifications(Scheduler &scheduler, QObject *parent)
    : NativeNotifications(parent),
      m_scheduler(scheduler),
      m_requestError(defaultRequestError())
{
}

SimulatedNotifications::~SimulatedNotifications() = default;

void SimulatedNotifications::notificationSettings(SettingsCallback done)
{
    // The callback may run after this object is gone; the QPointer is null by then and the answer
    // is dropped. The other posted callbacks guard themselves the same way.
    QPointer<SimulatedNotifications> self(this);
    m_scheduler.post([self, done = std::move(done)] {
        if (self && done)
            done(self->m_authorization);
    });
}

void SimulatedNotifications::requestAuthorization(RequestCallback done)
{
    // Counted at the call, including requests that find the permission already settled.
    ++m_requestCount;
    QPointer<SimulatedNotifications> self(this);
    m_scheduler.post([self, done = std::move(done)] {
        if (!self)
            return;
        // Tested when the callback runs: of two requests queued together, the first may settle the
        // permission and the second then reports that result. A denied permission gives false
        // without an error.
        if (self->m_authorization != Authorization::notDetermined) {
            // Asked once already: the answer is the permission as it stands.
            const bool granted = self->m_authorization == Authorization::authorized
                || self->m_authorization == Authorization::provisional
                || self->m_authorization == Authorization::ephemeral;
            if (done)
                done(granted, std::nullopt);
            return;
        }
        switch (self->m_answer) {
        case RequestAnswer::grant:
            self->m_authorization = Authorization::authorized;
            if (done)
                done(true, std::nullopt);
            return;
        case RequestAnswer::deny:
            self->m_authorization = Authorization::denied;
            if (done)
                done(false, std::nullopt);
            return;
        // The permission stays not determined, so the next request goes through the configured
        // answer again.
        case RequestAnswer::fail:
            if (done)
                done(false, CodedError{SimulationScenario::errorDomain(), FailureCode, self->m_requestError});
            return;
        }
    });
}

void SimulatedNotifications::add(const Request &request, AddCallback done)
{
    QPointer<SimulatedNotifications> self(this);
    m_scheduler.post([self, request, done = std::move(done)] {
        if (!self)
            return;
        // A failing add leaves no trace: it is neither recorded as added nor does it replace a
        // pending request with the same identifier.
        if (self->m_addError) {
            if (done)
                done(CodedError{SimulationScenario::errorDomain(), FailureCode, *self->m_addError});
            return;
        }
        self->m_added.append(request);
        // An add with a known identifier replaces the pending request, even when the new one has
        // no trigger and is delivered right away.
        self->m_pending.erase(request.identifier);
        if (!request.triggerSeconds) {
            self->m_delivered.append(request);
        } else {
            // A value that is not finite cannot be converted to whole milliseconds and becomes one
            // second. Rounding up keeps the trigger from passing early: 1.2345 s is 1234.5 ms and
            // waits 1235 ms.
            const double seconds = std::isfinite(*request.triggerSeconds) ? *request.triggerSeconds : 1.0;
            Pending &pending = self->m_pending[request.identifier];
            pending.request = request;
            // The timer captures a copy of the identifier and looks the entry up again, because
            // the entry may have been removed or replaced before the timer fires.
            const QString identifier = request.identifier;
            pending.trigger = self->m_scheduler.after(std::chrono::milliseconds(qint64(std::ceil(seconds * 1000))),
                                                      [self, identifier] {
                                                          if (self)
                                                              self->deliver(identifier);
                                                      });
        }
        // Reports that the request was accepted; one with a trigger is still pending at this
        // point.
        if (done)
            done(std::nullopt);
    });
}

void SimulatedNotifications::deliver(const QString &identifier)
{
    // A request that is no longer pending is ignored, so a late trigger cannot deliver something
    // already removed.
    const auto it = m_pending.find(identifier);
    if (it == m_pending.end())
        return;
    // Copied before the erase, which destroys the entry that the iterator refers to.
    m_delivered.append(it->second.request);
    m_pending.erase(it);
}

// Works directly on the map, so it reaches requests whose queued add has already run. Identifiers
// that are not pending are ignored.
void SimulatedNotifications::removePending(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers)
        m_pending.erase(identifier);
}

void SimulatedNotifications::removeDelivered(const QStringList &identifiers)
{
    // Removes every delivered request with a listed identifier, since the list can hold the same
    // identifier more than once.
    m_delivered.removeIf([&](const Request &request) { return identifiers.contains(request.identifier); });
}

QList<NativeNotifications::Request> SimulatedNotifications::pending() const
{
    QList<Request> requests;
    // The map is sorted by identifier, so "a" comes before "b" whichever was added first or is due
    // first.
    for (const auto &[identifier, pending] : m_pending)
        requests.append(pending.request);
    return requests;
}

// An empty failure text restores the default description. The text matters only for the fail
// answer, but it is stored with any answer.
void SimulatedNotifications::setRequestAnswer(RequestAnswer answer, QString failureText)
{
    m_answer = answer;
    m_requestError = failureText.isEmpty() ? defaultRequestError() : std::move(failureText);
}

void SimulatedNotifications::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addMember(QStringLiteral("notifications"), [this](const QJsonValue &value, QStringList *unknownKeys) {
        using Parsed = SimulationScenario::Parsed;
        const QString authorizationError = QStringLiteral("\"authorization\" must be \"notDetermined\", \"denied\", "
                                                          "\"authorized\", \"provisional\" or \"ephemeral\"");
        // Parsing works on copies that start from the current state: keys left out keep their
        // values, and a value that fails to parse changes nothing.
        Authorization authorization = m_authorization;
        RequestAnswer answer = m_answer;
        QString requestError = m_requestError;
        std::optional<QString> addError = m_addError;
        // The short form sets the permission alone; the answer and both error texts stay as they
        // are.
        if (value.isString()) {
            if (!authorizationFromString(value.toString(), &authorization))
                return Parsed::failure(authorizationError);
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            SimulationScenario::collectUnknownKeys(object,
                                                   {QStringLiteral("authorization"), QStringLiteral("requestAnswer"),
                                                    QStringLiteral("requestError"), QStringLiteral("addError")},
                                                   {}, unknownKeys);
            const QJsonValue status = object.value(QStringLiteral("authorization"));
            // Only a missing key keeps the permission. A key that is present with null or a number
            // matches no name and fails.
            if (!status.isUndefined() && !authorizationFromString(status.toString(), &authorization))
                return Parsed::failure(authorizationError);
            QString error;
            if (!SimulationScenario::readChoice(
                    object, QStringLiteral("requestAnswer"),
                    {{u"grant", RequestAnswer::grant}, {u"deny", RequestAnswer::deny}, {u"fail", RequestAnswer::fail}},
                    &answer, &error))
                return Parsed::failure(error);
            if (!SimulationScenario::readString(object, QStringLiteral("requestError"), &requestError, &error)
                || !SimulationScenario::readOptionalText(object, QStringLiteral("addError"), &addError, &error))
                return Parsed::failure(error);
        } else {
            return Parsed::failure(QStringLiteral("must be an authorization name or an object"));
        }
        // The members are written only when this function is run. Going through setRequestAnswer
        // applies its rule for an empty error text here too.
        return Parsed::ok([this, authorization, answer, requestError, addError] {
            m_authorization = authorization;
            setRequestAnswer(answer, requestError);
            m_addError = addError;
        });
    });
}
