/*
 * Joins three sources behind one calendar panel. Readings, their change signals and most commands
 * go straight to and from the calendar activity, opening events and meetings goes to the hand-off,
 * and the list of launches still waiting on a share is worked out here from the applications
 * service. Nothing is cached, so each call reflects the sources' current state, and all three are
 * used through references or a pointer the panel does not own.
 */
#include "Store/StoreCalendarPanel.h"

#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/CalendarHandoff.h"

#include <QtCore/QSet>

StoreCalendarPanel::StoreCalendarPanel(CalendarActivity &calendar, CalendarHandoff &handoff, Applications *applications,
                                       QObject *parent)
    : CalendarPanel(parent),
      m_calendar(calendar),
      m_handoff(handoff),
      m_applications(applications)
{
    // The applications service may be null; the waiting list is then empty and stopWaiting() does
    // nothing.
    if (m_applications) {
        // Fires for a change in any application's waiting launches, so the list sent, worked out
        // anew, can be the same as the last one.
        connect(m_applications, &Applications::waitingLaunchesChanged, this,
                [this] { Q_EMIT waitingForChanged(waitingFor()); });
    }
    connect(&m_calendar, &CalendarActivity::calendarEnabledChanged, this, &CalendarPanel::calendarEnabledChanged);
    connect(&m_calendar, &CalendarActivity::calendarAccessChanged, this, &CalendarPanel::calendarAccessChanged);
    connect(&m_calendar, &CalendarActivity::isRefreshingCalendarChanged, this,
            &CalendarPanel::isRefreshingCalendarChanged);
    connect(&m_calendar, &CalendarActivity::calendarDetailsHiddenChanged, this,
            &CalendarPanel::calendarDetailsHiddenChanged);
    connect(&m_calendar, &CalendarActivity::eventsChanged, this, &CalendarPanel::eventsChanged);
    connect(&m_calendar, &CalendarActivity::calendarSourcesChanged, this, &CalendarPanel::calendarSourcesChanged);
    connect(&m_calendar, &CalendarActivity::selectedCalendarDateChanged, this,
            &CalendarPanel::selectedCalendarDateChanged);
    connect(&m_calendar, &CalendarActivity::calendarTodayChanged, this, &CalendarPanel::calendarTodayChanged);
}

bool StoreCalendarPanel::calendarEnabled() const { return m_calendar.calendarEnabled(); }

CalendarAccessState StoreCalendarPanel::calendarAccess() const { return m_calendar.calendarAccess(); }

bool StoreCalendarPanel::isRefreshingCalendar() const { return m_calendar.isRefreshingCalendar(); }

bool StoreCalendarPanel::calendarDetailsHidden() const { return m_calendar.calendarDetailsHidden(); }

const QList<CalendarEvent> &StoreCalendarPanel::events() const { return m_calendar.events(); }

QList<CalendarEvent> StoreCalendarPanel::events(const QDateTime &day) const { return m_calendar.events(day); }

const QList<CalendarSource> &StoreCalendarPanel::calendarSources() const { return m_calendar.calendarSources(); }

CalendarSystem StoreCalendarPanel::calendarSystem() const { return m_calendar.calendarSystem(); }

QDateTime StoreCalendarPanel::selectedCalendarDate() const { return m_calendar.selectedCalendarDate(); }

QDateTime StoreCalendarPanel::calendarToday() const { return m_calendar.calendarToday(); }

void StoreCalendarPanel::loadSelectedDate(const QDateTime &date) { m_calendar.loadSelectedDate(date); }

void StoreCalendarPanel::refreshCalendar() { m_calendar.refreshCalendar(); }

void StoreCalendarPanel::requestCalendarAccess() { m_calendar.requestCalendarAccess(); }

void StoreCalendarPanel::setCalendarExcluded(const QString &calendarIdentifier, bool excluded)
{
    m_calendar.setCalendarExcluded(calendarIdentifier, excluded);
}

// An empty exclusion list leaves no calendar excluded.
void StoreCalendarPanel::resetCalendarSources() { m_calendar.setExcludedCalendarIdentifiers({}); }

void StoreCalendarPanel::openCalendar(const QDateTime &date) { m_handoff.openCalendar(date); }

void StoreCalendarPanel::openEvent(const QString &eventId) { m_handoff.openEvent(eventId); }

void StoreCalendarPanel::joinMeeting(const QString &eventId) { m_handoff.joinMeeting(eventId); }

// Launches carry a path while calendar applications carry an identifier, so identifiers are
// resolved to paths first and the two are matched on those. The order of the waiting launches is
// kept: with A, B and C waiting and A and C being calendars, the result is A, C.
QList<WaitingLaunch> StoreCalendarPanel::calendarLaunches() const
{
    if (!m_applications)
        return {};
    const QList<WaitingLaunch> launches = m_applications->waitingLaunches();
    // With nothing waiting, the lookup of applications and their paths is skipped.
    if (launches.isEmpty())
        return {};
    // The hand-off launches the chosen calendar application or the desktop's: either is listed
    // among the calendars.
    QSet<QString> calendars;
    // An unknown list of calendar applications counts as an empty one, so no launch is reported.
    // value_or() returns the list by value, which keeps it alive for the whole loop.
    for (const InstalledApplication &application :
         m_applications->calendarApplications().value_or(QList<InstalledApplication>{})) {
        // An application without a path cannot match a launch and is left out.
        if (const std::optional<QString> path = m_applications->applicationPath(application.identifier))
            calendars.insert(*path);
    }
    QList<WaitingLaunch> waiting;
    for (const WaitingLaunch &launch : launches) {
        if (calendars.contains(launch.path))
            waiting.append(launch);
    }
    return waiting;
}

QStringList StoreCalendarPanel::waitingFor() const
{
    QStringList shares;
    // Several launches can wait on the same share, which is named once, where it first appears:
    // launches on X, Y and X give X, Y.
    for (const WaitingLaunch &launch : calendarLaunches()) {
        if (!shares.contains(launch.share))
            shares.append(launch.share);
    }
    return shares;
}

void StoreCalendarPanel::stopWaiting()
{
    if (!m_applications)
        return;
    // The loop runs over a list returned by value, so stopping a launch can change the service's
    // own list without disturbing it. Launches of other applications go on waiting.
    for (const WaitingLaunch &launch : calendarLaunches())
        m_applications->stopWaitingToLaunch(launch.path);
}
