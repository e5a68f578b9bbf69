// The calendar activity: the access state, the refresh cycle with its
// debounced read on the reader's thread, the presentation (redacted while details are hidden),
// the selected day, and the saved calendar settings with exclusions and the access request.

#include "Services/Activities/CalendarActivity.h"

#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/CalendarAlerts.h"

#include "Models/MivoCalendarSystem.h"
#include "Platform/CalendarAuthorization.h"
#include "Services/Calendar/MivoCalendarReader.h"
#include "Base/Clock.h"
#include "Base/MivoJson.h"
#include "Base/MivoError.h"
#include "Base/Published.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

const QString CalendarUsageDescriptionKey = QStringLiteral("NSCalendarsFullAccessUsageDescription");
// Bursts of triggers (a storm of store notifications, a zone change then a clock change) wait
// this long and cost one read.
constexpr auto CalendarReadDelay = 120ms;
constexpr qint64 UpcomingDays = 7;
constexpr qint64 UpcomingSecondsFallback = UpcomingDays * 86'400;

QString authorizedText() { return QStringLiteral("Authorized"); }

// Whole seconds from `from` to `to`, rounded up, never negative.
qint64 remainingSeconds(const QDateTime &from, const QDateTime &to)
{
    return std::max<qint64>(0, qint64(std::ceil(double(from.msecsTo(to)) / 1000.0)));
}

// Still worth showing at `now`: not ended, or an instant that has not passed.
bool stillVisible(const MivoEvent &event, const QDateTime &now)
{
    return event.end > now || (event.end == event.start && event.start >= now);
}

} // namespace

CalendarActivity::CalendarActivity(const Clock &clock, Scheduler &scheduler, ActivityStorage &storage,
                                   const Platform &platform, BundleInfo bundle, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_storage(storage),
      m_platform(platform),
      m_bundle(std::move(bundle)),
      m_alerts(new CalendarAlerts(clock, scheduler, storage, *this, this)),
      m_calendarReader(std::make_unique<MivoCalendarReader>(platform.calendarStore, platform.calendarAuthorization)),
      m_currentCalendar(&MivoCalendarSystem::current)
{
    const MivoCalendarSystem calendar = currentCalendar();
    m_calendarToday = calendar.startOfDay(m_clock.now());
    m_selectedCalendarDate = m_calendarToday;
    m_calendarClockTimeZone = calendar.timeZoneIdentifier();
}

CalendarActivity::~CalendarActivity()
{
    // A read under way ends before the calendar's fields go; its result is then dropped.
    cancelCalendarRead();
    m_calendarReader.reset();
}

void CalendarActivity::setCalendarSystem(const MivoCalendarSystem &calendar)
{
    m_currentCalendar = [calendar] { return calendar; };
}

void CalendarActivity::stop()
{
    m_active = false;
    cancelCalendarRead();
    // A read still under way is dropped when it returns.
    ++m_calendarReadRevision;
    setRefreshingCalendar(false);
    m_alerts->forgetLastCheck();
    m_alerts->stopCalendarActivityClock();
    cancelCalendarAccessRequest();
    clearCalendarSnapshot();
}

void CalendarActivity::setEventActivity(const std::optional<MivoEventActivity> &activity)
{
    Q_EMIT objectWillChange();
    m_eventActivity = activity;
    Q_EMIT eventActivityChanged(m_eventActivity);
}

QString CalendarActivity::calendarSettingsFileName() { return QStringLiteral("calendar-settings.json"); }

QString CalendarActivity::calendarSettingsDamagedText()
{
    return QStringLiteral("Saved calendar exclusions could not be read. Calendar reads are paused. Choose calendar "
                          "sources again to replace the damaged settings.");
}

QString CalendarActivity::calendarSettingsRepairedText()
{
    return QStringLiteral("Some saved calendar settings were invalid. Alert choices and calendar exclusions were "
                          "preserved where valid.");
}

QString CalendarActivity::calendarSettingsUnderReviewText()
{
    return QStringLiteral("Choose calendar sources again before saving calendar settings. The damaged exclusions "
                          "were left unchanged.");
}

QString CalendarActivity::calendarUsageDescriptionMissingText()
{
    return QStringLiteral("Calendar access needs NSCalendarsFullAccessUsageDescription in the Tessaryn app bundle.");
}

QString CalendarActivity::calendarAccessNotGrantedText()
{
    return QStringLiteral(
        "Calendar access was not granted. Enable Tessaryn in System Settings \u2192 Privacy & Security \u2192 Calendars.");
}

MivoCalendarSystem CalendarActivity::currentCalendar() const { return m_currentCalendar(); }

MivoCalendarSystem CalendarActivity::calendarSystem() const { return currentCalendar(); }

// --- Refresh cycle

void CalendarActivity::refreshCalendar()
{
    loadCalendarSettingsIfNeeded();
    updateCalendarDay();
    const quint64 revision = ++m_calendarReadRevision;
    cancelCalendarRead();

    if (!m_calendarEnabled) {
        setCalendarAuthorization(QStringLiteral("Disabled"));
        clearCalendarSnapshot();
        return;
    }
    // No read while the saved exclusions are damaged: calendars the user hid must not reappear.
    if (!m_calendarSettingsValid) {
        setCalendarAuthorization(QStringLiteral("Saved calendar settings need review"));
        clearCalendarSnapshot();
        return;
    }
    setCalendarAuthorization(authorizationText());
    if (!hasFullCalendarAccess()) {
        clearCalendarSnapshot();
        return;
    }

    setRefreshingCalendar(true);
    const MivoCalendarSystem calendar = currentCalendar();
    const QDateTime now = m_clock.now();
    const MivoDateInterval grid = calendar.monthGridRange(m_selectedCalendarDate);
    const QDateTime upcomingEnd = calendar.addingDays(now, UpcomingDays).value_or(now.addSecs(UpcomingSecondsFallback));
    m_calendarReadCancellation = std::make_shared<MivoCalendarReadCancellation>();
    const MivoCalendarReader::Request request{
        grid, {calendar.startOfDay(now), upcomingEnd}, m_excludedCalendarIdentifiers, m_calendarReadCancellation, now};

    auto task = std::make_shared<CalendarReadTask>();
    m_calendarReadTask = task;
    QPointer<CalendarActivity> self(this);
    std::weak_ptr<CalendarReadTask> pending = task;
    const QString zone = calendar.timeZoneIdentifier();
    task->sleep = m_scheduler.after(CalendarReadDelay, [self, pending, request, revision, grid, zone] {
        const std::shared_ptr<CalendarReadTask> task = pending.lock();
        if (!self || !task || task->cancelled)
            return;
        self->m_calendarReader->read(request, self.data(),
                                     [self, task, revision, grid, zone](MivoCalendarReader::Snapshot snapshot) {
                                         if (self)
                                             self->applyCalendarSnapshot(task, revision, grid, zone, snapshot.sources,
                                                                         snapshot.gridEvents, snapshot.upcomingEvents);
                                     });
    });
    m_alerts->startCalendarActivityClock();
}

void CalendarActivity::applyCalendarSnapshot(const std::shared_ptr<CalendarReadTask> &task, quint64 revision,
                                               const MivoDateInterval &gridRange, const QString &timeZone,
                                               const QList<MivoCalendarSource> &sources, const QList<MivoEvent> &grid,
                                               const QList<MivoEvent> &upcoming)
{
    // A superseded read leaves the refreshing flag to the refresh that superseded it.
    if (task->cancelled || !m_calendarEnabled || revision != m_calendarReadRevision)
        return;
    m_calendarReadTask.reset();
    m_calendarReadCancellation.reset();
    setRefreshingCalendar(false);
    // Access revoked while reading: the refresh publishes the new state and clears the lists.
    if (!hasFullCalendarAccess()) {
        refreshCalendar();
        return;
    }
    const bool monthChanged = grid != m_monthCalendarEvents || m_loadedCalendarRange != gridRange
        || m_loadedCalendarTimeZone != timeZone;
    m_rawCalendarSources = sources;
    m_upcomingCalendarEvents = upcoming;
    m_monthCalendarEvents = grid;
    m_loadedCalendarRange = gridRange;
    m_loadedCalendarTimeZone = timeZone;
    publishCalendarPresentation(monthChanged);
    updateCalendarActivity();
}

void CalendarActivity::cancelCalendarRead()
{
    if (m_calendarReadTask) {
        m_calendarReadTask->cancelled = true;
        m_calendarReadTask->sleep.cancel();
        m_calendarReadTask.reset();
    }
    // The read under way, if any, stops at its next check.
    if (m_calendarReadCancellation) {
        m_calendarReadCancellation->cancel();
        m_calendarReadCancellation.reset();
    }
}

void CalendarActivity::setCalendarEnabled(bool enabled)
{
    if (enabled == m_calendarEnabled)
        return;
    publishAlways(this, m_calendarEnabled, enabled, &CalendarActivity::calendarEnabledChanged);
    m_alerts->forgetLastCheck();
    if (!enabled)
        cancelCalendarAccessRequest();
    refreshCalendar();
}

bool CalendarActivity::updateCalendarDay()
{
    const MivoCalendarSystem calendar = currentCalendar();
    const QDateTime today = calendar.startOfDay(m_clock.now());
    const QString zone = calendar.timeZoneIdentifier();
    if (today == m_calendarToday && zone == m_calendarClockTimeZone)
        return false;
    m_calendarClockTimeZone = zone;
    publishIfChanged(this, m_calendarToday, today, &CalendarActivity::calendarTodayChanged);
    // A selection of its own stays a day start in the new zone.
    const QDateTime selected = m_selectedDateFollowsToday ? today : calendar.startOfDay(m_selectedCalendarDate);
    publishIfChanged(this, m_selectedCalendarDate, selected, &CalendarActivity::selectedCalendarDateChanged);
    return true;
}

bool CalendarActivity::canShowDate(const QDateTime &date) const
{
    if (!date.isValid())
        return false;
    const MivoDateInterval grid = currentCalendar().monthGridRange(date);
    const auto writable = [](const QDateTime &moment) {
        return moment.isValid() && !MivoJson::isoDateText(moment).isEmpty() && moment.date().year() >= 1
            && moment.date().year() <= 9999;
    };
    return writable(grid.start) && writable(grid.end);
}

void CalendarActivity::loadSelectedDate(const QDateTime &date)
{
    if (!canShowDate(date))
        return;
    const MivoCalendarSystem calendar = currentCalendar();
    const MivoDateInterval today = calendar.dayInterval(m_clock.now());
    m_selectedDateFollowsToday = date >= today.start && date < today.end;
    publishIfChanged(this, m_selectedCalendarDate, calendar.startOfDay(date),
                     &CalendarActivity::selectedCalendarDateChanged);
    const MivoDateInterval grid = calendar.monthGridRange(date);
    // A read under way was asked for the previous selection's month.
    if (m_isRefreshingCalendar || m_loadedCalendarRange != grid || !m_loadedCalendarTimeZone
        || *m_loadedCalendarTimeZone != calendar.timeZoneIdentifier()) {
        m_monthCalendarEvents.clear();
        refreshCalendar();
    }
}

QList<MivoEvent> CalendarActivity::events(const QDateTime &day) const
{
    if (!m_calendarEnabled || !hasFullCalendarAccess() || !day.isValid())
        return {};
    const MivoCalendarSystem calendar = currentCalendar();
    const MivoDateInterval interval = calendar.dayInterval(day);
    if (!interval.start.isValid() || !interval.end.isValid())
        return {};
    if (!m_loadedCalendarTimeZone || *m_loadedCalendarTimeZone != calendar.timeZoneIdentifier())
        return {};
    if (!m_loadedCalendarRange || m_loadedCalendarRange->start > interval.start
        || m_loadedCalendarRange->end < interval.end)
        return {};
    QList<MivoEvent> found;
    for (const MivoEvent &event : m_monthCalendarEvents) {
        if (interval.overlapsEvent(event.start, event.end))
            found.append(calendarPresentation(event));
    }
    return found;
}

void CalendarActivity::clearCalendarSnapshot()
{
    setRefreshingCalendar(false);
    m_upcomingCalendarEvents.clear();
    m_monthCalendarEvents.clear();
    m_loadedCalendarRange.reset();
    m_loadedCalendarTimeZone.reset();
    setCalendarSources({});
    m_rawCalendarSources.clear();
    publishCalendarPresentation();
}

// --- Presentation

void CalendarActivity::setCalendarDetailsHidden(bool hidden)
{
    publishIfChanged(this, m_calendarDetailsHidden, hidden, &CalendarActivity::calendarDetailsHiddenChanged);
}

void CalendarActivity::publishCalendarPresentation(bool monthChanged)
{
    // Time to leave gets the events unredacted, before anything published changes; it masks
    // them by its own flag.
    if (onRoutingEvents)
        onRoutingEvents(calendarReadable() ? m_upcomingCalendarEvents : QList<MivoEvent>());

    QList<MivoCalendarSource> sources = m_rawCalendarSources;
    if (m_calendarDetailsHidden) {
        for (MivoCalendarSource &source : sources) {
            source.title = QStringLiteral("Calendar");
            source.account.clear();
        }
    }
    if (monthChanged)
        setCalendarSources(std::move(sources));
    else
        publishIfChanged(this, m_calendarSources, std::move(sources), &CalendarActivity::calendarSourcesChanged);

    const QDateTime now = m_clock.now();
    QList<MivoEvent> visible;
    for (const MivoEvent &event : std::as_const(m_upcomingCalendarEvents)) {
        if (stillVisible(event, now))
            visible.append(calendarPresentation(event));
    }
    // The views read the month grid when told of new events.
    if (monthChanged)
        publishAlways(this, m_events, std::move(visible), &CalendarActivity::eventsChanged);
    else
        publishIfChanged(this, m_events, std::move(visible), &CalendarActivity::eventsChanged);
    publishCalendarActivity(now);
    m_alerts->startCalendarActivityClock();
}

void CalendarActivity::publishCalendarActivity(const QDateTime &now)
{
    std::optional<MivoEvent> next;
    std::optional<MivoEvent> current;
    for (const MivoEvent &event : std::as_const(m_events)) {
        if (event.isAllDay)
            continue;
        if (!next && event.start > now)
            next = event;
        if (!current && event.start <= now && event.end > now)
            current = event;
    }
    publishIfChanged(this, m_nextUpcomingEvent, next, &CalendarActivity::nextUpcomingEventChanged);

    std::optional<MivoEventActivity> activity;
    if (current) {
        activity = MivoEventActivity{*current, MivoEventActivity::Phase::current, remainingSeconds(now, current->end)};
    } else if (next && m_calendarPreEventLeadMinutes >= 1
               && double(now.msecsTo(next->start)) / 1000.0 <= double(m_calendarPreEventLeadMinutes * 60)) {
        activity = MivoEventActivity{*next, MivoEventActivity::Phase::startingSoon, remainingSeconds(now, next->start)};
    }
    publishIfChanged(this, m_eventActivity, activity, &CalendarActivity::eventActivityChanged);
}

void CalendarActivity::updateCalendarActivity()
{
    if (!m_calendarEnabled || !hasFullCalendarAccess()) {
        m_alerts->startCalendarActivityClock();
        return;
    }
    const QDateTime now = m_clock.now();
    // An event that ended since the last presentation leaves the published list first.
    const bool ended = std::any_of(m_events.cbegin(), m_events.cend(),
                                   [&](const MivoEvent &event) { return !stillVisible(event, now); });
    if (ended)
        publishCalendarPresentation();
    else
        publishCalendarActivity(now);

    // A pass during a read would judge events the read is about to replace; the late-start rule
    // catches a start missed meanwhile, since the last check does not move.
    if (m_active && !m_isRefreshingCalendar)
        m_alerts->check(now, m_calendarAlertsEnabled);
    m_alerts->startCalendarActivityClock();
}

MivoEvent CalendarActivity::calendarPresentation(const MivoEvent &event) const
{
    if (!m_calendarDetailsHidden)
        return event;
    MivoEvent redacted = event;
    redacted.title = QStringLiteral("Calendar event");
    redacted.location.clear();
    redacted.calendarName = QStringLiteral("Calendar");
    redacted.meetingURL.reset();
    return redacted;
}

void CalendarActivity::setCalendarSources(QList<MivoCalendarSource> sources)
{
    publishAlways(this, m_calendarSources, std::move(sources), &CalendarActivity::calendarSourcesChanged);
}

void CalendarActivity::setRefreshingCalendar(bool refreshing)
{
    publishIfChanged(this, m_isRefreshingCalendar, refreshing, &CalendarActivity::isRefreshingCalendarChanged);
}

// --- Access

bool CalendarActivity::hasFullCalendarAccess() const
{
    return m_platform.calendarAuthorization
        && m_platform.calendarAuthorization->status() == CalendarAuthorizationStatus::fullAccess;
}

bool CalendarActivity::calendarReadable() const
{
    return m_calendarEnabled && m_calendarSettingsValid && hasFullCalendarAccess();
}

bool CalendarActivity::hasCalendarUsageDescription() const
{
    return m_bundle.hasUsageDescription(CalendarUsageDescriptionKey);
}

QString CalendarActivity::authorizationText() const
{
    if (!m_platform.calendarAuthorization)
        return QStringLiteral("Unavailable");
    switch (m_platform.calendarAuthorization->status()) {
    case CalendarAuthorizationStatus::notDetermined:
        return hasCalendarUsageDescription() ? QStringLiteral("Not requested") : QStringLiteral("Unavailable");
    case CalendarAuthorizationStatus::restricted:
        return QStringLiteral("Restricted");
    case CalendarAuthorizationStatus::denied:
        return QStringLiteral("Denied");
    case CalendarAuthorizationStatus::fullAccess:
        return authorizedText();
    case CalendarAuthorizationStatus::writeOnly:
        return QStringLiteral("Write-only \u2014 reading unavailable");
    }
    return QStringLiteral("Unavailable");
}

void CalendarActivity::setCalendarAuthorization(const QString &text)
{
    publishIfChanged(this, m_calendarAuthorization, text, &CalendarActivity::calendarAuthorizationChanged);
}

void CalendarActivity::requestCalendarAccess()
{
    if (!m_calendarEnabled || m_calendarAccessTask)
        return;
    if (!hasCalendarUsageDescription()) {
        setCalendarAuthorization(QStringLiteral("Unavailable"));
        m_storage.setLastError(calendarUsageDescriptionMissingText());
        return;
    }
    if (!m_platform.calendarAuthorization) {
        refreshCalendar();
        return;
    }
    auto task = std::make_shared<CalendarAccessTask>();
    m_calendarAccessTask = task;
    QPointer<CalendarActivity> self(this);
    m_platform.calendarAuthorization->requestFullAccess([self, task](bool granted, std::optional<MivoError> error) {
        // A cancelled request leaves the field to whoever cancelled it.
        if (!self || task->cancelled)
            return;
        self->refreshCalendar();
        if (error)
            self->m_storage.setLastError(QStringLiteral("Calendar access failed: ") + error->description);
        else if (!granted)
            self->m_storage.setLastError(calendarAccessNotGrantedText());
        self->m_calendarAccessTask.reset();
    });
}

void CalendarActivity::cancelCalendarAccessRequest()
{
    if (m_calendarAccessTask) {
        m_calendarAccessTask->cancelled = true;
        m_calendarAccessTask.reset();
    }
}

// --- Settings

void CalendarActivity::setCalendarPreEventLeadMinutes(qint64 minutes)
{
    publishIfChanged(this, m_calendarPreEventLeadMinutes,
                     std::clamp<qint64>(minutes, 0, CalendarSettings::MaximumLeadMinutes),
                     &CalendarActivity::calendarPreEventLeadMinutesChanged);
}

void CalendarActivity::setCalendarAlertsEnabled(bool enabled)
{
    publishIfChanged(this, m_calendarAlertsEnabled, enabled, &CalendarActivity::calendarAlertsEnabledChanged);
}

void CalendarActivity::loadCalendarSettingsIfNeeded()
{
    if (m_calendarSettingsLoaded)
        return;
    // Set before reading, so a failed read is not retried in this process.
    m_calendarSettingsLoaded = true;
    m_alerts->loadCalendarAlertReceipts();
    const QString name = calendarSettingsFileName();
    const std::optional<CalendarSettings> saved = m_storage.load<CalendarSettings>(name);
    if (!saved) {
        if (m_storage.isDamaged(name)) {
            m_calendarSettingsValid = false;
            setCalendarAlertsEnabled(false);
            m_storage.setLastError(calendarSettingsDamagedText());
        }
        return;
    }
    const QSet<QString> excluded(saved->excludedCalendarIdentifiers.cbegin(),
                                 saved->excludedCalendarIdentifiers.cend());
    publishIfChanged(this, m_excludedCalendarIdentifiers, excluded,
                     &CalendarActivity::excludedCalendarIdentifiersChanged);
    setCalendarPreEventLeadMinutes(saved->preEventLeadMinutes);
    setCalendarAlertsEnabled(saved->alertsEnabled);
    if (saved->repaired) {
        // Rewritten only at the next save, which first keeps a copy of what was there.
        m_storage.markDamaged(name);
        m_storage.setLastError(calendarSettingsRepairedText());
    }
}

void CalendarActivity::saveCalendarSettings()
{
    if (!m_calendarSettingsValid) {
        m_storage.setLastError(calendarSettingsUnderReviewText());
        return;
    }
    CalendarSettings settings;
    settings.excludedCalendarIdentifiers = QStringList(m_excludedCalendarIdentifiers.cbegin(),
                                                       m_excludedCalendarIdentifiers.cend());
    settings.excludedCalendarIdentifiers.sort();
    settings.preEventLeadMinutes = m_calendarPreEventLeadMinutes;
    settings.alertsEnabled = m_calendarAlertsEnabled;
    m_storage.save(settings, calendarSettingsFileName());
}

bool CalendarActivity::canExcludeCalendar(const QString &calendarIdentifier) const
{
    if (calendarIdentifier.isEmpty())
        return false;
    return m_excludedCalendarIdentifiers.contains(calendarIdentifier)
        || std::any_of(m_rawCalendarSources.cbegin(), m_rawCalendarSources.cend(),
                       [&](const MivoCalendarSource &source) { return source.id == calendarIdentifier; });
}

QString CalendarActivity::unknownCalendarText() { return QStringLiteral("That calendar is not available."); }

void CalendarActivity::setCalendarExcluded(const QString &calendarIdentifier, bool excluded)
{
    loadCalendarSettingsIfNeeded();
    if (excluded && !canExcludeCalendar(calendarIdentifier)) {
        m_storage.setLastError(unknownCalendarText());
        return;
    }
    QSet<QString> identifiers = m_excludedCalendarIdentifiers;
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
    m_calendarSettingsValid = true;
    // Exclusions already saved stay while their calendar is away.
    QSet<QString> excluded;
    for (const QString &identifier : identifiers) {
        if (canExcludeCalendar(identifier))
            excluded.insert(identifier);
    }
    publishIfChanged(this, m_excludedCalendarIdentifiers, excluded,
                     &CalendarActivity::excludedCalendarIdentifiersChanged);
    saveCalendarSettings();

    // The views drop excluded calendars at once; the read below brings back included ones.
    const auto isExcluded = [&](const MivoEvent &event) { return excluded.contains(event.calendarIdentifier); };
    m_upcomingCalendarEvents.removeIf(isExcluded);
    m_monthCalendarEvents.removeIf(isExcluded);
    for (MivoCalendarSource &source : m_rawCalendarSources)
        source.isExcluded = excluded.contains(source.id);
    publishCalendarPresentation();
    refreshCalendar();
}

std::optional<MivoEvent> CalendarActivity::knownCalendarEvent(const QString &eventId) const
{
    if (!m_calendarEnabled || !hasFullCalendarAccess())
        return std::nullopt;
    for (const QList<MivoEvent> *list : {&m_upcomingCalendarEvents, &m_monthCalendarEvents}) {
        for (const MivoEvent &event : *list) {
            // An exclusion made since the last read hides the event at once.
            if (event.id == eventId && !m_excludedCalendarIdentifiers.contains(event.calendarIdentifier))
                return event;
        }
    }
    return std::nullopt;
}
