#pragma once

#include "Platform/Platform.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

class ActivityStorage;
class CalendarActivity;

// Handing days and events over to the user's calendar application, and joining meetings. Events
// are named by id, so only an event the calendar still knows may be acted on.
class CalendarHandoff final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarHandoff)
public:
    // Everything given must outlive the hand-off.
    CalendarHandoff(const CalendarActivity &calendar, ActivityStorage &storage, const Platform &platform,
                    QObject *parent = nullptr);

    // Opens the event's day in the preferred calendar application.
    void openEvent(const QString &eventId);
    // Opens the event's meeting link with whatever application handles it.
    void joinMeeting(const QString &eventId);
    // Opens the preferred calendar application at the date's day, falling back to the system
    // calendar when that application is missing or refuses. An invalid date does nothing.
    void openCalendar(const QDateTime &date);

    static QString eventUnavailableText();
    static QString calendarUnavailableText();
    static QString meetingLinkUnavailableText();
    static QString meetingLinkFailedText();

private:
    // Starts the chosen calendar application where the host lists it among its installed
    // calendars; false where it does not, and the links are tried instead.
    bool openChosenApplication();
    // Opens the URL only when the application that would open it has this identifier.
    bool openInstalledCalendarURL(const QString &url, const QString &bundleIdentifier);
    void setLastError(const QString &message);

    const CalendarActivity &m_calendar;
    ActivityStorage &m_storage;
    Platform m_platform;
};
