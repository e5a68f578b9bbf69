#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// The other system's accessibility tree, as the simulated host serves it to the reader of its
// notification banners.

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
