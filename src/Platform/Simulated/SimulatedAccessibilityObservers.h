#pragma once

#include "Platform/Simulated/AccessibilityElements.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Scheduler;

// The observers of the simulated accessibility service: what each is registered for, the
// notifications posted to them, and the registration errors a scenario asks for. Kept apart so
// that the service itself holds only its processes and element trees.
class SimulatedAccessibilityObservers final
{
public:
    // Receives the element a notification concerns and the notification's name, on the main thread.
    using Callback = std::function<void(const AccessibilityElement &element, const QString &notification)>;

    explicit SimulatedAccessibilityObservers(Scheduler &scheduler);
    ~SimulatedAccessibilityObservers();
    SimulatedAccessibilityObservers(const SimulatedAccessibilityObservers &) = delete;
    SimulatedAccessibilityObservers &operator=(const SimulatedAccessibilityObservers &) = delete;

    // An observer of one process; once these observers are gone its registrations fail.
    std::unique_ptr<AccessibilityObserver> create(qint32 pid, Callback callback);
    // Observers that exist and are scheduled.
    int activeCount() const;
    // Posts "AXWindowCreated" and then "AXCreated" for a new window of `pid` to the observers
    // registered for them on its application, after the call returns.
    void announce(qint32 pid, const AccessibilityElement &window);

    // When set, registering for that notification fails with this code.
    void setRegistrationError(const QString &notification, std::optional<qint32> error);
    // Replaces every registration error at once.
    void setRegistrationErrors(const QHash<QString, qint32> &errors);

private:
    class Observer;
    struct State;

    Scheduler &m_scheduler;
    // Shared with the observers, which find it gone with these.
    std::shared_ptr<QHash<QString, qint32>> m_registrationErrors;
    std::vector<std::weak_ptr<State>> m_states;
};
