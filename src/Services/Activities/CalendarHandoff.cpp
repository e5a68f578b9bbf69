// Handing days and events over to the user's calendar application, and joining meetings. Every
// link goes through the platform's URL opener, which also says which application would take it.

#include "Services/Activities/CalendarHandoff.h"

#include "Base/Json.h"
#include "Base/NumberText.h"
#include "Models/CalendarAppChoice.h"
#include "Models/CalendarSystem.h"
#include "Platform/Applications.h"
#include "Platform/UrlOpener.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Calendar/MeetingLinks.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString SystemCalendarIdentifier = QStringLiteral("com.apple.iCal");

// The preferred applications other than the system calendar: the links each is asked to open, in
// order, and the application that must be the one to open them.
struct CalendarLink
{
    QLatin1StringView prefix; // empty: no further link
    bool appendsDay = false;
};

struct CalendarApplication
{
    QLatin1StringView key;
    QLatin1StringView bundleIdentifier;
    std::array<CalendarLink, 2> links;
};

constexpr std::array<CalendarApplication, 2> PreferredApplications{{
    {QLatin1StringView("fantastical"),
     QLatin1StringView("com.flexibits.fantastical2.mac"),
     {{{QLatin1StringView("x-fantastical://date/"), true}, {QLatin1StringView("x-fantastical3://show?date="), true}}}},
    {QLatin1StringView("notionCalendar"),
     QLatin1StringView("com.cron.electron"),
     {{{QLatin1StringView("cron://"), false}, {}}}},
}};

} // namespace

CalendarHandoff::CalendarHandoff(const CalendarActivity &calendar, ActivityStorage &storage, const Platform &platform,
                                 QObject *parent)
    : QObject(parent),
      m_calendar(calendar),
      m_storage(storage),
      m_platform(platform)
{
}

void CalendarHandoff::setLastError(const QString &message) { m_storage.setLastError(message); }

QString CalendarHandoff::eventUnavailableText()
{
    return QStringLiteral("That event is hidden or no longer available. Refresh the calendar.");
}

QString CalendarHandoff::calendarUnavailableText()
{
    return QStringLiteral(
        "Calendar could not open. Install or enable a calendar app, or select an installed calendar app.");
}

QString CalendarHandoff::meetingLinkUnavailableText()
{
    return QStringLiteral("This event has no available meeting link. Open it in Calendar to check its details.");
}

QString CalendarHandoff::meetingLinkFailedText()
{
    return QStringLiteral("The meeting link could not open. Check that its browser or meeting app is installed.");
}

void CalendarHandoff::openEvent(const QString &eventId)
{
    const std::optional<CalendarEvent> event = m_calendar.calendarDetailsHidden()
        ? std::nullopt
        : m_calendar.knownCalendarEvent(eventId);
    if (!event) {
        setLastError(eventUnavailableText());
        return;
    }
    openCalendar(event->start);
}

void CalendarHandoff::openCalendar(const QDateTime &date)
{
    if (!date.isValid())
        return;
    // The local day of that moment, in digits that never depend on the user's locale.
    const QString day = m_calendar.calendarSystem().local(date).date().toString(QStringLiteral("yyyy-MM-dd"));
    // A desktop's calendar applications share no link for a day: the chosen one opens as from the
    // launcher.
    if (openChosenApplication())
        return;
    for (const CalendarApplication &application : PreferredApplications) {
        if (m_calendar.preferredCalendarApp() != application.key)
            continue;
        for (const CalendarLink &link : application.links) {
            if (link.prefix.isEmpty())
                continue;
            if (openInstalledCalendarURL(link.appendsDay ? link.prefix + day : QString(link.prefix),
                                         application.bundleIdentifier))
                return;
        }
    }
    // The system calendar, also when the preferred application is missing or refused.
    const QString seconds = NumberText::shortest(Json::toReferenceSeconds(date));
    if (openInstalledCalendarURL(QStringLiteral("calshow:") + seconds, SystemCalendarIdentifier)
        || openInstalledCalendarURL(QStringLiteral("ical://"), SystemCalendarIdentifier))
        return;
    setLastError(calendarUnavailableText());
}

bool CalendarHandoff::openChosenApplication()
{
    Applications *applications = m_platform.applications;
    const std::optional<QList<InstalledApplication>> installed = applications ? applications->calendarApplications()
                                                                              : std::nullopt;
    if (!installed)
        return false;
    // A named choice (the desktop's default among them) is no installed application, whatever
    // an application's own ID.
    const std::optional<QString> chosen = CalendarAppChoice::application(m_calendar.preferredCalendarApp());
    if (!chosen)
        return false;
    const bool listed = std::any_of(
        installed->cbegin(), installed->cend(),
        [&](const InstalledApplication &application) { return application.identifier == *chosen; });
    const std::optional<QString> path = listed ? applications->applicationPath(*chosen) : std::nullopt;
    if (!path)
        return false;
    const QPointer<CalendarHandoff> self(this);
    applications->openApplication(*path, [self](std::optional<QString> error) {
        if (self && error)
            self->setLastError(calendarUnavailableText());
    });
    return true;
}

bool CalendarHandoff::openInstalledCalendarURL(const QString &url, const QString &bundleIdentifier)
{
    const QUrl link(url, QUrl::StrictMode);
    if (!link.isValid() || link.scheme().isEmpty() || !m_platform.urlOpener)
        return false;
    // An installed calendar that is not the one the system would open the link with counts as
    // missing: the link would land in another application.
    if (m_platform.urlOpener->applicationIdentifierForURL(link) != bundleIdentifier)
        return false;
    return m_platform.urlOpener->open(link);
}

void CalendarHandoff::joinMeeting(const QString &eventId)
{
    const std::optional<CalendarEvent> event = m_calendar.calendarDetailsHidden()
        ? std::nullopt
        : m_calendar.knownCalendarEvent(eventId);
    if (!event || !event->meetingURL || !MeetingLinks::isMeetingScheme(*event->meetingURL)) {
        setLastError(meetingLinkUnavailableText());
        return;
    }
    if (!m_platform.urlOpener || !m_platform.urlOpener->open(*event->meetingURL))
        setLastError(meetingLinkFailedText());
}
