#pragma once

#include "Models/CalendarAccessState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// What the access rows of the settings window and the guide read (the calendar's and the
// notifications' access states, whether the desktop's alerts are on, what went wrong with the
// activities) and the requests they make. The store answers for the running application. Every
// change of what it reads is announced by changed().
class AccessPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccessPanel)
public:
    ~AccessPanel() override = default;

    // --- Published
    // Where the calendar's access stands; the rows show its words.
    virtual CalendarAccessState calendarAccess() const = 0;
    // The notifications row: its words ("Authorized", "Stopped" once the user stopped the
    // desktop's alerts, "Unavailable" while no notification server runs) and which of its buttons
    // can change something now.
    struct NotificationRow
    {
        QString status;
        bool offersAllow = false;
        bool offersStop = false;
        bool operator==(const NotificationRow &) const = default;
    };
    virtual NotificationRow notificationRow() const = 0;
    // Tessaryn's own alerts go to the desktop's notifications.
    virtual bool nativeNotificationsEnabled() const = 0;
    virtual std::optional<QString> activityError() const = 0;
    virtual std::optional<QString> activityNotice() const = 0;

    // --- Requests
    virtual void requestCalendarAccess() = 0;
    // Reads the calendar's access state again (and the calendar, when it may be read).
    virtual void refreshCalendar() = 0;
    virtual void requestNotificationAccess() = 0;
    // Tessaryn's alerts stay in the panel from now on.
    virtual void stopNativeNotifications() = 0;
    // Asks for the access notification mirroring needs.
    virtual void requestMirroringAccess() = 0;

Q_SIGNALS:
    void changed();

protected:
    explicit AccessPanel(QObject *parent) : QObject(parent) { }
};
