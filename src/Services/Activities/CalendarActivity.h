#pragma once

#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Models/CalendarModels.h"
#include "Models/CalendarSystem.h"
#include "Models/EventActivity.h"
#include "Platform/CalendarStore.h"
#include "Platform/Platform.h"
#include "Services/Activities/CalendarAccess.h"
#include "Services/Activities/CalendarAlertInputs.h"
#include "Services/Activities/CalendarMonth.h"
#include "Services/Activities/CalendarSavedSettings.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>

class ActivityStorage;
class CalendarAlerts;
class CalendarReadCycle;
class Clock;

// The calendar state of the panel: the access state, the refresh cycle with its debounced read
// on the reader's thread, the presentation (redacted while details are hidden), the selected day,
// the event in progress or about to start, and the exclusions. The access, the saved settings,
// the reads, the month and the choice of event are pieces of their own.
class CalendarActivity final : public QObject, private CalendarAlertInputs
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarActivity)
public:
    // Everything given must outlive the calendar.
    CalendarActivity(const Clock &clock, Scheduler &scheduler, ActivityStorage &storage, const Platform &platform,
                     BundleInfo bundle, QObject *parent = nullptr);
    ~CalendarActivity() override;

    // The activity clock and the alerts it raises.
    CalendarAlerts &alerts() const { return *m_alerts; }

    // While active the calendar alerts and keeps its activity clock; inactive it does neither.
    bool isActive() const override { return m_active; }
    void setActive(bool active) { m_active = active; }
    // Ends reads, the access request and the activity clock, and clears the snapshot.
    void stop();
    // Works out every date in this calendar from now on, instead of the user's calendar.
    void setCalendarSystem(const CalendarSystem &calendar);
    // Reads the user's calendar again after the system's notice of a new time zone; until then
    // the one read at start serves, so the activity clock's ticks never ask the system's files.
    void followSystemTimeZone();

    // Reads the access state at once and, with full access, the calendars 120 ms later on the
    // reader's thread, so a burst of triggers costs one read. The lists change when it returns.
    void refreshCalendar() override;
    // The store changed. A read under way goes on and shows what it read, and one more read follows
    // it to see the change: changes during a read cost one read after it, never a read dropped
    // and started again.
    void followStoreChange();
    void setCalendarEnabled(bool enabled);
    bool calendarEnabled() const override { return m_calendarEnabled; }
    bool calendarSettingsValid() const override { return m_settings->isValid(); }
    // Where access stands; only `authorized` means events may be read.
    CalendarAccessState calendarAccess() const override { return m_calendarAccess; }
    // Its words, as the control server's state publishes them.
    QString calendarAuthorization() const { return calendarAccessText(m_calendarAccess); }
    QString preferredCalendarApp() const { return m_preferredCalendarApp; }
    void setPreferredCalendarApp(const QString &app) { m_preferredCalendarApp = app; }
    // A read is scheduled or under way.
    bool isRefreshingCalendar() const override { return m_isRefreshingCalendar; }
    quint64 calendarReadRevision() const { return m_calendarReadRevision; }

    // Unredacted events of the upcoming range (today's start to seven days on), in read order.
    const QList<CalendarEvent> &upcomingCalendarEvents() const override { return m_upcomingCalendarEvents; }
    // The upcoming events that have not ended, redacted while details are hidden.
    const QList<CalendarEvent> &events() const override { return m_events; }
    // The loaded month's events on the day that holds `day`, redacted while hidden; empty while
    // the loaded month does not hold the day or was loaded in another time zone. Never reads.
    QList<CalendarEvent> events(const QDateTime &day) const;
    // The next timed event that has not started.
    const std::optional<CalendarEvent> &nextUpcomingEvent() const { return m_nextUpcomingEvent; }
    const std::optional<EventActivity> &eventActivity() const { return m_eventActivity; }
    // Every calendar of the store with its exclusion, redacted while hidden.
    const QList<CalendarSource> &calendarSources() const override { return m_calendarSources; }

    // The user's calendar (time zone and first weekday) as last read; every calendar date is
    // worked out in it.
    CalendarSystem calendarSystem() const;
    // The start of the day selected in the calendar view, and of today.
    QDateTime selectedCalendarDate() const { return m_month->selectedDate(); }
    QDateTime calendarToday() const { return m_month->today(); }
    // Selects the day of the date and reads its month unless that month is loaded already.
    // A date that is not a finite time, or one canShowDate() refuses, is ignored.
    void loadSelectedDate(const QDateTime &date);
    // Whether the calendar can show the date: its whole month grid lies in the years 1 to 9999
    // that dates are written with.
    bool canShowDate(const QDateTime &date) const;
    // Moves today (and a selection that follows it) after midnight or a time-zone change; true
    // when either changed.
    bool updateCalendarDay() override;

    bool calendarDetailsHidden() const { return m_calendarDetailsHidden; }
    void setCalendarDetailsHidden(bool hidden);
    // Publishes sources, events, the next event and the activity (redacted while hidden), after
    // handing the unredacted upcoming events on. With `monthChanged` false the month grid is
    // the one the views last saw, so sources and events equal to the published ones are not
    // announced again: a periodic refresh that found nothing new wakes no view.
    void publishCalendarPresentation(bool monthChanged = true);
    // One activity and alert pass: republishes the event in progress or about to start, raises
    // each event's pre-event and start alerts once (remembered in the receipts file), then
    // re-arms the activity clock.
    void updateCalendarActivity() override;
    // The event as it may be published: title, place, calendar name and link hidden while
    // details are hidden.
    CalendarEvent calendarPresentation(const CalendarEvent &event) const override;

    // The events of a read in part, with those shown before for every calendar the read has not
    // handed over yet, so that a calendar still being read keeps its events instead of vanishing
    // until the whole read arrives. In start order, as the reader gives them.
    static QList<CalendarEvent> withCalendarsStillRead(const QList<CalendarEvent> &partial,
                                                       const QList<CalendarEvent> &shown);

    // An exclusion of a calendar the store did not list.
    static QString unknownCalendarText();
    // A choice of calendar made before the store's calendars were first listed.
    static QString calendarsStillReadingText();
    // Only a calendar the store listed, or one excluded already, can be excluded or included: the
    // settings file then stays as small as the user's calendars.
    bool canExcludeCalendar(const QString &calendarIdentifier) const;
    // Why a choice for a calendar is refused: the store has no such calendar, or its calendars
    // were not listed yet. text() is what people are told.
    enum class CalendarChoiceRefusal { unknownCalendar, stillReading };
    static QString text(CalendarChoiceRefusal refusal);
    // None when a choice for that calendar is accepted.
    std::optional<CalendarChoiceRefusal> calendarChoiceRefusal(const QString &calendarIdentifier) const;

    // --- Calendar settings ("calendar-settings.json")

    const QSet<QString> &excludedCalendarIdentifiers() const { return m_settings->excludedIdentifiers(); }
    qint64 calendarPreEventLeadMinutes() const override { return m_settings->preEventLeadMinutes(); }
    bool calendarAlertsEnabled() const { return m_settings->alertsEnabled(); }
    // Publish only; the settings page loads before and saves after (limited to 0...1440).
    void setCalendarPreEventLeadMinutes(qint64 minutes) { m_settings->setPreEventLeadMinutes(minutes); }
    void setCalendarAlertsEnabled(bool enabled) { m_settings->setAlertsEnabled(enabled); }
    // Reads the saved settings once per process. Damaged exclusions pause every read until the
    // user chooses calendar sources again.
    void loadCalendarSettingsIfNeeded();
    // Writes the settings, unless the saved exclusions are damaged and await the user's choice.
    void saveCalendarSettings();
    void setCalendarExcluded(const QString &calendarIdentifier, bool excluded);
    // The user's answer to the exclusions, also to damaged ones: saved, applied at once, read again.
    void setExcludedCalendarIdentifiers(const QSet<QString> &identifiers);
    // Asks for full access to events; does nothing while the calendar is off or a request runs.
    void requestCalendarAccess();
    bool hasCalendarUsageDescription() const { return m_access->hasUsageDescription(); }
    static QString calendarSettingsFileName();
    static QString calendarSettingsDamagedText();
    static QString calendarSettingsRepairedText();
    static QString calendarSettingsUnderReviewText();
    static QString calendarUsageDescriptionMissingText();
    static QString calendarAccessNotGrantedText();
    // The notice for events the store gave only in part, naming the first and its calendar.
    static QString shortfallNotice(const QList<CalendarStoreShortfall> &shortfalls);

    // Puts an activity in place as the activity pass leaves it, until the next pass.
    void setEventActivity(const std::optional<EventActivity> &activity);
    // Events may be read: the platform reports full access.
    bool hasFullCalendarAccess() const override { return m_access->hasFullAccess(); }
    // The unredacted event of that id from the upcoming or the month list, unless its calendar
    // is excluded or events may not be read.
    std::optional<CalendarEvent> knownCalendarEvent(const QString &eventId) const;

    // Receives the upcoming events at every presentation (empty while they may not be read).
    std::function<void(const QList<CalendarEvent> &)> onRoutingEvents;

Q_SIGNALS:
    void objectWillChange();
    void calendarEnabledChanged(bool calendarEnabled);
    void calendarAccessChanged(CalendarAccessState calendarAccess);
    void eventsChanged(const QList<CalendarEvent> &events);
    void eventActivityChanged(const std::optional<EventActivity> &eventActivity);
    void calendarDetailsHiddenChanged(bool calendarDetailsHidden);
    void calendarSourcesChanged(const QList<CalendarSource> &calendarSources);
    void excludedCalendarIdentifiersChanged(const QSet<QString> &excludedCalendarIdentifiers);
    void selectedCalendarDateChanged(const QDateTime &selectedCalendarDate);
    void calendarTodayChanged(const QDateTime &calendarToday);
    void isRefreshingCalendarChanged(bool isRefreshingCalendar);
    void nextUpcomingEventChanged(const std::optional<CalendarEvent> &nextUpcomingEvent);
    void calendarPreEventLeadMinutesChanged(qint64 calendarPreEventLeadMinutes);
    void calendarAlertsEnabledChanged(bool calendarAlertsEnabled);

private:
    CalendarSystem currentCalendar() const;
    bool calendarReadable() const;
    void clearCalendarSnapshot();
    void setCalendarAccess(CalendarAccessState state);
    void setRefreshingCalendar(bool refreshing);
    void cancelCalendarRead();
    // Reads again when the store changed during the read just taken.
    void readAgainIfChanged();
    void noteShortfalls(const QList<CalendarStoreShortfall> &shortfalls);
    // Lists the store's calendars without reading events, while the saved exclusions await review.
    void listCalendars(quint64 revision);
    void cancelCalendarAccessRequest();
    void applyCalendarSnapshot(quint64 revision, const DateInterval &gridRange, const QString &timeZone,
                               const QList<CalendarSource> &sources, const QList<CalendarEvent> &grid,
                               const QList<CalendarEvent> &upcoming);
    // Shows a read's calendars and events, whole or so far.
    void showCalendarSnapshot(const DateInterval &gridRange, const QString &timeZone,
                              const QList<CalendarSource> &sources, const QList<CalendarEvent> &grid,
                              const QList<CalendarEvent> &upcoming);
    // Steps shared by the presentation and the activity pass: the next event and the activity.
    void publishCalendarActivity(const QDateTime &now);
    void setCalendarSources(QList<CalendarSource> sources);

    const Clock &m_clock;
    ActivityStorage &m_storage;
    CalendarAccess *m_access = nullptr;
    CalendarSavedSettings *m_settings = nullptr;
    CalendarAlerts *m_alerts = nullptr;
    CalendarReadCycle *m_reads = nullptr;
    CalendarMonth *m_month = nullptr;
    bool m_active = false;
    bool m_calendarEnabled = true;
    CalendarAccessState m_calendarAccess = CalendarAccessState::notRequested;
    QString m_preferredCalendarApp = QStringLiteral("calendar");
    QList<CalendarEvent> m_upcomingCalendarEvents;
    QList<CalendarSource> m_rawCalendarSources;
    QList<CalendarEvent> m_events;
    QList<CalendarSource> m_calendarSources;
    std::optional<CalendarEvent> m_nextUpcomingEvent;
    std::optional<EventActivity> m_eventActivity;
    bool m_calendarDetailsHidden = false;
    bool m_isRefreshingCalendar = false;
    quint64 m_calendarReadRevision = 0;
    // The store changed while a read was under way: another read follows it.
    bool m_readAgain = false;
    // The user's calendar as last read, and what the calendar uses (it, or one set in its place).
    CalendarSystem m_systemCalendar = CalendarSystem::current();
    std::function<CalendarSystem()> m_currentCalendar;
    // The calendars the store listed at the last read, also while the saved exclusions await
    // review; none before the first.
    std::optional<QSet<QString>> m_listedCalendars;
    // What the last read gave only in part, and the notice that said so.
    QList<CalendarStoreShortfall> m_shortfalls;
    std::optional<QString> m_shortfallNotice;
};
