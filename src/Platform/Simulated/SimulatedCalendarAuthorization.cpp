/*
 * Answers requests for calendar access from a status and a prepared answer held in memory.
 * requestFullAccess fixes the outcome of the prompt when it is called and posts the reply to the
 * scheduler; the reply updates the status through setStatus and then runs the callback. A scenario
 * member ends in the same two setters: it is parsed and checked first, and changes the object only
 * when the resulting function runs. The posted reply and the scenario functions hold guarded
 * pointers, so they change nothing once the object is gone.
 */
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QPointer>

namespace {

QString defaultFailureText() { return QStringLiteral("The calendar store could not be reached."); }

// The match is exact, so "Grant" is refused. On a refusal *out keeps its value.
bool answerFromString(QStringView text, SimulatedCalendarAuthorization::RequestAnswer *out)
{
    using Answer = SimulatedCalendarAuthorization::RequestAnswer;
    if (text == u"grant")
        *out = Answer::grant;
    else if (text == u"deny")
        *out = Answer::deny;
    else if (text == u"fail")
        *out = Answer::fail;
    else
        return false;
    return true;
}

} // namespace

SimulatedCalendarAuthorization::SimulatedCalendarAuthorization(Scheduler &scheduler, QObject *parent)
    : CalendarAuthorization(parent),
      m_scheduler(scheduler),
      m_failureText(defaultFailureText())
{
}

void SimulatedCalendarAuthorization::requestFullAccess(RequestCallback done)
{
    ++m_requestCount;
    // Write-only access can still be raised to full access, so it prompts like an undecided
    // status. Deciding here means that a setStatus call made before the reply runs neither adds
    // nor removes the prompt.
    const bool prompts = m_status == CalendarAuthorizationStatus::notDetermined
        || m_status == CalendarAuthorizationStatus::writeOnly;
    // Copied for the reply, so a later setRequestAnswer affects only later requests.
    const auto answer = m_answer;
    const auto failureText = m_failureText;
    QPointer<SimulatedCalendarAuthorization> self(this);
    m_scheduler.post([self, prompts, answer, failureText, done = std::move(done)] {
        if (!self)
            return;
        if (!prompts) {
            // Without a prompt the status is read at delivery: if it moved from denied to
            // fullAccess after the call, the callback hears true.
            if (done)
                done(self->m_status == CalendarAuthorizationStatus::fullAccess, std::nullopt);
            return;
        }
        switch (answer) {
        case RequestAnswer::grant:
            // Comes before done, so the callback already finds the new status.
            self->setStatus(CalendarAuthorizationStatus::fullAccess);
            if (done)
                done(true, std::nullopt);
            return;
        case RequestAnswer::deny:
            self->setStatus(CalendarAuthorizationStatus::denied);
            if (done)
                done(false, std::nullopt);
            return;
        case RequestAnswer::fail:
            // A failure leaves the status alone, so a request made while still undecided prompts
            // again.
            if (done)
                done(false, CodedError{SimulationScenario::errorDomain(), FailureCode, failureText});
            return;
        }
    });
}

void SimulatedCalendarAuthorization::setStatus(CalendarAuthorizationStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void SimulatedCalendarAuthorization::setRequestAnswer(RequestAnswer answer, QString failureText)
{
    m_answer = answer;
    // An empty text brings back the default, not the text set before.
    m_failureText = failureText.isEmpty() ? defaultFailureText() : std::move(failureText);
}

void SimulatedCalendarAuthorization::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedCalendarAuthorization> self(this);
    scenario.addMember(
        QStringLiteral("calendarAuthorization"), [self](const QJsonValue &value, QStringList *unknownKeys) {
            using Parsed = SimulationScenario::Parsed;
            if (!self)
                return Parsed::ok({});
            const QString statusError = QStringLiteral(
                "\"status\" must be \"notDetermined\", \"restricted\", \"denied\", \"fullAccess\" or \"writeOnly\"");
            // Starting from the current values lets a bare status name such as "denied" change the
            // status and keep the answer.
            CalendarAuthorizationStatus status = self->m_status;
            auto answer = self->m_answer;
            auto failureText = self->m_failureText;
            if (value.isString()) {
                if (!fromString(value.toString(), &status))
                    return Parsed::failure(statusError);
            } else if (value.isObject()) {
                const auto object = value.toObject();
                SimulationScenario::collectUnknownKeys(
                    object, {QStringLiteral("status"), QStringLiteral("requestAnswer"), QStringLiteral("requestError")},
                    {}, unknownKeys);
                const auto statusValue = object.value(QStringLiteral("status"));
                if (!statusValue.isUndefined()
                    && (!statusValue.isString() || !fromString(statusValue.toString(), &status)))
                    return Parsed::failure(statusError);
                const auto answerValue = object.value(QStringLiteral("requestAnswer"));
                if (!answerValue.isUndefined()
                    && (!answerValue.isString() || !answerFromString(answerValue.toString(), &answer)))
                    return Parsed::failure(QStringLiteral("\"requestAnswer\" must be \"grant\", \"deny\" or \"fail\""));
                QString error;
                if (!SimulationScenario::readString(object, QStringLiteral("requestError"), &failureText, &error))
                    return Parsed::failure(error);
            } else {
                return Parsed::failure(QStringLiteral("must be a status name or an object"));
            }
            return Parsed::ok([self, status, answer, failureText] {
                if (!self)
                    return;
                // The answer goes first: setStatus emits statusChanged, and a slot that requests
                // access from there must meet the new answer.
                self->setRequestAnswer(answer, failureText);
                self->setStatus(status);
            });
        });
}
