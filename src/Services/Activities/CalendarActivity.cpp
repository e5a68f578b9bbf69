// The calendar activity: the refresh cycle with its debounced read on the reader's thread, the
// presentation (redacted while details are hidden), the selected day, and the exclusions.

#include "Services/Activities/CalendarActivity.h"

#include "Base/Clock.h"
#include "Base/Published.h"
#include "Models/CalendarSystem.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/CalendarAccess.h"
#include "Services/Activities/CalendarAlerts.h"
#include "Services/Activities/CalendarEventChoice.h"
#include "Services/Activities/CalendarMonth.h"
#include "Services/Activities/CalendarReadCycle.h"
#include "Services/Activities/CalendarSavedSettings.h"
#include "Services/Calendar/CalendarReader.h"

#include <algorithm>

namespace {

constexpr qint64 UpcomingDays = 7;
// 7 × 86,400 = 604,800 seconds, used when the calendar cannot add the days. It takes every day as
// 24 hours, so it can be an hour off across a clock change.
constexpr qint64 UpcomingSecondsFallback = UpcomingDays * 86'400;

bool stillVisible(const CalendarEvent &event, const QDateTime &now)
{
    return CalendarEventChoice::stillVisible(event, now);
}

} // namespace

// m_currentCalendar reads m_systemCalendar at each call, so followSystemTimeZone() takes effect
// without setting the function again. CalendarAlerts receives this object as its inputs while
// later fields are not built yet.
CalendarActivity::CalendarActivity(const Clock &clock, Scheduler &scheduler, ActivityStorage &storage,
                                   const Platform &platform, BundleInfo bundle, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_storage(storage),
      m_access(new CalendarAccess(platform.calendarAuthorization, std::move(bundle), storage, this)),
      m_settings(new CalendarSavedSettings(storage, this)),
      m_alerts(new CalendarAlerts(clock, scheduler, storage, *this, this)),
      m_reads(new CalendarReadCycle(scheduler, platform.calendarStore, platform.calendarAuthorization, this)),
      m_currentCalendar([this] { return m_systemCalendar; })
{
    // Built in the body because m_currentCalendar is declared after m_month: in the initializer
    // list the function would not exist yet if the month asked for the calendar while being
    // constructed.
    m_month = new CalendarMonth(
        clock, [this] { return currentCalendar(); }, this);
    connect(m_month, &CalendarMonth::objectWillChange, this, &CalendarActivity::objectWillChange);
    connect(m_month, &CalendarMonth::selectedDateChanged, this, &CalendarActivity::selectedCalendarDateChanged);
    connect(m_month, &CalendarMonth::todayChanged, this, &CalendarActivity::calendarTodayChanged);
    // The pieces publish through the calendar.
    connect(m_settings, &CalendarSavedSettings::objectWillChange, this, &CalendarActivity::objectWillChange);
    connect(m_settings, &CalendarSavedSettings::excludedIdentifiersChanged, this,
            &CalendarActivity::excludedCalendarIdentifiersChanged);
    connect(m_settings, &CalendarSavedSettings::preEventLeadMinutesChanged, this,
            &CalendarActivity::calendarPreEventLeadMinutesChanged);
    connect(m_settings, &CalendarSavedSettings::alertsEnabledChanged, this,
            &CalendarActivity::calendarAlertsEnabledChanged);
}

// The reads are deleted by hand because QObject deletes its children only after this class's
// fields are destroyed.
CalendarActivity::~CalendarActivity()
{
    // A read under way ends before the calendar's fields go; its result is then dropped.
    delete m_reads;
}

void CalendarActivity::setCalendarSystem(const CalendarSystem &calendar)
{
    // From here on followSystemTimeZone() still renews m_systemCalendar, but no date is worked out
    // in it any more.
    m_currentCalendar = [calendar] { return calendar; };
}

void CalendarActivity::stop()
{
    // Cleared before the rest because clearCalendarSnapshot() below ends by calling
    // startCalendarActivityClock(), after the clock was stopped, and isActive() must already be
    // false by then.
    m_active = false;
    cancelCalendarRead();
    m_readAgain = false;
    // A read still under way is dropped when it returns.
    ++m_calendarReadRevision;
    setRefreshingCalendar(false);
    m_alerts->forgetLastCheck();
    m_alerts->stopCalendarActivityClock();
    cancelCalendarAccessRequest();
    clearCalendarSnapshot();
    // Back to "not listed yet", so once the snapshot is cleared a choice for a calendar that is
    // not excluded can be answered with stillReading instead of unknownCalendar.
    m_listedCalendars.reset();
}

void CalendarActivity::setEventActivity(const std::optional<EventActivity> &activity)
{
    // Announced even when the activity is equal to the old one, with objectWillChange sent before
    // the field changes.
    Q_EMIT objectWillChange();
    m_eventActivity = activity;
    Q_EMIT eventActivityChanged(m_eventActivity);
}

// Replaces the kept calendar and publishes nothing: today and the selection move at the next
// updateCalendarDay(), the events at the next refresh.
void CalendarActivity::followSystemTimeZone() { m_systemCalendar = CalendarSystem::current(); }

CalendarSystem CalendarActivity::currentCalendar() const { return m_currentCalendar(); }

CalendarSystem CalendarActivity::calendarSystem() const { return currentCalendar(); }

// --- Refresh cycle

void CalendarActivity::refreshCalendar()
{
    // The settings come first because the request below carries the exclusions, and the day comes
    // next because the month grid is worked out from the selected date.
    loadCalendarSettingsIfNeeded();
    updateCalendarDay();
    // Each refresh takes a new number and its callbacks keep a copy. If read 4 is under way when
    // this makes 5, whatever read 4 still delivers no longer matches and is dropped.
    const quint64 revision = ++m_calendarReadRevision;
    cancelCalendarRead();
    // What changed before now, this read sees.
    m_readAgain = false;

    if (!m_calendarEnabled) {
        setCalendarAccess(CalendarAccessState::disabled);
        clearCalendarSnapshot();
        return;
    }
    // No read while the saved exclusions are damaged: calendars the user hid must not reappear.
    if (!m_settings->isValid()) {
        // Takes the place of the platform's own state, so the views ask for a new choice of
        // calendars even when access is granted.
        setCalendarAccess(CalendarAccessState::needsReview);
        clearCalendarSnapshot();
        if (hasFullCalendarAccess())
            listCalendars(revision);
        return;
    }
    setCalendarAccess(m_access->state());
    // Asks the platform again instead of using m_calendarAccess, which is what the views were last
    // told.
    if (!hasFullCalendarAccess()) {
        clearCalendarSnapshot();
        return;
    }

    // Stays true through the delay and the read, until the whole result is applied or the snapshot
    // is cleared. Meanwhile updateCalendarActivity() makes no alert check.
    setRefreshingCalendar(true);
    const CalendarSystem calendar = currentCalendar();
    const QDateTime now = m_clock.now();
    const DateInterval grid = calendar.monthGridRange(m_month->selectedDate());
    // The range starts at midnight today, not now, but ends at the present time of day. On a
    // Wednesday at 15:00 it runs from Wednesday 00:00 to the next Wednesday at 15:00.
    const QDateTime upcomingEnd = calendar.addingDays(now, UpcomingDays).value_or(now.addSecs(UpcomingSecondsFallback));
    const CalendarReader::Request request{
        grid, {calendar.startOfDay(now), upcomingEnd}, m_settings->excludedIdentifiers(), nullptr, now, false};
    // Kept with the grid so that the month can tell which time zone its events were read for, even
    // if the system's zone changes during the read.
    const QString zone = calendar.timeZoneIdentifier();
    m_reads->schedule(
        request,
        [this, revision, grid, zone](const CalendarReader::Snapshot &snapshot) {
            // Worked out before the snapshot is applied, because applying it can start the next
            // refresh and raise the revision; tested afterwards, this read's shortfalls would be
            // lost.
            const bool current = m_calendarEnabled && revision == m_calendarReadRevision;
            applyCalendarSnapshot(revision, grid, zone, snapshot.sources, snapshot.gridEvents, snapshot.upcomingEvents);
            if (current)
                noteShortfalls(snapshot.shortfalls);
        },
        [this, revision, grid, zone](const CalendarReader::Snapshot &snapshot) {
            // The calendars read so far show while a slow one is still read; the whole read
            // replaces them, and only it judges alerts and shortfalls.
            if (!m_calendarEnabled || revision != m_calendarReadRevision || !hasFullCalendarAccess())
                return;
            // Events shown before may fill gaps only when they belong to the same grid and time
            // zone. After a change of month the filler is empty, so the old month's events do not
            // slip into the new one.
            const QList<CalendarEvent> shownGrid = m_month->holds(grid, zone) ? m_month->events()
                                                                              : QList<CalendarEvent>();
            // Neither finish() nor setRefreshingCalendar(false) is called here, so the activity
            // pass inside showCalendarSnapshot() updates the event in progress but skips the
            // alerts.
            showCalendarSnapshot(grid, zone, snapshot.sources, withCalendarsStillRead(snapshot.gridEvents, shownGrid),
                                 withCalendarsStillRead(snapshot.upcomingEvents, m_upcomingCalendarEvents));
        });
    m_alerts->startCalendarActivityClock();
}

void CalendarActivity::followStoreChange()
{
    // Several changes during one read set the same flag, so together they cost one further read.
    if (m_reads->isReading()) {
        m_readAgain = true;
        return;
    }
    refreshCalendar();
}

void CalendarActivity::readAgainIfChanged()
{
    // The flag is not cleared here: refreshCalendar() does that, also when it ends early without
    // scheduling a read.
    if (m_readAgain)
        refreshCalendar();
}

// With A at 10:00 in `partial`, and A at 9:00 and B at 9:30 in `shown`, the result is B at 9:30
// and A at 10:00. A's old event goes because A was handed over; B's stays.
QList<CalendarEvent> CalendarActivity::withCalendarsStillRead(const QList<CalendarEvent> &partial,
                                                              const QList<CalendarEvent> &shown)
{
    // A calendar counts as handed over once `partial` holds an event of it. One that has none
    // there keeps its old events until the whole read replaces the list.
    QSet<QString> handedOver;
    for (const CalendarEvent &event : partial)
        handedOver.insert(event.calendarIdentifier);
    QList<CalendarEvent> merged = partial;
    for (const CalendarEvent &event : shown) {
        if (!handedOver.contains(event.calendarIdentifier))
            merged.append(event);
    }
    // The sort is stable, so among events with the same start those of the partial read stay ahead
    // of the ones kept from before.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const CalendarEvent &a, const CalendarEvent &b) { return a.start < b.start; });
    return merged;
}

void CalendarActivity::listCalendars(quint64 revision)
{
    // No event is read and nothing is shown: the list only lets the user's new choice name the
    // calendars the store has.
    CalendarReader::Request request;
    request.calendarsOnly = true;
    m_reads->schedule(request, [this, revision](const CalendarReader::Snapshot &snapshot) {
        // The revision is enough of a test here: turning the calendar off goes through
        // refreshCalendar(), which raises it.
        if (revision != m_calendarReadRevision)
            return;
        m_reads->finish();
        QSet<QString> listed;
        for (const CalendarSource &source : snapshot.sources)
            listed.insert(source.id);
        // m_rawCalendarSources is left alone, so the views still get no sources.
        // canExcludeCalendar() looks in this set as well, which is how a choice can be accepted
        // during the review.
        m_listedCalendars = listed;
        readAgainIfChanged();
    });
}

void CalendarActivity::applyCalendarSnapshot(quint64 revision, const DateInterval &gridRange, const QString &timeZone,
                                             const QList<CalendarSource> &sources, const QList<CalendarEvent> &grid,
                                             const QList<CalendarEvent> &upcoming)
{
    // A superseded read leaves the refreshing flag to the refresh that superseded it.
    if (!m_calendarEnabled || revision != m_calendarReadRevision)
        return;
    m_reads->finish();
    // Lowered before the events are shown, because the activity pass in showCalendarSnapshot()
    // checks alerts only while no refresh is running.
    setRefreshingCalendar(false);
    // Access revoked while reading: the refresh publishes the new state and clears the lists.
    if (!hasFullCalendarAccess()) {
        refreshCalendar();
        return;
    }
    showCalendarSnapshot(gridRange, timeZone, sources, grid, upcoming);
    // Comes after the result is shown, so a store that keeps changing still gets each finished
    // read onto the screen.
    readAgainIfChanged();
}

void CalendarActivity::showCalendarSnapshot(const DateInterval &gridRange, const QString &timeZone,
                                            const QList<CalendarSource> &sources, const QList<CalendarEvent> &grid,
                                            const QList<CalendarEvent> &upcoming)
{
    // The raw lists are all replaced before anything is published, since the presentation is built
    // from them. The activity pass comes last because it judges the published events.
    m_rawCalendarSources = sources;
    QSet<QString> listed;
    for (const CalendarSource &source : sources)
        listed.insert(source.id);
    m_listedCalendars = listed;
    m_upcomingCalendarEvents = upcoming;
    // The month says whether its grid changed. If not, sources and events equal to the published
    // ones are not announced again.
    const bool monthChanged = m_month->load(gridRange, timeZone, grid);
    publishCalendarPresentation(monthChanged);
    updateCalendarActivity();
}

void CalendarActivity::cancelCalendarRead() { m_reads->cancel(); }

void CalendarActivity::noteShortfalls(const QList<CalendarStoreShortfall> &shortfalls)
{
    // Said once when it changes, not at every refresh; withdrawn once every event is whole again.
    if (shortfalls == m_shortfalls)
        return;
    m_shortfalls = shortfalls;
    const std::optional<QString> notice = shortfalls.isEmpty() ? std::nullopt
                                                               : std::optional(shortfallNotice(shortfalls));
    // A new notice replaces whatever stands there, but an empty one is written only while the last
    // notice is still the one set here, so a notice from elsewhere is not wiped.
    if (notice || m_storage.lastNotice() == m_shortfallNotice)
        m_storage.setLastNotice(notice);
    m_shortfallNotice = notice;
}

// Needs at least one shortfall, since the last part reads the first entry. Calendars that could
// not be read come before crowded ones, and single events are named only when no whole calendar
// fell short.
QString CalendarActivity::shortfallNotice(const QList<CalendarStoreShortfall> &shortfalls)
{
    // A calendar the store did not give in full is named first: it may lack any of its events.
    QStringList unread;
    QStringList crowded;
    for (const CalendarStoreShortfall &shortfall : shortfalls) {
        if (shortfall.kind != CalendarShortfallKind::calendar)
            continue;
        // For a whole calendar any reason other than tooManyEvents counts as not read in full.
        // Titles are listed once, so two calendars of the same name count as one.
        QStringList &named = shortfall.reason == CalendarShortfallReason::tooManyEvents ? crowded : unread;
        if (!named.contains(shortfall.calendarTitle))
            named.append(shortfall.calendarTitle);
    }
    // Gives nothing for 0, ", and 1 other calendar too" for 1 and ", and 2 other calendars too"
    // for 2. The caller passes the count without the one it has named.
    const auto others = [](qsizetype count, const QString &kind) {
        if (count == 1)
            return QStringLiteral(", and 1 other %1 too").arg(kind);
        if (count > 1)
            return QStringLiteral(", and %1 other %2s too").arg(count).arg(kind);
        return QString();
    };
    if (!unread.isEmpty()) {
        return QStringLiteral("The calendar \"%1\" could not be read in full").arg(unread.constFirst())
            + others(unread.size() - 1, QStringLiteral("calendar"))
            + QStringLiteral("; some of its events may not be shown.");
    }
    if (!crowded.isEmpty()) {
        return QStringLiteral("The calendar \"%1\" has more events in these weeks than can be shown")
                   .arg(crowded.constFirst())
            + others(crowded.size() - 1, QStringLiteral("calendar"))
            + QStringLiteral("; those furthest from now are not shown.");
    }
    // No entry is about a whole calendar from here on, so the entries after the first can be
    // counted as other events.
    const CalendarStoreShortfall &first = shortfalls.constFirst();
    const QString title = first.eventTitle.isEmpty() ? QStringLiteral("Untitled event") : first.eventTitle;
    QString what;
    // Holds for the reasons that surely cost occurrences; the two cases below that differ replace
    // it.
    QString consequence = QStringLiteral("; some of its occurrences are not shown.");
    switch (first.reason) {
    case CalendarShortfallReason::tooManyDates:
        what = QStringLiteral("has more dates than can be read");
        break;
    case CalendarShortfallReason::notUnderstood:
        what = QStringLiteral("has a repeat rule that could not be understood");
        consequence = QStringLiteral("; some of its occurrences may not be shown.");
        break;
    case CalendarShortfallReason::zoneUnusable:
        what = QStringLiteral("names a time zone that could not be used");
        consequence = QStringLiteral("; it is shown at its own offset from UTC.");
        break;
    case CalendarShortfallReason::tooOften:
    case CalendarShortfallReason::tooManyEvents:
        what = QStringLiteral("repeats too often to be read in full");
        break;
    }
    return QStringLiteral("\"%1\" in the calendar \"%2\" %3").arg(title, first.calendarTitle, what)
        + others(shortfalls.size() - 1, QStringLiteral("event")) + consequence;
}

void CalendarActivity::setCalendarEnabled(bool enabled)
{
    if (enabled == m_calendarEnabled)
        return;
    // The field changes before the refresh, which reads it to choose between publishing `disabled`
    // and starting a read.
    publishAlways(this, m_calendarEnabled, enabled, &CalendarActivity::calendarEnabledChanged);
    m_alerts->forgetLastCheck();
    // An answer arriving after the calendar was turned off would otherwise still refresh it and
    // could report an error.
    if (!enabled)
        cancelCalendarAccessRequest();
    refreshCalendar();
}

bool CalendarActivity::updateCalendarDay() { return m_month->updateDay(); }

bool CalendarActivity::canShowDate(const QDateTime &date) const { return m_month->canShow(date); }

void CalendarActivity::loadSelectedDate(const QDateTime &date)
{
    // The order matters: a date the calendar cannot show is refused before select() can move the
    // selection. A read follows only if select() asks for one.
    if (canShowDate(date) && m_month->select(date, m_isRefreshingCalendar))
        refreshCalendar();
}

QList<CalendarEvent> CalendarActivity::events(const QDateTime &day) const
{
    if (!m_calendarEnabled || !hasFullCalendarAccess() || !day.isValid())
        return {};
    // The month keeps its events unredacted, so they are masked here in the list handed out, by
    // the flag as it stands at this call.
    QList<CalendarEvent> found = m_month->eventsOn(day);
    for (CalendarEvent &event : found)
        event = calendarPresentation(event);
    return found;
}

// Empties the events, the month and the sources, then publishes, so the views and onRoutingEvents
// are left with nothing old. m_listedCalendars stays, so a calendar already listed can still be
// chosen while nothing is shown.
void CalendarActivity::clearCalendarSnapshot()
{
    setRefreshingCalendar(false);
    m_upcomingCalendarEvents.clear();
    m_month->clear();
    setCalendarSources({});
    m_rawCalendarSources.clear();
    publishCalendarPresentation();
}

// --- Presentation

void CalendarActivity::setCalendarDetailsHidden(bool hidden)
{
    // Changes the flag alone. Published events and sources keep their earlier form until
    // publishCalendarPresentation() runs, while events(day) follows the flag at once.
    publishIfChanged(this, m_calendarDetailsHidden, hidden, &CalendarActivity::calendarDetailsHiddenChanged);
}

void CalendarActivity::publishCalendarPresentation(bool monthChanged)
{
    // Time to leave gets the events unredacted, before anything published changes; it masks
    // them by its own flag.
    if (onRoutingEvents)
        onRoutingEvents(calendarReadable() ? m_upcomingCalendarEvents : QList<CalendarEvent>());

    // A copy, so masking leaves the real titles in m_rawCalendarSources for when details are shown
    // again. The ids and exclusions are not masked, so calendars can still be told apart and
    // chosen.
    QList<CalendarSource> sources = m_rawCalendarSources;
    if (m_calendarDetailsHidden) {
        for (CalendarSource &source : sources) {
            source.title = QStringLiteral("Calendar");
            source.account.clear();
        }
    }
    if (monthChanged)
        setCalendarSources(std::move(sources));
    else
        publishIfChanged(this, m_calendarSources, std::move(sources), &CalendarActivity::calendarSourcesChanged);

    const QDateTime now = m_clock.now();
    QList<CalendarEvent> visible;
    for (const CalendarEvent &event : std::as_const(m_upcomingCalendarEvents)) {
        if (stillVisible(event, now))
            visible.append(calendarPresentation(event));
    }
    // The views read the month grid when told of new events.
    if (monthChanged)
        publishAlways(this, m_events, std::move(visible), &CalendarActivity::eventsChanged);
    else
        publishIfChanged(this, m_events, std::move(visible), &CalendarActivity::eventsChanged);
    // Must follow the change of m_events, from which the next event and the activity are chosen.
    publishCalendarActivity(now);
    m_alerts->startCalendarActivityClock();
}

void CalendarActivity::publishCalendarActivity(const QDateTime &now)
{
    // Chooses from the published list, so with details hidden both results are already redacted
    // and need no masking of their own.
    const CalendarEventChoice::Choice choice = CalendarEventChoice::choose(m_events, now,
                                                                           m_settings->preEventLeadMinutes());
    publishIfChanged(this, m_nextUpcomingEvent, choice.next, &CalendarActivity::nextUpcomingEventChanged);
    publishIfChanged(this, m_eventActivity, choice.activity, &CalendarActivity::eventActivityChanged);
}

void CalendarActivity::updateCalendarActivity()
{
    if (!m_calendarEnabled || !hasFullCalendarAccess()) {
        // Nothing may be judged without access, but the clock is still told, so that it can settle
        // whether to go on.
        m_alerts->startCalendarActivityClock();
        return;
    }
    const QDateTime now = m_clock.now();
    // An event that ended since the last presentation leaves the published list first.
    const bool ended = std::any_of(m_events.cbegin(), m_events.cend(),
                                   [&](const CalendarEvent &event) { return !stillVisible(event, now); });
    // The full presentation also publishes the next event and the activity, so the shorter step is
    // needed only when no event has left the list.
    if (ended)
        publishCalendarPresentation();
    else
        publishCalendarActivity(now);

    // A pass during a read would judge events the read is about to replace; the late-start rule
    // catches a start missed meanwhile, since the last check does not move.
    if (m_active && !m_isRefreshingCalendar)
        m_alerts->check(now, m_settings->alertsEnabled());
    m_alerts->startCalendarActivityClock();
}

CalendarEvent CalendarActivity::calendarPresentation(const CalendarEvent &event) const
{
    return m_calendarDetailsHidden ? CalendarEventChoice::redacted(event) : event;
}

void CalendarActivity::setCalendarSources(QList<CalendarSource> sources)
{
    // Announced even when the sources are equal; publishCalendarPresentation() goes round this
    // method when the month is unchanged.
    publishAlways(this, m_calendarSources, std::move(sources), &CalendarActivity::calendarSourcesChanged);
}

void CalendarActivity::setRefreshingCalendar(bool refreshing)
{
    publishIfChanged(this, m_isRefreshingCalendar, refreshing, &CalendarActivity::isRefreshingCalendarChanged);
}

// --- Access

bool CalendarActivity::calendarReadable() const
{
    // Stricter than hasFullCalendarAccess(): with damaged exclusions the platform may allow
    // reading, yet onRoutingEvents must get an empty list, since hidden calendars cannot be told
    // from the others.
    return m_calendarEnabled && m_settings->isValid() && hasFullCalendarAccess();
}

void CalendarActivity::setCalendarAccess(CalendarAccessState state)
{
    publishIfChanged(this, m_calendarAccess, state, &CalendarActivity::calendarAccessChanged);
}

void CalendarActivity::requestCalendarAccess()
{
    if (!m_calendarEnabled || m_access->isRequesting())
        return;
    // Tested before the platform is involved, so a bundle without the description gets an error
    // text and no request is made.
    if (!hasCalendarUsageDescription()) {
        setCalendarAccess(CalendarAccessState::unavailable);
        m_storage.setLastError(calendarUsageDescriptionMissingText());
        return;
    }
    if (!m_access->isAvailable()) {
        // There is nobody to ask, so the refresh publishes where access stands instead.
        refreshCalendar();
        return;
    }
    // The refresh runs on a refusal too, which brings the new state to the views. CalendarAccess
    // sets its error text after it.
    m_access->request([this] { refreshCalendar(); });
}

void CalendarActivity::cancelCalendarAccessRequest() { m_access->cancel(); }

QString CalendarActivity::calendarUsageDescriptionMissingText()
{
    return CalendarAccess::usageDescriptionMissingText();
}

QString CalendarActivity::calendarAccessNotGrantedText() { return CalendarAccess::notGrantedText(); }

// --- Settings

QString CalendarActivity::calendarSettingsFileName() { return CalendarSavedSettings::fileName(); }

QString CalendarActivity::calendarSettingsDamagedText() { return CalendarSavedSettings::damagedText(); }

QString CalendarActivity::calendarSettingsRepairedText() { return CalendarSavedSettings::repairedText(); }

QString CalendarActivity::calendarSettingsUnderReviewText() { return CalendarSavedSettings::underReviewText(); }

void CalendarActivity::loadCalendarSettingsIfNeeded()
{
    // The refresh and both exclusion setters come through here, so whichever runs first loads the
    // alert receipts and the settings, and later calls return at once.
    if (m_settings->isLoaded())
        return;
    // Set before reading, so a failed read is not retried in this process.
    m_settings->markLoaded();
    m_alerts->loadCalendarAlertReceipts();
    m_settings->load();
}

void CalendarActivity::saveCalendarSettings() { m_settings->save(); }

bool CalendarActivity::canExcludeCalendar(const QString &calendarIdentifier) const
{
    if (calendarIdentifier.isEmpty())
        return false;
    // A saved exclusion is accepted even when the store does not list its calendar, so it can be
    // lifted while that calendar is away. The listed set still answers after the sources were
    // cleared.
    return m_settings->excludedIdentifiers().contains(calendarIdentifier)
        || std::any_of(m_rawCalendarSources.cbegin(), m_rawCalendarSources.cend(),
                       [&](const CalendarSource &source) { return source.id == calendarIdentifier; })
        || (m_listedCalendars && m_listedCalendars->contains(calendarIdentifier));
}

std::optional<CalendarActivity::CalendarChoiceRefusal>
CalendarActivity::calendarChoiceRefusal(const QString &calendarIdentifier) const
{
    if (canExcludeCalendar(calendarIdentifier))
        return std::nullopt;
    // Until the first list the store may well have it; without access it never lists any.
    if (!m_listedCalendars && !calendarIdentifier.isEmpty() && m_calendarEnabled && hasFullCalendarAccess())
        return CalendarChoiceRefusal::stillReading;
    return CalendarChoiceRefusal::unknownCalendar;
}

QString CalendarActivity::text(CalendarChoiceRefusal refusal)
{
    return refusal == CalendarChoiceRefusal::stillReading ? calendarsStillReadingText() : unknownCalendarText();
}

QString CalendarActivity::unknownCalendarText() { return QStringLiteral("That calendar is not available."); }

QString CalendarActivity::calendarsStillReadingText()
{
    return QStringLiteral("The calendars are still being read. Try again in a moment.");
}

void CalendarActivity::setCalendarExcluded(const QString &calendarIdentifier, bool excluded)
{
    // The change is made to the whole saved set. Without loading it first, saving one choice would
    // overwrite the other exclusions.
    loadCalendarSettingsIfNeeded();
    if (const std::optional<CalendarChoiceRefusal> refusal = calendarChoiceRefusal(calendarIdentifier)) {
        m_storage.setLastError(text(*refusal));
        return;
    }
    QSet<QString> identifiers = m_settings->excludedIdentifiers();
    if (excluded)
        identifiers.insert(calendarIdentifier);
    else
        identifiers.remove(calendarIdentifier);
    setExcludedCalendarIdentifiers(identifiers);
}

void CalendarActivity::setExcludedCalendarIdentifiers(const QSet<QString> &identifiers)
{
    loadCalendarSettingsIfNeeded();
    // Choosing sources is the user's answer to damaged exclusions.
    m_settings->setValid();
    // Exclusions already saved stay while their calendar is away.
    QSet<QString> excluded;
    // canExcludeCalendar() still sees the old exclusions here, as they are replaced after the
    // loop. With A and B saved, A away and C listed, a choice of A, C and an unknown X saves A and
    // C.
    for (const QString &identifier : identifiers) {
        if (canExcludeCalendar(identifier))
            excluded.insert(identifier);
    }
    m_settings->setExcludedIdentifiers(excluded);
    saveCalendarSettings();

    // The views drop excluded calendars at once; the read below brings back included ones.
    const auto isExcluded = [&](const CalendarEvent &event) { return excluded.contains(event.calendarIdentifier); };
    // The kept list must lose them too, not just the published one: withCalendarsStillRead() fills
    // up from it and would bring excluded events back during the next read.
    m_upcomingCalendarEvents.removeIf(isExcluded);
    m_month->exclude(excluded);
    for (CalendarSource &source : m_rawCalendarSources)
        source.isExcluded = excluded.contains(source.id);
    // Published before the refresh, which may be waiting on a slow read, so the choice shows at
    // once.
    publishCalendarPresentation();
    refreshCalendar();
}

std::optional<CalendarEvent> CalendarActivity::knownCalendarEvent(const QString &eventId) const
{
    if (!m_calendarEnabled || !hasFullCalendarAccess())
        return std::nullopt;
    // The upcoming list is searched first, so an event in both lists comes from there. It is
    // returned unredacted even while details are hidden; a caller that publishes it must pass it
    // through calendarPresentation().
    for (const QList<CalendarEvent> *list : {&m_upcomingCalendarEvents, &m_month->events()}) {
        for (const CalendarEvent &event : *list) {
            // An exclusion made since the last read hides the event at once.
            if (event.id == eventId && !m_settings->excludedIdentifiers().contains(event.calendarIdentifier))
                return event;
        }
    }
    return std::nullopt;
}
