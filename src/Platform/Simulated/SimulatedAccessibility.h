#pragma once

#include "Platform/AccessTrust.h"
#include "Platform/Simulated/AccessibilityElements.h"
#include "Platform/Simulated/SimulatedAccessibilityObservers.h"
#include "Platform/Simulated/SimulatedAccessibilityTypes.h"

#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Scheduler;

// The accessibility service in memory: trust, a list of running applications and the windows of
// the first of them, the notification service, which shows banners as small trees of elements.
// Trust starts withheld; the prompt grants it shortly after it is shown. Opening a window posts
// "AXWindowCreated" and then "AXCreated" to the observers registered for them on its application,
// after the call returns; closing one makes its elements invalid. A scenario sets it through
// AccessibilityScenarioMembers.
class SimulatedAccessibility final : public QObject, public AccessTrust
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedAccessibility)
public:
    // Receives the element a notification concerns and the notification's name, on the main thread.
    using Callback = SimulatedAccessibilityObservers::Callback;
    struct ObserverCreation
    {
        qint32 error = AccessibilityError::failure;
        std::unique_ptr<AccessibilityObserver> observer;
    };

    using Process = SimulatedAccessibleProcess;
    using Node = SimulatedAccessibilityNode;
    using PromptAnswer = SimulatedPromptAnswer;

    explicit SimulatedAccessibility(Scheduler &scheduler, QObject *parent = nullptr);
    ~SimulatedAccessibility() override;

    bool isProcessTrusted() const override { return m_trusted; }
    bool requestTrust() override;

    // The running applications, in the system's order.
    QList<AccessibleApplication> runningApplications() const;
    // Watches one process for notifications of its elements.
    ObserverCreation createObserver(qint32 pid, Callback callback);
    // The element of a whole application.
    AccessibilityElement applicationElement(qint32 pid) const { return {pid, {}}; }
    // Bounds every later call on that element; in seconds.
    void setMessagingTimeout(const AccessibilityElement &element, double seconds);
    AccessibilityReading copyAttributeValue(const AccessibilityElement &element, const QString &attribute);
    // At most maxCount values of a list attribute, starting at index.
    AccessibilityReading copyAttributeValues(const AccessibilityElement &element, const QString &attribute, int index,
                                             int maxCount);
    // The process an element belongs to; the result code.
    qint32 processIdentifier(const AccessibilityElement &element, qint32 *pid) const;

    void setTrusted(bool trusted) { m_trusted = trusted; }
    PromptAnswer promptAnswer() const { return m_promptAnswer; }
    void setPromptAnswer(PromptAnswer answer) { m_promptAnswer = answer; }
    int promptCount() const { return m_promptCount; }

    // The notification service as this host names it, running from the start.
    static Process notificationService();
    const QList<Process> &processes() const { return m_processes; }
    // Replaces the list, announcing each application that starts or ends; the windows of an
    // application that ends are gone.
    void setProcesses(const QList<Process> &processes);

    // When set, creating an observer fails with this code.
    std::optional<qint32> observerError() const { return m_observerError; }
    void setObserverError(std::optional<qint32> error) { m_observerError = error; }
    // When set, registering for that notification fails with this code.
    void setRegistrationError(const QString &notification, std::optional<qint32> error)
    {
        m_observers.setRegistrationError(notification, error);
    }
    // Replaces every registration error at once.
    void setRegistrationErrors(const QHash<QString, qint32> &errors) { m_observers.setRegistrationErrors(errors); }

    // A banner window as the notification service builds it: the banner group holds a static
    // text for the title and, when there is one, one for the body.
    static Node bannerWindow(const QString &title, const QString &body);
    // Opens a window on the first running application; none when nothing runs.
    std::optional<AccessibilityElement> openWindow(const Node &window);
    void closeWindow(const AccessibilityElement &window);
    // The open windows of an application, oldest first.
    QList<AccessibilityElement> windows(qint32 pid) const;
    // Shows exactly these banners: windows whose entry stays stay open, new entries open windows
    // and the rest close. Entries are compared as JSON.
    void setBanners(const QList<std::pair<QJsonValue, Node>> &banners);

    // Attribute and list reads made so far, and work run before each one (tests let time pass).
    int readCount() const { return m_readCount; }
    void setReadHook(std::function<void()> hook) { m_readHook = std::move(hook); }
    // The time-out last set on an element; none when none was set.
    std::optional<double> messagingTimeout(const AccessibilityElement &element) const;
    // Observers that exist and are scheduled.
    int activeObserverCount() const { return m_observers.activeCount(); }

    // Parses one element tree of the "banners" member; false with *error set when malformed.
    // Unknown keys are appended to unknownKeys, prefixed with `where`.
    static bool parseNode(const QJsonValue &value, Node *out, QString *error, QStringList *unknownKeys = nullptr,
                          const QString &where = QString());

Q_SIGNALS:
    // An application started or ended.
    void applicationLaunched();
    void applicationTerminated();

private:
    struct StoredNode
    {
        QMap<QString, QJsonValue> attributes;
        QList<AccessibilityElement> children;
        std::optional<qint32> error;
    };
    struct Window
    {
        qint32 pid = 0;
        QString path;
    };

    const Process *runningProcess(qint32 pid) const;
    std::optional<qint32> bannerProcess() const;
    void store(qint32 pid, const QString &path, const Node &node);
    void removeWindowsOf(qint32 pid);
    // The node for an element, or the error reading it gives.
    const StoredNode *node(const AccessibilityElement &element, qint32 *error) const;
    AccessibilityReading read(const AccessibilityElement &element, const QString &attribute);

    Scheduler &m_scheduler;
    bool m_trusted = false;
    PromptAnswer m_promptAnswer = PromptAnswer::grant;
    int m_promptCount = 0;
    QList<Process> m_processes;
    std::optional<qint32> m_observerError;
    SimulatedAccessibilityObservers m_observers;
    // Elements by process and path; the application element is not stored.
    QHash<qint32, QHash<QString, StoredNode>> m_nodes;
    QList<Window> m_windows;
    QList<std::pair<QJsonValue, AccessibilityElement>> m_banners;
    QHash<qint32, QHash<QString, double>> m_timeouts;
    quint64 m_nextWindow = 1;
    int m_readCount = 0;
    std::function<void()> m_readHook;
};
