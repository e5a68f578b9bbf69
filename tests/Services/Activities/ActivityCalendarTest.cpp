/*
 * Follows calendar events from the simulated store through the controller to the lists, the
 * current activity, the routing callback and the saved settings file. A refresh is only a request:
 * it waits out a debounce in virtual time, then a read returns through the event loop, so most
 * checks come after settle(). Checks placed before settle() cover what must change at once. The
 * store's resetCount() is used as the number of reads, which shows when a read was shared, skipped
 * or refused. The last test needs no controller and checks how a partial read is merged with the
 * events already shown.
 */
#include "ActivityCalendarFixture.h"
#include "Services/Activities/CalendarActivity.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>

using namespace std::chrono_literals;

// At 09:00 the standup is running, lunch is ahead, the holiday covers the whole day and
// yesterday's event is over. The test then moves the clock and recomputes from the events already
// read.
TEST_F(ActivityCalendarTest, EventsInProgressAndUpcomingBecomeTheActivity)
{
    Event allDay = event(QStringLiteral("holiday"), QStringLiteral("home"), at(14, 0), at(15, 0));
    allDay.first.isAllDay = true;
    store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30)),
                     event(QStringLiteral("lunch"), QStringLiteral("home"), at(14, 12), at(14, 13)),
                     event(QStringLiteral("yesterday"), QStringLiteral("work"), at(13, 8), at(13, 9)), allDay});
    ActivityController &activities = make();
    activities.calendarActivity().refreshCalendar();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Authorized"));
    // The flag is up from the request on, not only once the store is being read. settle() depends
    // on this, since it waits for the flag to drop.
    EXPECT_TRUE(activities.calendarActivity().isRefreshingCalendar());
    ASSERT_TRUE(settle());

    // The order is by start: the holiday at 00:00, the standup at 08:30, lunch at 12:00. The store
    // was given them in another order.
    EXPECT_EQ(titles(activities.calendarActivity().events()),
              (QStringList{QStringLiteral("holiday"), QStringLiteral("standup"), QStringLiteral("lunch")}));
    ASSERT_TRUE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_EQ(activities.calendarActivity().eventActivity()->phase, EventActivity::Phase::current);
    // The all-day holiday is in progress too and starts earlier, yet the timed event is chosen as
    // the activity.
    EXPECT_EQ(activities.calendarActivity().eventActivity()->event.title, QStringLiteral("standup"));
    // From 09:00 to the standup's end at 09:30 is 30 minutes, or 1800 seconds. While an event is
    // running the count goes to its end; before it starts, the count goes to its start.
    EXPECT_EQ(activities.calendarActivity().eventActivity()->remainingSeconds, 1800);
    ASSERT_TRUE(activities.calendarActivity().nextUpcomingEvent().has_value());
    EXPECT_EQ(activities.calendarActivity().nextUpcomingEvent()->title, QStringLiteral("lunch"));
    ASSERT_FALSE(routed.isEmpty());
    EXPECT_EQ(routed.last().size(), 3) << "the upcoming events as read, the all-day one included";
    ASSERT_EQ(activities.calendarActivity().calendarSources().size(), 2);

    // Ten minutes before lunch, with the standup over: lunch is starting soon.
    time.setWallTime(at(14, 11, 50));
    // No settle() is needed, because this works on the events already in memory. At 11:50 the
    // standup has ended and drops out, and lunch is 600 seconds away, inside the default lead of
    // 15 minutes.
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(titles(activities.calendarActivity().events()),
              (QStringList{QStringLiteral("holiday"), QStringLiteral("lunch")}));
    ASSERT_TRUE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_EQ(activities.calendarActivity().eventActivity()->phase, EventActivity::Phase::startingSoon);
    EXPECT_EQ(activities.calendarActivity().eventActivity()->remainingSeconds, 600);

    activities.calendarActivity().setCalendarPreEventLeadMinutes(0);
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_FALSE(activities.calendarActivity().eventActivity().has_value())
        << "a lead of 0 never announces an event early";
}

// Excluding a calendar acts in two steps: its events are filtered from the loaded lists at once,
// and a new read is started. The choice is also written to disk, which the last part checks with a
// second controller.
TEST_F(ActivityCalendarTest, AnExcludedCalendarIsLeftOutAndExcludingDropsItsEventsAtOnce)
{
    store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30)),
                     event(QStringLiteral("lunch"), QStringLiteral("home"), at(14, 12), at(14, 13))});
    ActivityController &activities = make();
    activities.calendarActivity().refreshCalendar();
    ASSERT_TRUE(settle());
    ASSERT_EQ(activities.calendarActivity().events().size(), 2);

    activities.calendarActivity().setCalendarExcluded(QStringLiteral("work"), true);
    EXPECT_EQ(titles(activities.calendarActivity().events()), QStringList{QStringLiteral("lunch")})
        << "before the new read";
    // The standup was the activity and is gone. Lunch is three hours away, well outside the
    // 15-minute lead, so nothing takes its place.
    EXPECT_FALSE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_TRUE(activities.calendarActivity().isRefreshingCalendar());
    // The list for a single day is filtered at once as well, not only the upcoming list.
    EXPECT_EQ(titles(activities.calendarActivity().events(at(14, 0))), QStringList{QStringLiteral("lunch")});
    ASSERT_TRUE(settle());
    EXPECT_EQ(titles(activities.calendarActivity().events()), QStringList{QStringLiteral("lunch")});
    // An excluded calendar stays among the sources with its flag set. Were it removed, the user
    // would have nothing left to switch back on.
    for (const CalendarSource &source : activities.calendarActivity().calendarSources())
        EXPECT_EQ(source.isExcluded, source.id == QLatin1StringView("work")) << source.id.toStdString();

    // The setter saves by itself, as the test never calls saveCalendarSettings(). Settings that
    // were not touched are written with their defaults, here a lead of 15 minutes and alerts on.
    const QJsonObject saved = QJsonDocument::fromJson(PrivateFiles::readFile(settingsPath())).object();
    EXPECT_EQ(saved.value(QStringLiteral("excludedCalendarIdentifiers")).toArray(), QJsonArray{QStringLiteral("work")});
    EXPECT_EQ(saved.value(QStringLiteral("preEventLeadMinutes")).toInteger(), 15);
    EXPECT_TRUE(saved.value(QStringLiteral("alertsEnabled")).toBool());
    EXPECT_EQ(PrivateFiles::modeOf(settingsPath()), mode_t(0600));

    // Passing a set with an empty text stores the set without it; including again brings it back.
    activities.calendarActivity().setExcludedCalendarIdentifiers({QString(), QStringLiteral("home")});
    // The new set replaces the old one rather than adding to it: "work" is no longer excluded, so
    // the standup returns with the next read.
    EXPECT_EQ(activities.calendarActivity().excludedCalendarIdentifiers(), QSet<QString>{QStringLiteral("home")});
    ASSERT_TRUE(settle());
    EXPECT_EQ(titles(activities.calendarActivity().events()), QStringList{QStringLiteral("standup")});

    // A new process reads the exclusions back.
    controller.reset();
    ActivityController &again = make();
    again.calendarActivity().refreshCalendar();
    // The exclusions are already known here, before the read has come back. Otherwise a hidden
    // calendar could show up in the first result.
    EXPECT_EQ(again.calendarActivity().excludedCalendarIdentifiers(), QSet<QString>{QStringLiteral("home")});
    EXPECT_FALSE(again.lastError().has_value());
}

// Takes one controller through the states of calendar access. The prompt's answer is queued on the
// virtual clock and arrives only with runPending(), which leaves room to test a second request
// while the first is open.
TEST_F(ActivityCalendarTest, AccessNotDeterminedDeniedAndGranted)
{
    authorization.setStatus(CalendarAuthorizationStatus::notDetermined);
    store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30))});
    ActivityController &activities = make();
    activities.calendarActivity().refreshCalendar();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Not requested"));
    EXPECT_FALSE(activities.calendarActivity().isRefreshingCalendar());
    // One second is far longer than the debounce, so a refresh wrongly queued would have reached
    // the store by now.
    time.advance(1s);
    EXPECT_EQ(store.resetCount(), 0) << "no read without access";

    // Denied at the prompt.
    authorization.setRequestAnswer(SimulatedCalendarAuthorization::RequestAnswer::deny);
    activities.calendarActivity().requestCalendarAccess();
    // The first request is still unanswered, so this one is dropped and does not reach the
    // authorization service.
    activities.calendarActivity().requestCalendarAccess();
    EXPECT_EQ(authorization.requestCount(), 1) << "one request at a time";
    time.runPending();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Denied"));
    EXPECT_EQ(activities.lastError(), CalendarActivity::calendarAccessNotGrantedText());
    EXPECT_TRUE(activities.calendarActivity().events().isEmpty());

    // Granted in the system's settings later: the next refresh reads.
    authorization.setStatus(CalendarAuthorizationStatus::notDetermined);
    authorization.setRequestAnswer(SimulatedCalendarAuthorization::RequestAnswer::grant);
    activities.calendarActivity().requestCalendarAccess();
    time.runPending();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Authorized"));
    // The test calls no refreshCalendar() after the grant. The granted request itself starts the
    // read that fills the list.
    ASSERT_TRUE(settle());
    EXPECT_EQ(titles(activities.calendarActivity().events()), QStringList{QStringLiteral("standup")});

    // Revoked: the lists empty at the next refresh.
    authorization.setStatus(CalendarAuthorizationStatus::writeOnly);
    activities.calendarActivity().refreshCalendar();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(),
              QStringLiteral("Write-only \u2014 reading unavailable"));
    EXPECT_TRUE(activities.calendarActivity().events().isEmpty());
    EXPECT_TRUE(activities.calendarActivity().calendarSources().isEmpty());
    EXPECT_FALSE(activities.calendarActivity().eventActivity().has_value());
    // An empty list is sent for routing too, so that the receiver does not go on using events it
    // may no longer see.
    EXPECT_TRUE(routed.last().isEmpty());
}

// Covers three ways in which a request leads to no access: the service fails, the calendar is
// switched off, or the application's bundle lacks a usage description.
TEST_F(ActivityCalendarTest, AFailedRequestAMissingDescriptionAndTheSwitchOff)
{
    authorization.setStatus(CalendarAuthorizationStatus::notDetermined);
    authorization.setRequestAnswer(SimulatedCalendarAuthorization::RequestAnswer::fail,
                                   QStringLiteral("The calendar service is busy."));
    ActivityController &activities = make();
    activities.calendarActivity().requestCalendarAccess();
    time.runPending();
    EXPECT_EQ(activities.lastError(), QStringLiteral("Calendar access failed: The calendar service is busy."));
    // A failure is not a refusal. The status stays undetermined, so the user can ask again,
    // whereas a denial shows "Denied".
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Not requested"));

    activities.calendarActivity().setCalendarEnabled(false);
    activities.calendarActivity().requestCalendarAccess();
    // The single request counted is the failed one above. The switch is checked before the
    // authorization service is asked.
    EXPECT_EQ(authorization.requestCount(), 1) << "nothing while the calendar is off";
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Disabled"));

    // A description of only spaces counts as missing.
    QVariantMap blank{{QStringLiteral("NSCalendarsFullAccessUsageDescription"), QStringLiteral("  \n")}};
    // This replaces the controller, so activities must not be used from here on. The authorization
    // object belongs to the fixture and keeps its count, which is why 1 is still expected at the
    // end.
    ActivityController &undescribed = make(BundleInfo(blank));
    undescribed.calendarActivity().refreshCalendar();
    EXPECT_EQ(undescribed.calendarActivity().calendarAuthorization(), QStringLiteral("Unavailable"));
    undescribed.calendarActivity().requestCalendarAccess();
    EXPECT_EQ(undescribed.lastError(), CalendarActivity::calendarUsageDescriptionMissingText());
    EXPECT_EQ(authorization.requestCount(), 1);
}

// The exclusions in this file are a number instead of a list, so it is unknown which calendars
// were hidden. Reading stays paused until the user sets the exclusions again, and the damaged file
// is kept unchanged until then.
TEST_F(ActivityCalendarTest, ADamagedSettingsFilePausesReadsUntilSourcesAreChosenAgain)
{
    const QByteArray damaged = R"({"excludedCalendarIdentifiers": 42, "alertsEnabled": true})";
    writeSettings(damaged);
    store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30))});
    ActivityController &activities = make();
    activities.calendarActivity().refreshCalendar();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(),
              QStringLiteral("Saved calendar settings need review"));
    EXPECT_FALSE(activities.calendarActivity().calendarSettingsValid());
    // The file says true, and the value itself is readable, but alerts are held off while the
    // settings are not valid.
    EXPECT_FALSE(activities.calendarActivity().calendarAlertsEnabled());
    EXPECT_EQ(activities.lastError(), CalendarActivity::calendarSettingsDamagedText());
    time.advance(1s);
    EXPECT_EQ(store.resetCount(), 0) << "no read may show a calendar the user had hidden";
    // The refresh still sends an empty list for routing, although it reads nothing.
    EXPECT_TRUE(routed.last().isEmpty());

    // Switching alerts on in settings: published, but not written.
    activities.calendarActivity().loadCalendarSettingsIfNeeded();
    activities.calendarActivity().setCalendarAlertsEnabled(true);
    // Saving is refused while the settings are under review. Writing now would replace the damaged
    // file with exclusions the user never chose.
    activities.calendarActivity().saveCalendarSettings();
    EXPECT_EQ(activities.lastError(), CalendarActivity::calendarSettingsUnderReviewText());
    EXPECT_EQ(PrivateFiles::readFile(settingsPath()), damaged);

    // "Reset Calendar Sources".
    activities.calendarActivity().setCalendarAlertsEnabled(false);
    // Even an empty set counts as a choice. This one call makes the settings valid, copies the
    // damaged file, saves a new one and starts the read that settle() waits for below.
    activities.calendarActivity().setExcludedCalendarIdentifiers({});
    EXPECT_TRUE(activities.calendarActivity().calendarSettingsValid());
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Authorized"));
    ASSERT_TRUE(activities.lastNotice().has_value());
    const QStringList copies =
        PrivateFiles::entries(directory()).filter(QStringLiteral("calendar-settings.json.recovery."));
    // Exactly one copy is expected: the refused save above must not have made one of its own.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(*activities.lastNotice(),
              QStringLiteral("The original calendar-settings.json was preserved as ") + copies.first() + u'.');
    EXPECT_EQ(PrivateFiles::readFile(directory() + u'/' + copies.first()), damaged);
    const QJsonObject saved = QJsonDocument::fromJson(PrivateFiles::readFile(settingsPath())).object();
    // The default of true makes the check fail if the key is missing, so the file has to hold an
    // explicit false.
    EXPECT_FALSE(saved.value(QStringLiteral("alertsEnabled")).toBool(true)) << "alerts stay off until switched on";
    ASSERT_TRUE(settle());
    EXPECT_EQ(titles(activities.calendarActivity().events()), QStringList{QStringLiteral("standup")});
}

// A value out of range can be repaired, unlike exclusions of the wrong type: the lead is brought
// to the nearest limit, the other settings are used as they are, and reading goes on.
TEST_F(ActivityCalendarTest, RepairedSettingsAreUsedAndTheOriginalIsKeptAtTheNextSave)
{
    const QByteArray original =
        R"({"preEventLeadMinutes": 2000, "alertsEnabled": true, "excludedCalendarIdentifiers": ["home"]})";
    writeSettings(original);
    ActivityController &activities = make();
    activities.calendarActivity().refreshCalendar();
    // The limit is 1440 minutes, one day, so 2000 becomes 1440.
    EXPECT_EQ(activities.calendarActivity().calendarPreEventLeadMinutes(), 1440);
    EXPECT_TRUE(activities.calendarActivity().calendarAlertsEnabled());
    EXPECT_EQ(activities.calendarActivity().excludedCalendarIdentifiers(), QSet<QString>{QStringLiteral("home")});
    EXPECT_EQ(activities.lastError(), CalendarActivity::calendarSettingsRepairedText());
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Authorized"));
    EXPECT_EQ(PrivateFiles::readFile(settingsPath()), original) << "not rewritten on reading";

    // Only a save replaces the file, and it first keeps the original under a recovery name. Until
    // then the repaired lead exists in memory alone.
    activities.calendarActivity().saveCalendarSettings();
    EXPECT_EQ(PrivateFiles::entries(directory()).filter(QStringLiteral(".recovery.")).size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(PrivateFiles::readFile(settingsPath()))
                  .object()
                  .value(QStringLiteral("preEventLeadMinutes")),
              QJsonValue(1440));
}

// Hiding details changes what is published for display, while the full events stay in memory and
// in the routed lists.
TEST_F(ActivityCalendarTest, DetailsAreRedactedWhileHiddenButRoutedInFull)
{
    Event meeting = event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30));
    store.setEvents({meeting, event(QStringLiteral("lunch"), QStringLiteral("home"), at(14, 12), at(14, 13))});
    ActivityController &activities = make();
    activities.calendarActivity().refreshCalendar();
    ASSERT_TRUE(settle());

    activities.calendarActivity().setCalendarDetailsHidden(true);
    // The flag is followed by two calls, one to publish the lists again and one to recompute the
    // activity. The checks below cover both results.
    activities.calendarActivity().publishCalendarPresentation();
    activities.calendarActivity().updateCalendarActivity();
    // Title and calendar name are replaced with fixed texts, while location and meeting link are
    // emptied. A new field that could identify an event belongs in this check too.
    const auto redacted = [](const CalendarEvent &event) {
        return event.title == QLatin1StringView("Calendar event") && event.location.isEmpty()
            && event.calendarName == QLatin1StringView("Calendar") && !event.meetingURL;
    };
    ASSERT_EQ(activities.calendarActivity().events().size(), 2);
    EXPECT_TRUE(std::all_of(activities.calendarActivity().events().cbegin(),
                            activities.calendarActivity().events().cend(), redacted));
    EXPECT_TRUE(redacted(*activities.calendarActivity().nextUpcomingEvent()));
    EXPECT_TRUE(redacted(activities.calendarActivity().eventActivity()->event));
    EXPECT_EQ(activities.calendarActivity().eventActivity()->event.start, at(14, 8, 30)) << "times pass unchanged";
    // This list is asked for by day and not taken from the published one, so it has to be redacted
    // separately.
    const QList<CalendarEvent> onDay = activities.calendarActivity().events(at(14, 0));
    ASSERT_EQ(onDay.size(), 2);
    EXPECT_TRUE(std::all_of(onDay.cbegin(), onDay.cend(), redacted));
    // Calendar and account names can give away as much as an event's title, so the sources are
    // covered as well.
    for (const CalendarSource &source : activities.calendarActivity().calendarSources()) {
        EXPECT_EQ(source.title, QStringLiteral("Calendar"));
        EXPECT_TRUE(source.account.isEmpty());
    }
    EXPECT_EQ(titles(routed.last()), (QStringList{QStringLiteral("standup"), QStringLiteral("lunch")}));
    EXPECT_EQ(routed.last().first().location, QStringLiteral("Room standup"));

    activities.calendarActivity().setCalendarDetailsHidden(false);
    activities.calendarActivity().publishCalendarPresentation();
    // The real title is back without a new read, which shows that redaction works on copies and
    // leaves the loaded events intact.
    EXPECT_EQ(activities.calendarActivity().events().first().title, QStringLiteral("standup"));
}

// Two counters are compared: the revision rises with each request, resetCount() only with a read.
// Ten requests 10 ms apart raise the first by ten and the second by one.
TEST_F(ActivityCalendarTest, ABurstOfTriggersCostsOneReadWithTheLastRequest)
{
    store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30))});
    ActivityController &activities = make();
    const quint64 before = activities.calendarActivity().calendarReadRevision();
    for (int i = 0; i < 10; ++i) {
        activities.calendarActivity().refreshCalendar();
        time.advance(10ms);
    }
    EXPECT_EQ(activities.calendarActivity().calendarReadRevision(), before + 10);
    ASSERT_TRUE(settle());
    EXPECT_EQ(store.resetCount(), 1);

    // Changes in the store reach a started controller as refreshes, debounced the same way.
    activities.start();
    ASSERT_TRUE(settle());
    // Starting the controller causes reads of its own, so the checks below count from here.
    const int reads = store.resetCount();
    for (int i = 0; i < 5; ++i)
        store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30 + i))});
    // This delivers the store's change notices without moving the clock past the debounce. The
    // refresh is therefore pending but not done, as the next line checks.
    time.runPending();
    EXPECT_TRUE(activities.calendarActivity().isRefreshingCalendar());
    ASSERT_TRUE(settle());
    EXPECT_EQ(store.resetCount(), reads + 1);
    // The loop's last pass has i = 4 and ends the event at 09:34. Any earlier end would mean that
    // the read had used an outdated state.
    EXPECT_EQ(activities.calendarActivity().events().first().end, at(14, 9, 34));

    // The 60-second timer refreshes too; stopping ends the cycle and clears the lists.
    time.advance(60s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(store.resetCount(), reads + 2);
    activities.stop();
    EXPECT_TRUE(activities.calendarActivity().events().isEmpty());
    // Two periods of the timer pass, so a timer left running after stop() would show up as further
    // reads.
    time.advance(120s);
    EXPECT_EQ(store.resetCount(), reads + 2);
}

// Each minute's refresh builds its lists anew, so change signals must depend on a comparison with
// the old contents. Otherwise everything listening would update once a minute for nothing.
TEST_F(ActivityCalendarTest, ARefreshThatFindsNothingNewAnnouncesNothing)
{
    const Event standup = event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30));
    store.setEvents({standup});
    ActivityController &activities = make();
    CalendarActivity &calendar = activities.calendarActivity();
    activities.start();
    ASSERT_TRUE(settle());
    // The spies are attached after the first read, so its signals are not counted.
    QSignalSpy events(&calendar, &CalendarActivity::eventsChanged);
    QSignalSpy sources(&calendar, &CalendarActivity::calendarSourcesChanged);
    const int reads = store.resetCount();

    // The minute's refresh reads the store again and finds it as it was.
    time.advance(60s);
    ASSERT_TRUE(settle());
    // This shows that a read did take place. Without it, the two zero counts below would also pass
    // if the timer had never fired.
    EXPECT_EQ(store.resetCount(), reads + 1);
    EXPECT_EQ(events.count(), 0);
    EXPECT_EQ(sources.count(), 0);

    // An event later in the month is outside the upcoming week, yet the month view must hear of it.
    store.setEvents({standup, event(QStringLiteral("retro"), QStringLiteral("work"), at(30, 9), at(30, 10))});
    time.runPending();
    ASSERT_TRUE(settle());
    // The 30th is 16 days after the clock's date, so the upcoming list is unchanged. Comparing
    // that list alone would miss the change, but the signal must also cover the loaded month.
    EXPECT_EQ(titles(calendar.events()), QStringList{QStringLiteral("standup")});
    EXPECT_EQ(titles(calendar.events(at(30, 12))), QStringList{QStringLiteral("retro")});
    EXPECT_EQ(events.count(), 1);

    // A renamed calendar is announced, and only once.
    sources.clear();
    store.setCalendars({{QStringLiteral("work"), QStringLiteral("Office"), QStringLiteral("iCloud"), QColor(Qt::red)},
                        {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("iCloud"), std::nullopt}});
    time.runPending();
    ASSERT_TRUE(settle());
    ASSERT_EQ(sources.count(), 1);
    const QList<CalendarSource> shown = calendar.calendarSources();
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const CalendarSource &source) {
        return source.id == QStringLiteral("work") && source.title == QStringLiteral("Office");
    }));
    time.advance(60s);
    ASSERT_TRUE(settle());
    // The new name has become the state to compare with, so the next refresh finds no difference.
    EXPECT_EQ(sources.count(), 1);
}

TEST_F(ActivityCalendarTest, SwitchingOffDuringAPendingReadDropsItsResult)
{
    store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 30), at(14, 9, 30))});
    ActivityController &activities = make();
    activities.calendarActivity().refreshCalendar();
    ASSERT_TRUE(settle());
    activities.calendarActivity().refreshCalendar();
    // The debounce ends here, but the event loop is not run, so the result of the read cannot have
    // been taken in when the calendar is switched off.
    time.advance(120ms);
    activities.calendarActivity().setCalendarEnabled(false);
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Disabled"));
    EXPECT_TRUE(activities.calendarActivity().events().isEmpty());
    // Real time passes so that the late result can arrive. It must be dropped, or the events would
    // reappear in a calendar that is switched off.
    QTest::qWait(50);
    EXPECT_TRUE(activities.calendarActivity().events().isEmpty());
    EXPECT_FALSE(activities.calendarActivity().isRefreshingCalendar());
}

// Days are served from the loaded month grid, and only a day outside it costs a read. The events
// are chosen for their edges: one of zero length at midnight, one ending at midnight and one
// lasting three days.
TEST_F(ActivityCalendarTest, SelectingADayReadsOnlyWhenItsMonthIsNotLoaded)
{
    Event threeDays = event(QStringLiteral("conference"), QStringLiteral("work"), at(16, 9), at(18, 17));
    store.setEvents({event(QStringLiteral("midnight instant"), QStringLiteral("work"), at(15, 0), at(15, 0)),
                     event(QStringLiteral("late"), QStringLiteral("work"), at(15, 23), at(16, 0)), threeDays,
                     event(QStringLiteral("january"), QStringLiteral("work"), at(20, 9, 0, 1), at(20, 10, 0, 1))});
    ActivityController &activities = make();
    // Asking for a day does not load it. The answer is empty and no read is started.
    EXPECT_TRUE(activities.calendarActivity().events(at(15, 12)).isEmpty()) << "nothing loaded yet";
    activities.calendarActivity().refreshCalendar();
    ASSERT_TRUE(settle());
    const int reads = store.resetCount();

    // An event without length still belongs to the day on which it starts. The 14th, checked
    // below, must not show it, although that day ends at the same instant.
    EXPECT_EQ(titles(activities.calendarActivity().events(at(15, 12))),
              (QStringList{QStringLiteral("midnight instant"), QStringLiteral("late")}));
    // The "late" event ends at 00:00 on the 16th and is absent here: an end is exclusive, so
    // touching midnight does not put an event on the next day.
    EXPECT_EQ(titles(activities.calendarActivity().events(at(16, 12))), QStringList{QStringLiteral("conference")});
    EXPECT_EQ(titles(activities.calendarActivity().events(at(18, 12))), QStringList{QStringLiteral("conference")});
    EXPECT_TRUE(activities.calendarActivity().events(at(14, 12)).isEmpty());

    activities.calendarActivity().loadSelectedDate(at(22, 15));
    // The selection is stored as the start of its day, so 15:00 on the 22nd becomes 00:00.
    EXPECT_EQ(activities.calendarActivity().selectedCalendarDate(), at(22, 0));
    EXPECT_FALSE(activities.calendarActivity().isRefreshingCalendar()) << "the day is in the loaded grid";

    activities.calendarActivity().loadSelectedDate(at(20, 15, 0, 1));
    EXPECT_EQ(activities.calendarActivity().selectedCalendarDate(), at(20, 0, 0, 1));
    EXPECT_TRUE(activities.calendarActivity().isRefreshingCalendar());
    // The old month is cleared before the new one arrives, so its events cannot be taken for those
    // of the newly selected month.
    EXPECT_TRUE(activities.calendarActivity().events(at(16, 12)).isEmpty()) << "the month list is emptied at once";
    ASSERT_TRUE(settle());
    EXPECT_EQ(store.resetCount(), reads + 1);
    EXPECT_EQ(titles(activities.calendarActivity().events(at(20, 12, 0, 1))), QStringList{QStringLiteral("january")});
    EXPECT_EQ(titles(activities.calendarActivity().events()),
              (QStringList{QStringLiteral("midnight instant"), QStringLiteral("late"), QStringLiteral("conference")}))
        << "the upcoming week does not follow the selection";

    activities.calendarActivity().loadSelectedDate(QDateTime());
    EXPECT_EQ(activities.calendarActivity().selectedCalendarDate(), at(20, 0, 0, 1)) << "an invalid date is ignored";
}

// Today and the selection are kept as day starts in the calendar's zone, so both have to be worked
// out again when the date or the zone changes.
TEST_F(ActivityCalendarTest, TodayMovesAtMidnightAndWithTheTimeZone)
{
    ActivityController &activities = make();
    EXPECT_EQ(activities.calendarActivity().calendarToday(), at(14, 0));
    // make() has already set the day, so nothing changes and the result is false.
    EXPECT_FALSE(activities.calendarActivity().updateCalendarDay());
    time.setWallTime(at(15, 0, 1));
    EXPECT_TRUE(activities.calendarActivity().updateCalendarDay());
    EXPECT_EQ(activities.calendarActivity().calendarToday(), at(15, 0));
    // The selection moves along because it was on today. The 20th, chosen next, is not today and
    // stays a date of its own.
    EXPECT_EQ(activities.calendarActivity().selectedCalendarDate(), at(15, 0)) << "the selection follows today";

    activities.calendarActivity().loadSelectedDate(at(20, 10));
    activities.calendarActivity().setCalendarSystem({QTimeZone(QByteArrayLiteral("America/New_York")), Qt::Sunday});
    EXPECT_TRUE(activities.calendarActivity().updateCalendarDay());
    // The clock shows 00:01 UTC on the 15th, which is 19:01 on the 14th in New York, five hours
    // behind in December. That day began at 05:00 UTC.
    EXPECT_EQ(activities.calendarActivity().calendarToday(), at(14, 5)) << "still the 14th in New York";
    // The selected instant, 00:00 UTC on the 20th, is 19:00 on the 19th in New York. Its day there
    // starts at 05:00 UTC on the 19th, so the selected date moves back by one.
    EXPECT_EQ(activities.calendarActivity().selectedCalendarDate(), at(19, 5)) << "a day start in the new zone";
}

// The merge takes the events read so far and those shown before. A calendar counts as read once
// the new part holds an event of it, and until then its old events stay, so the list does not
// empty and refill during a slow read.
TEST(CalendarActivityPartialRead, ACalendarStillBeingReadKeepsTheEventsItShowed)
{
    const QDateTime nine(QDate(2026, 12, 15), QTime(9, 0), QTimeZone::utc());
    const auto event = [&](const QString &calendar, const QString &title, int hour) {
        CalendarEvent made;
        made.title = title;
        made.calendarIdentifier = calendar;
        // The hour is turned into an offset from nine, so 12 gives 3 × 3600 seconds and a start at
        // 12:00.
        made.start = nine.addSecs(3600 * (hour - 9));
        made.end = made.start.addSecs(1800);
        return made;
    };
    const auto titles = [](const QList<CalendarEvent> &events) {
        QStringList out;
        for (const CalendarEvent &e : events)
            out.append(e.title);
        return out;
    };
    // The new part holds only "work" at 11:00. "Old at work" at 10:00 is therefore dropped, and
    // the new event lands between home's two at 09:00 and 12:00, which shows that the result is
    // sorted and not just appended.
    const QList<CalendarEvent> shown{event(QStringLiteral("home"), QStringLiteral("Old at home"), 9),
                                     event(QStringLiteral("work"), QStringLiteral("Old at work"), 10),
                                     event(QStringLiteral("home"), QStringLiteral("Later at home"), 12)};
    // Work was read again: its new events replace its old ones, home keeps its own, in start order.
    EXPECT_EQ(
        titles(CalendarActivity::withCalendarsStillRead(
            {event(QStringLiteral("work"), QStringLiteral("New at work"), 11)}, shown)),
        (QStringList{QStringLiteral("Old at home"), QStringLiteral("New at work"), QStringLiteral("Later at home")}));
    // Nothing handed over yet: everything shown stays; nothing shown before: only the part read.
    EXPECT_EQ(titles(CalendarActivity::withCalendarsStillRead({}, shown)), titles(shown));
    EXPECT_EQ(titles(CalendarActivity::withCalendarsStillRead(
                  {event(QStringLiteral("work"), QStringLiteral("New at work"), 11)}, {})),
              QStringList{QStringLiteral("New at work")});
}
