#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

// One element of an application's accessibility tree, as a handle. Two handles name the same
// element exactly when they are equal; the handle says nothing else about the element.
struct AccessibilityElement
{
    // The process the element belongs to.
    qint32 pid = 0;
    // The backend's name for the element inside that process; empty for the application itself.
    QString path;

    bool operator==(const AccessibilityElement &) const = default;
};

// The result codes of accessibility calls; anything but success means "no value".
namespace AccessibilityError {
inline constexpr qint32 success = 0;
inline constexpr qint32 failure = -25200;
inline constexpr qint32 invalidElement = -25202;
inline constexpr qint32 cannotComplete = -25204;
inline constexpr qint32 attributeUnsupported = -25205;
inline constexpr qint32 notificationUnsupported = -25207;
inline constexpr qint32 apiDisabled = -25211;
inline constexpr qint32 noValue = -25212;
} // namespace AccessibilityError

// What one attribute read gave: an error, or a value that is a text, a list of elements, or of
// some other kind (neither set).
struct AccessibilityReading
{
    qint32 error = AccessibilityError::noValue;
    std::optional<QString> text;
    std::optional<QList<AccessibilityElement>> elements;
};

// A running application as the accessibility side of the system lists it.
// Who posted a notification: the name to show, and the icon name of its application in the
// desktop's icon theme (empty when it has none).
struct NotificationSender
{
    QString name;
    QString icon;
    bool operator==(const NotificationSender &) const = default;
};

struct AccessibleApplication
{
    qint32 pid = 0;
    std::optional<QString> bundleIdentifier;
    // Absolute path of its executable, when known.
    std::optional<QString> executablePath;
    bool terminated = false;

    bool operator==(const AccessibleApplication &) const = default;
};

// Watches one process for accessibility notifications. Nothing is delivered until it is
// scheduled on the main loop; destroying it ends every registration.
class AccessibilityObserver
{
public:
    virtual ~AccessibilityObserver() = default;
    // Registers for a notification of an element of the observed process; the result code.
    virtual qint32 addNotification(const AccessibilityElement &element, const QString &notification) = 0;
    virtual void removeNotification(const AccessibilityElement &element, const QString &notification) = 0;
    // Starts or stops delivery on the main loop.
    virtual void setScheduled(bool scheduled) = 0;
};

// Reads other applications' user interface through the system's accessibility service: the
// process's trust, the running applications, observers of new elements and the elements'
// attributes. Every call is synchronous and made on the main thread; each element read is
// bounded by that element's messaging time-out.
class Accessibility : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Accessibility)
public:
    // Receives the element a notification concerns and the notification's name, on the main thread.
    using Callback = std::function<void(const AccessibilityElement &element, const QString &notification)>;
    struct ObserverCreation
    {
        qint32 error = AccessibilityError::failure;
        std::unique_ptr<AccessibilityObserver> observer;
    };

    using QObject::QObject;
    ~Accessibility() override = default;

    // Whether the user allows this program to use the accessibility service.
    virtual bool isProcessTrusted() const = 0;
    // The same, asking the user with the system's prompt when not trusted. The answer comes
    // later through isProcessTrusted(); this returns the trust as it stands.
    virtual bool requestTrust() = 0;

    // The running applications, in the system's order.
    virtual QList<AccessibleApplication> runningApplications() const = 0;

    virtual ObserverCreation createObserver(qint32 pid, Callback callback) = 0;
    // The element of a whole application.
    virtual AccessibilityElement applicationElement(qint32 pid) const = 0;
    // Bounds every later call on that element; in seconds.
    virtual void setMessagingTimeout(const AccessibilityElement &element, double seconds) = 0;
    virtual AccessibilityReading copyAttributeValue(const AccessibilityElement &element, const QString &attribute) = 0;
    // At most maxCount values of a list attribute, starting at index.
    virtual AccessibilityReading copyAttributeValues(const AccessibilityElement &element, const QString &attribute,
                                                     int index, int maxCount) = 0;
    // The process an element belongs to, as the service reports it; the result code.
    virtual qint32 processIdentifier(const AccessibilityElement &element, qint32 *pid) const = 0;
    // The program that posted the notification a window shows, where the service knows it (a
    // desktop's notification server is told by every caller); none where it does not.
    virtual std::optional<NotificationSender> notificationSender(const AccessibilityElement &window) const
    {
        Q_UNUSED(window);
        return std::nullopt;
    }

Q_SIGNALS:
    // An application started or ended.
    void applicationLaunched();
    void applicationTerminated();
};
