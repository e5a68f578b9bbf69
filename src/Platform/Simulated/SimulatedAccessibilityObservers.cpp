/*
 * Creates observers for single processes and posts window notifications to them through the
 * scheduler. Each observer owns its State, while this class and the posted tasks hold it weakly,
 * so destroying the observer is enough to end its deliveries. The table of registration errors is
 * shared the other way round: this class owns it and the observers hold it weakly. An observer
 * receives something only after addNotification has succeeded and setScheduled has been called
 * with true.
 */
#include "Platform/Simulated/SimulatedAccessibilityObservers.h"

#include "Base/Scheduler.h"

#include <QtCore/QSet>

#include <algorithm>
#include <utility>

// What an observer shares with the posted notifications: they find it gone or unscheduled.
struct SimulatedAccessibilityObservers::State
{
    qint32 pid = 0;
    Callback callback;
    QSet<std::pair<QString, QString>> registrations; // element path, notification
    bool scheduled = false;
};

class SimulatedAccessibilityObservers::Observer final : public AccessibilityObserver
{
public:
    Observer(const std::shared_ptr<QHash<QString, qint32>> &registrationErrors, std::shared_ptr<State> state)
        : m_registrationErrors(registrationErrors),
          m_state(std::move(state))
    {
    }

    qint32 addNotification(const AccessibilityElement &element, const QString &notification) override
    {
        const auto registrationErrors = m_registrationErrors.lock();
        if (!registrationErrors)
            return AccessibilityError::invalidElement;
        if (element.pid != m_state->pid)
            return AccessibilityError::invalidElement;
        // A configured error leaves the set untouched, so a failed registration never leads to a
        // delivery.
        if (const auto error = registrationErrors->constFind(notification); error != registrationErrors->constEnd())
            return *error;
        // The registrations form a set, so adding the same pair twice is undone by one removal.
        m_state->registrations.insert({element.path, notification});
        return AccessibilityError::success;
    }

    void removeNotification(const AccessibilityElement &element, const QString &notification) override
    {
        m_state->registrations.remove({element.path, notification});
    }

    void setScheduled(bool scheduled) override { m_state->scheduled = scheduled; }

private:
    std::weak_ptr<const QHash<QString, qint32>> m_registrationErrors;
    std::shared_ptr<State> m_state;
};

SimulatedAccessibilityObservers::SimulatedAccessibilityObservers(Scheduler &scheduler)
    : m_scheduler(scheduler),
      m_registrationErrors(std::make_shared<QHash<QString, qint32>>())
{
}

SimulatedAccessibilityObservers::~SimulatedAccessibilityObservers() = default;

std::unique_ptr<AccessibilityObserver> SimulatedAccessibilityObservers::create(qint32 pid, Callback callback)
{
    auto state = std::make_shared<State>();
    state->pid = pid;
    state->callback = std::move(callback);
    // Entries of destroyed observers are dropped here, so the list does not grow with each
    // observer ever made.
    std::erase_if(m_states, [](const std::weak_ptr<State> &weak) { return weak.expired(); });
    m_states.push_back(state);
    return std::make_unique<Observer>(m_registrationErrors, std::move(state));
}

int SimulatedAccessibilityObservers::activeCount() const
{
    return int(std::count_if(m_states.cbegin(), m_states.cend(), [](const std::weak_ptr<State> &weak) {
        const auto state = weak.lock();
        return state && state->scheduled;
    }));
}

void SimulatedAccessibilityObservers::announce(qint32 pid, const AccessibilityElement &window)
{
    const AccessibilityElement application{pid, {}};
    // The name is the outer loop, so every matching observer has its "AXWindowCreated" posted
    // before the first "AXCreated" is.
    for (const QString &name : {QStringLiteral("AXWindowCreated"), QStringLiteral("AXCreated")}) {
        for (const std::weak_ptr<State> &weak : m_states) {
            const auto state = weak.lock();
            if (!state || state->pid != pid)
                continue;
            // Registration is checked on delivery, not on posting, so an observer that registers
            // in between is still told. The locked pointer also keeps the callback's state alive
            // if the callback destroys its own observer.
            m_scheduler.post([weak, window, name, application] {
                // Delivered only while the observer lives, is scheduled and still registered.
                const auto live = weak.lock();
                if (live && live->scheduled && live->registrations.contains({application.path, name}) && live->callback)
                    live->callback(window, name);
            });
        }
    }
}

// Overwrites the shared table in place; a new table would leave existing observers with an expired
// pointer, and their registrations would fail. Registrations already made are kept.
void SimulatedAccessibilityObservers::setRegistrationErrors(const QHash<QString, qint32> &errors)
{
    *m_registrationErrors = errors;
}

void SimulatedAccessibilityObservers::setRegistrationError(const QString &notification, std::optional<qint32> error)
{
    if (error)
        m_registrationErrors->insert(notification, *error);
    else
        m_registrationErrors->remove(notification);
}
