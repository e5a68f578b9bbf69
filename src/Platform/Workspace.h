#pragma once

#include <QtCore/QObject>
#include <QtCore/QRectF>

#include <optional>

// Notifications of the desktop session and the application's own activation, plus the
// accessibility display options that go with them. Every signal is delivered on the main thread.
class Workspace : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Workspace)
public:
    using QObject::QObject;
    ~Workspace() override = default;

    // The window in front as the window system names it: its process and, while the window
    // system shows it full-screen, its bounds in Qt's global coordinates.
    struct FrontmostWindow
    {
        qint64 pid = 0;
        std::optional<QRectF> fullScreenBounds;
        bool operator==(const FrontmostWindow &) const = default;
    };

    // The user asked the system to reduce motion.
    virtual bool shouldReduceMotion() const = 0;
    // None when no window is in front, its process is unknown, or the window system does not
    // say; didActivateApplication() announces every change.
    virtual std::optional<FrontmostWindow> frontmostWindow() const { return std::nullopt; }

Q_SIGNALS:
    // The user switched away from this login session (fast user switching).
    void sessionDidResignActive();
    // This login session became the active one again.
    void sessionDidBecomeActive();
    // This application became the active application.
    void applicationDidBecomeActive();
    // Another application (or this one) became the frontmost application.
    void didActivateApplication();
    // The active virtual desktop changed.
    void activeSpaceDidChange();
    // The machine is about to sleep / woke up.
    void willSleep();
    void didWake();
    // The displays went to sleep / woke up (the machine may stay awake).
    void screensDidSleep();
    void screensDidWake();
    // The wall clock was set (by the user or by time synchronisation) / the time zone changed.
    void systemClockDidChange();
    void systemTimeZoneDidChange();
    // Displays were added, removed, moved, resized or changed scale.
    void screenParametersDidChange();
    // An accessibility display option (such as reduce motion) changed.
    void accessibilityDisplayOptionsDidChange();
};
