/*
 * Plays a share from picker to outcome without a user. A picker made here carries a hook that,
 * once it is shown, posts the configured choice to the scheduler; choosing then announces the
 * service and hands it the items, and the service posts its own result in turn. Guarded pointers
 * span these steps, since the objects may be deleted between them. Where waiting is configured,
 * nothing is posted and the caller moves on by calling choose() or finish() itself.
 */
#include "Platform/Simulated/SimulatedSharing.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

SimulatedSharingService::SimulatedSharingService(QString name, Scheduler &scheduler, QObject *parent)
    : SharingService(parent),
      m_name(std::move(name)),
      m_scheduler(scheduler)
{
}

void SimulatedSharingService::perform(const QList<QUrl> &items)
{
    // Recorded before the answer is looked at, so a share left open is listed too.
    m_performed.append(items);
    if (m_answer == Answer::wait)
        return;
    const bool success = m_answer == Answer::shared;
    // The service may be deleted before the task runs, hence the guard. Result and text are
    // captured now, so a later setAnswer() does not alter a share already under way.
    QPointer<SimulatedSharingService> self(this);
    m_scheduler.post([self, success, text = m_failureText] {
        if (self)
            self->finish(success, text);
    });
}

void SimulatedSharingService::setAnswer(Answer answer, QString failureText)
{
    m_answer = answer;
    // An empty text selects the default message, so setting an answer without a text also replaces
    // a custom text set earlier.
    m_failureText = failureText.isEmpty() ? QStringLiteral("The share was cancelled.") : std::move(failureText);
}

void SimulatedSharingService::finish(bool success, const QString &failureText)
{
    if (success)
        Q_EMIT shared();
    else
        Q_EMIT failed(CodedError{SimulationScenario::errorDomain(), 4, failureText});
}

void SimulatedSharingPicker::show(QWindow *, const QRect &)
{
    // Set before the hook runs, so that the hook already sees the picker as shown.
    m_shown = true;
    if (onShown)
        onShown(*this);
}

void SimulatedSharingPicker::choose(SharingService *service)
{
    // Cleared before anything is announced. If show() ran twice before the scheduler did, two
    // choices are posted; the first closes the picker and the second finds it closed and does
    // nothing.
    m_shown = false;
    // As the system does, the chosen service goes on to share the picker's items.
    const QPointer<SharingService> chosen(service);
    // A slot connected to chose() may delete the picker or the service. After the signal only this
    // copy and the guarded pointer are used, not the members.
    const QList<QUrl> items = m_items;
    Q_EMIT chose(service);
    if (chosen)
        chosen->perform(items);
}

SimulatedSharing::SimulatedSharing(Scheduler &scheduler, QObject *parent) : QObject(parent), m_scheduler(scheduler)
{
    for (const QString &name : {QStringLiteral("Mail"), QStringLiteral("Messages")})
        m_services.push_back(new SimulatedSharingService(name, scheduler, this));
}

SharingPicker *SimulatedSharing::createPicker(const QList<QUrl> &items, QObject *parent)
{
    auto *picker = new SimulatedSharingPicker(items, parent);
    // The picker belongs to the parent passed in, which may delete it at any time; the list
    // therefore holds guarded pointers and pickers() skips the cleared ones.
    m_pickers.append(picker);
    QPointer<SimulatedSharing> self(this);
    picker->onShown = [self](SimulatedSharingPicker &shown) {
        if (!self || self->m_wait)
            return;
        // The user answers after the picker is on screen, never inside show().
        QPointer<SimulatedSharingPicker> picker(&shown);
        // The choice is looked up when the picker is shown, not when it is made, so
        // setPickerChoice() still affects existing pickers. A name that matches no service ends
        // like no choice.
        SharingService *service = self->m_choice ? self->service(*self->m_choice) : nullptr;
        QPointer<SharingService> chosen(service);
        // hasChoice tells two null pointers apart: with no service chosen the picker closes with
        // none, but if a chosen service has been deleted meanwhile, the picker stays as it is. A
        // picker closed before the task runs is left alone as well.
        self->m_scheduler.post([picker, chosen, hasChoice = service != nullptr] {
            if (picker && picker->isShown() && (!hasChoice || chosen))
                picker->choose(chosen.data());
        });
    };
    return picker;
}

QList<SimulatedSharingPicker *> SimulatedSharing::pickers() const
{
    QList<SimulatedSharingPicker *> alive;
    for (const QPointer<SimulatedSharingPicker> &picker : m_pickers) {
        if (picker)
            alive.append(picker.data());
    }
    return alive;
}

SimulatedSharingService *SimulatedSharing::service(const QString &name) const
{
    for (SimulatedSharingService *service : m_services) {
        if (service->name() == name)
            return service;
    }
    return nullptr;
}

void SimulatedSharing::setPickerChoice(std::optional<QString> serviceName, bool wait)
{
    m_choice = std::move(serviceName);
    m_wait = wait;
}

void SimulatedSharing::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("sharing"), this,
        {QStringLiteral("pickerChoice"), QStringLiteral("shareResult"), QStringLiteral("shareError")},
        [this](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            using Answer = SimulatedSharingService::Answer;

            // Starts from the current values, so an object without "pickerChoice" hands the same
            // choice back.
            std::optional<QString> choice = m_choice;
            bool wait = m_wait;
            const QJsonValue pick = object.value(QStringLiteral("pickerChoice"));
            if (pick.isNull()) {
                choice.reset();
                wait = false;
            } else if (pick.toString() == QLatin1StringView("wait")) {
                // Only the flag changes; the stored choice is kept but not used while waiting.
                wait = true;
            } else if (pick.isString() && service(pick.toString())) {
                choice = pick.toString();
                wait = false;
            } else if (!pick.isUndefined()) {
                return Parsed::failure(
                    QStringLiteral("\"pickerChoice\" must be \"Mail\", \"Messages\", \"wait\" or null"));
            }

            QString error;
            Answer chosen = Answer::shared;
            if (!SimulationScenario::readChoice(object, QStringLiteral("shareResult"),
                                                {std::pair(QStringView(u"shared"), Answer::shared),
                                                 std::pair(QStringView(u"failed"), Answer::failed),
                                                 std::pair(QStringView(u"wait"), Answer::wait)},
                                                &chosen, &error))
                return Parsed::failure(error);
            // Remains empty when "shareResult" is left out, which chosen alone could not show
            // because it starts as shared. The services then keep their answers.
            std::optional<Answer> answer;
            if (object.contains(QStringLiteral("shareResult")))
                answer = chosen;
            QString failureText;
            if (!SimulationScenario::readString(object, QStringLiteral("shareError"), &failureText, &error))
                return Parsed::failure(error);

            return Parsed::ok([this, choice, wait, answer, failureText] {
                setPickerChoice(choice, wait);
                if (answer) {
                    for (SimulatedSharingService *service : m_services)
                        service->setAnswer(*answer, failureText);
                }
            });
        });
}
