#include "Services/Activities/CalendarAlerts.h"

#include "ActivityCalendarFixture.h"
#include "Services/Activities/CalendarActivity.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>

using namespace std::chrono_literals;

namespace {

class CalendarAlertsTest : public ActivityCalendarTest
{
protected:
    QString receiptsPath() const { return directory() + QStringLiteral("/calendar-alert-receipts.json"); }
    QJsonObject savedReceipts() const
    {
        return QJsonDocument::fromJson(PrivateFiles::readFile(receiptsPath())).object();
    }
    void writeReceipts(const QByteArray &bytes) const
    {
        PrivateFiles::makeDirectory(directory(), 0700);
        PrivateFiles::writeFile(receiptsPath(), bytes);
    }

    // A started controller that has read the store once.
    ActivityController &started()
    {
        ActivityController &activities = make();
        activities.start();
        EXPECT_TRUE(settle());
        return activities;
    }

    // Moves virtual time in steps of a second and lets each read that the minute refresh starts
    // come back, as the running program's event loop would.
    void passTime(std::chrono::milliseconds span)
    {
        const QDateTime end = time.now().addMSecs(span.count());
        while (time.now() < end) {
            time.advance(std::min<std::chrono::milliseconds>(1s, std::chrono::milliseconds(time.now().msecsTo(end))));
            if (controller && controller->calendarActivity().isRefreshingCalendar()) {
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return !controller->calendarActivity().isRefreshingCalendar(); }, 5000));
            }
        }
    }

    QStringList hudTitles() const
    {
        QStringList found;
        for (const HUD &hud : huds)
            found.append(hud.title + u'/' + hud.subtitle);
        return found;
    }

    static QString id(const ActivityController &activities, const QString &title)
    {
        for (const CalendarEvent &event : activities.calendarActivity().upcomingCalendarEvents())
            if (event.title == title)
                return event.id;
        return QString();
    }
};

// A moment of Monday 14 December 2026, UTC, to the second.
QDateTime on14th(int hour, int minute, int second) { return at(14, hour, minute).addSecs(second); }

} // namespace

TEST_F(CalendarAlertsTest, TheClockWaitsForTheLeadThenTicksAndEachAlertComesOnce)
{
    // Now is 09:00; lead 15 minutes; the review starts at 09:20.
    store.setEvents({event(QStringLiteral("review"), QStringLiteral("work"), at(14, 9, 20), at(14, 9, 50))});
    ActivityController &activities = started();
    EXPECT_FALSE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_TRUE(activities.calendarActivity().alerts().calendarClockRunning());
    EXPECT_FALSE(activities.calendarActivity().alerts().calendarClockActive());
    EXPECT_EQ(activities.calendarActivity().alerts().calendarClockBoundary(), at(14, 9, 5));
    EXPECT_TRUE(huds.isEmpty());

    passTime(5min);
    ASSERT_TRUE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_EQ(activities.calendarActivity().eventActivity()->phase, EventActivity::Phase::startingSoon);
    EXPECT_EQ(activities.calendarActivity().eventActivity()->remainingSeconds, 900);
    EXPECT_TRUE(activities.calendarActivity().alerts().calendarClockActive()) << "ticks every second within the lead";
    EXPECT_FALSE(activities.calendarActivity().alerts().calendarClockBoundary().has_value());
    ASSERT_EQ(hudTitles(), QStringList{QStringLiteral("Event starting soon/review")});
    const HUD &hud = huds.first();
    EXPECT_EQ(hud.kind, HUDKind::notification);
    EXPECT_EQ(hud.symbol, QStringLiteral("calendar.badge.clock"));
    EXPECT_EQ(hud.origin, QStringLiteral("calendar"));
    EXPECT_FALSE(hud.value.has_value());
    EXPECT_GE(hud.createdAt, at(14, 9, 5));
    EXPECT_LT(hud.createdAt, on14th(9, 5, 1));

    passTime(10s);
    EXPECT_EQ(activities.calendarActivity().eventActivity()->remainingSeconds, 890) << "counts down each second";
    EXPECT_EQ(huds.size(), 1) << "the pre-event alert is raised once";
    const QString review = id(activities, QStringLiteral("review"));
    const QJsonObject saved = savedReceipts();
    EXPECT_EQ(saved.keys(), QStringList{QStringLiteral("pre:") + review});
    EXPECT_DOUBLE_EQ(saved.value(QStringLiteral("pre:") + review).toDouble(),
                     Json::toReferenceSeconds(at(14, 9, 50)) + 172'800);
    EXPECT_EQ(PrivateFiles::modeOf(receiptsPath()), mode_t(0600));

    // The start: the phase turns, one start alert.
    time.setWallTime(on14th(9, 19, 59).addMSecs(700));
    passTime(1s);
    ASSERT_TRUE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_EQ(activities.calendarActivity().eventActivity()->phase, EventActivity::Phase::current);
    EXPECT_EQ(hudTitles().last(), QStringLiteral("Event starting/review"));
    passTime(30s);
    EXPECT_EQ(huds.size(), 2);
    EXPECT_EQ(savedReceipts().size(), 2);

    // After its end nothing remains to wait for: the clock stops.
    passTime(30min);
    EXPECT_FALSE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_FALSE(activities.calendarActivity().alerts().calendarClockRunning());
    EXPECT_EQ(huds.size(), 2);
}

TEST_F(CalendarAlertsTest, RemainingSecondsRoundUpAndALeadOfZeroOnlyAlertsAtTheStart)
{
    store.setEvents({event(QStringLiteral("review"), QStringLiteral("work"), at(14, 9, 20), at(14, 9, 50))});
    ActivityController &activities = make();
    activities.calendarActivity().setCalendarPreEventLeadMinutes(0);
    activities.start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(activities.calendarActivity().alerts().calendarClockBoundary(), at(14, 9, 20))
        << "waits for the start itself";

    time.setWallTime(at(14, 9, 20).addMSecs(-300));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_FALSE(activities.calendarActivity().eventActivity().has_value()) << "never starting soon with a lead of 0";
    EXPECT_TRUE(huds.isEmpty());

    time.setWallTime(at(14, 9, 20));
    activities.calendarActivity().updateCalendarActivity();
    ASSERT_TRUE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_EQ(activities.calendarActivity().eventActivity()->remainingSeconds, 1800)
        << "the event's whole length at its start";
    EXPECT_EQ(hudTitles(), QStringList{QStringLiteral("Event starting/review")});

    // With a lead, 0.3 seconds before the start reads 1.
    activities.calendarActivity().setCalendarPreEventLeadMinutes(15);
    time.setWallTime(at(14, 9, 20).addMSecs(-300));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(activities.calendarActivity().eventActivity()->remainingSeconds, 1);
}

TEST_F(CalendarAlertsTest, EventKindsAndSeveralAlertsInOnePass)
{
    Event allDay = event(QStringLiteral("holiday"), QStringLiteral("home"), at(14, 0), at(15, 0));
    allDay.first.isAllDay = true;
    store.setEvents({allDay, event(QStringLiteral("instant"), QStringLiteral("work"), at(14, 9, 5), at(14, 9, 5)),
                     event(QStringLiteral("first"), QStringLiteral("work"), at(14, 9, 10), at(14, 9, 40)),
                     event(QStringLiteral("second"), QStringLiteral("home"), at(14, 9, 12), at(14, 9, 30)),
                     event(QStringLiteral("later"), QStringLiteral("home"), at(14, 11), at(14, 12))});
    ActivityController &activities = started();
    EXPECT_EQ(hudTitles(),
              (QStringList{QStringLiteral("Event starting soon/instant"), QStringLiteral("Event starting soon/first"),
                           QStringLiteral("Event starting soon/second")}))
        << "one per event within the lead, in list order; never for the all-day event";
    ASSERT_TRUE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_EQ(activities.calendarActivity().eventActivity()->event.title, QStringLiteral("instant"));

    // The instant passes: it was never current and never gets a start alert.
    time.setWallTime(at(14, 9, 5));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(activities.calendarActivity().eventActivity()->event.title, QStringLiteral("first"));
    EXPECT_EQ(activities.calendarActivity().eventActivity()->phase, EventActivity::Phase::startingSoon);
    EXPECT_EQ(huds.size(), 3);

    // Alerts switched off: the activity follows, but nothing is raised or written.
    const QByteArray before = PrivateFiles::readFile(receiptsPath());
    activities.calendarActivity().setCalendarAlertsEnabled(false);
    time.setWallTime(at(14, 9, 10));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(activities.calendarActivity().eventActivity()->phase, EventActivity::Phase::current);
    EXPECT_EQ(huds.size(), 3);
    EXPECT_EQ(PrivateFiles::readFile(receiptsPath()), before);
    // ... and since that pass still counts as a check, a start missed right after it is caught
    // once alerts are back on.
    activities.calendarActivity().setCalendarAlertsEnabled(true);
    time.setWallTime(on14th(9, 11, 30));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(hudTitles().last(), QStringLiteral("Event starting/first"));
}

TEST_F(CalendarAlertsTest, HiddenDetailsRedactTheAlertButNotItsReceipt)
{
    store.setEvents({event(QStringLiteral("review"), QStringLiteral("work"), at(14, 9, 10), at(14, 9, 50))});
    ActivityController &activities = make();
    activities.calendarActivity().setCalendarDetailsHidden(true);
    activities.start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(hudTitles(), QStringList{QStringLiteral("Event starting soon/Calendar event")});
    EXPECT_EQ(activities.calendarActivity().eventActivity()->event.title, QStringLiteral("Calendar event"));
    EXPECT_EQ(activities.calendarActivity().nextUpcomingEvent()->calendarName, QStringLiteral("Calendar"));
    EXPECT_EQ(savedReceipts().keys(), QStringList{QStringLiteral("pre:") + id(activities, QStringLiteral("review"))});
}

TEST_F(CalendarAlertsTest, ReceiptsKeepAlertsFromRepeatingAcrossARestart)
{
    store.setEvents({event(QStringLiteral("review"), QStringLiteral("work"), at(14, 9, 10), at(14, 9, 50))});
    started();
    EXPECT_EQ(huds.size(), 1);

    // A new process during the same lead.
    huds.clear();
    controller.reset();
    time.advance(1min);
    ActivityController &again = started();
    EXPECT_TRUE(huds.isEmpty()) << "the loaded receipt prevents a second pre-event alert";
    EXPECT_TRUE(again.calendarActivity().eventActivity().has_value());

    // Its start is new, and is raised once; a third process started 30 s after the start sees
    // that receipt too.
    passTime(9min);
    EXPECT_EQ(hudTitles(), QStringList{QStringLiteral("Event starting/review")});
    controller.reset();
    huds.clear();
    time.advance(30s);
    started();
    EXPECT_TRUE(huds.isEmpty());
}

TEST_F(CalendarAlertsTest, LaunchesAfterTheStartAndMissedPasses)
{
    // Started 30 seconds ago without a receipt: still announced.
    store.setEvents({event(QStringLiteral("review"), QStringLiteral("work"), on14th(8, 59, 30), at(14, 9, 50))});
    started();
    EXPECT_EQ(hudTitles(), QStringList{QStringLiteral("Event starting/review")});

    // Started 90 seconds ago, with no earlier pass in this process: not announced.
    controller.reset();
    huds.clear();
    QFile::remove(receiptsPath());
    store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), on14th(8, 58, 30), at(14, 9, 50))});
    ActivityController &activities = make();
    activities.calendarActivity().setCalendarPreEventLeadMinutes(0);
    activities.start();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(huds.isEmpty());

    // The last pass 100 s ago and before the start, the start 70 s ago: the missed start is caught.
    store.setEvents({event(QStringLiteral("sync"), QStringLiteral("work"), on14th(9, 0, 30), at(14, 9, 50))});
    ASSERT_TRUE(settle());
    const QDateTime lastPass = time.now();
    ASSERT_LT(lastPass, on14th(9, 0, 30));
    time.setWallTime(lastPass.addSecs(100));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(hudTitles(), QStringList{QStringLiteral("Event starting/sync")});

    // While a read runs nothing is raised and the last check stays, so a start missed during the
    // read is caught when it returns.
    store.setEvents({event(QStringLiteral("demo"), QStringLiteral("work"), on14th(9, 2, 30), at(14, 9, 50))});
    ASSERT_TRUE(settle());
    time.setWallTime(on14th(9, 2, 0));
    activities.calendarActivity().updateCalendarActivity();
    activities.calendarActivity().refreshCalendar();
    time.setWallTime(on14th(9, 3, 35));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(huds.size(), 1) << "no alert during a read";
    ASSERT_TRUE(settle());
    EXPECT_EQ(hudTitles().last(), QStringLiteral("Event starting/demo"));

    // After a sleep of more than two minutes a start 100 s ago stays unannounced.
    store.setEvents({event(QStringLiteral("late"), QStringLiteral("work"), on14th(9, 4, 0), at(14, 9, 50))});
    ASSERT_TRUE(settle());
    time.setWallTime(on14th(9, 5, 40));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(huds.size(), 2);
}

TEST_F(CalendarAlertsTest, WakingAndClockChangesReArmTheClock)
{
    store.setEvents({event(QStringLiteral("review"), QStringLiteral("work"), at(14, 10), at(14, 10, 30))});
    ActivityController &activities = started();
    EXPECT_EQ(activities.calendarActivity().alerts().calendarClockBoundary(), at(14, 9, 45));

    // The clock is set 30 minutes forward: the wait is measured again from the new time, so the
    // pre-event alert comes 15 minutes later, not 45.
    time.setWallTime(at(14, 9, 30));
    Q_EMIT workspace.systemClockDidChange();
    time.runPending();
    ASSERT_TRUE(settle());
    EXPECT_EQ(activities.calendarActivity().alerts().calendarClockBoundary(), at(14, 9, 45));
    passTime(15min);
    EXPECT_EQ(hudTitles(), QStringList{QStringLiteral("Event starting soon/review")});

    // The machine sleeps through the start (virtual time stands still while the wall clock
    // moves); waking reads again and the start alert comes at once.
    time.setWallTime(on14th(10, 0, 40));
    Q_EMIT workspace.didWake();
    time.runPending();
    ASSERT_TRUE(settle());
    EXPECT_EQ(hudTitles().last(), QStringLiteral("Event starting/review"));
    EXPECT_EQ(huds.size(), 2);
    EXPECT_EQ(activities.calendarActivity().eventActivity()->phase, EventActivity::Phase::current);
    EXPECT_TRUE(activities.calendarActivity().alerts().calendarClockActive());

    // Stopping stops the clock.
    activities.stop();
    EXPECT_FALSE(activities.calendarActivity().alerts().calendarClockRunning());
}

TEST_F(CalendarAlertsTest, ReceiptFilesAreCheckedPrunedAndPreserved)
{
    store.setEvents({event(QStringLiteral("review"), QStringLiteral("work"), at(14, 9, 10), at(14, 9, 50))});
    const QByteArray stale = QByteArrayLiteral("{\"pre:gone\":")
        + QByteArray::number(Json::toReferenceSeconds(at(14, 8))) + QByteArrayLiteral(",\"start:kept\":")
        + QByteArray::number(Json::toReferenceSeconds(at(16, 8)), 'f', 3) + QByteArrayLiteral(",\"start:huge\":1e300}");
    writeReceipts(stale);
    ActivityController &activities = make();
    activities.calendarActivity().refreshCalendar();
    EXPECT_EQ(activities.calendarActivity().alerts().calendarAlertReceipts().keys(),
              QStringList{QStringLiteral("start:kept")})
        << "expired and impossible expiries are dropped at load";
    EXPECT_EQ(PrivateFiles::readFile(receiptsPath()), stale) << "and not written back then";
    EXPECT_FALSE(activities.lastError().has_value());

    activities.start();
    ASSERT_TRUE(settle());
    const QJsonObject saved = savedReceipts();
    EXPECT_EQ(
        saved.keys(),
        (QStringList{QStringLiteral("pre:") + id(activities, QStringLiteral("review")), QStringLiteral("start:kept")}));
    EXPECT_DOUBLE_EQ(saved.value(QStringLiteral("start:kept")).toDouble(), Json::toReferenceSeconds(at(16, 8)));

    // A receipt goes at the first pass after its expiry, and the file is written without it; the
    // event's receipt lasts until two days after its end.
    time.setWallTime(at(16, 8).addSecs(1));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(savedReceipts().keys(), QStringList{QStringLiteral("pre:") + id(activities, QStringLiteral("review"))});
    time.setWallTime(at(16, 9, 50));
    activities.calendarActivity().updateCalendarActivity();
    EXPECT_EQ(PrivateFiles::readFile(receiptsPath()), QByteArrayLiteral("{}"));
}

TEST_F(CalendarAlertsTest, ADamagedReceiptsFileIsReportedAndPreservedBeforeTheNextSave)
{
    store.setEvents({event(QStringLiteral("review"), QStringLiteral("work"), at(14, 9, 10), at(14, 9, 50))});
    for (const QByteArray &damaged : {QByteArrayLiteral("[1, 2]"), QByteArrayLiteral("{\"pre:x\": \"soon\"}"),
                                      QByteArrayLiteral("{\"pre:x\": 1")}) {
        SCOPED_TRACE(damaged.toStdString());
        controller.reset();
        huds.clear();
        QDir(directory()).removeRecursively();
        writeReceipts(damaged);
        ActivityController &activities = started();
        ASSERT_TRUE(activities.latestFailureMessage().has_value());
        EXPECT_TRUE(activities.latestFailureMessage()->startsWith(
            QStringLiteral("Could not read calendar-alert-receipts.json: ")));
        EXPECT_EQ(huds.size(), 1) << "the alert is raised, its receipt lost";
        const QStringList copies =
            PrivateFiles::entries(directory()).filter(QStringLiteral("calendar-alert-receipts.json.recovery."));
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(PrivateFiles::readFile(directory() + u'/' + copies.first()), damaged);
        EXPECT_EQ(savedReceipts().size(), 1);
    }
}

TEST_F(CalendarAlertsTest, TheZoneIsReadOnceAndAgainAtTheSystemsNotice)
{
    // The toolkit names the system's zone from TZ before the system's files.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray savedZone = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", savedZone);
        else
            qunsetenv("TZ");
    });
    qputenv("TZ", "America/New_York");
    // An event in progress: the activity clock ticks every second.
    store.setEvents({event(QStringLiteral("standup"), QStringLiteral("work"), at(14, 8, 50), at(14, 10))});
    Platform platform;
    platform.workspace = &workspace;
    platform.calendarAuthorization = &authorization;
    platform.calendarStore = &store;
    platform.urlOpener = &urlOpener;
    controller = std::make_unique<ActivityController>(time, time, platform, bundle(), directory());
    controller->start();
    ASSERT_TRUE(settle());
    CalendarActivity &calendar = controller->calendarActivity();
    ASSERT_TRUE(calendar.alerts().calendarClockActive());
    EXPECT_EQ(calendar.calendarSystem().timeZoneIdentifier(), QStringLiteral("America/New_York"));
    // 09:00 UTC is 04:00 in New York, whose day began at 05:00 UTC.
    EXPECT_EQ(calendar.calendarToday(), at(14, 5));

    // The setting changes without a notice: the ticks keep the zone they were given.
    qputenv("TZ", "Asia/Tokyo");
    passTime(5s);
    EXPECT_EQ(calendar.calendarSystem().timeZoneIdentifier(), QStringLiteral("America/New_York"));
    EXPECT_EQ(calendar.calendarToday(), at(14, 5));

    // The notice: the new zone and its day (18:00 in Tokyo, a day that began at 15:00 UTC the
    // day before), and the calendar read again for it.
    Q_EMIT workspace.systemTimeZoneDidChange();
    time.runPending();
    EXPECT_EQ(calendar.calendarSystem().timeZoneIdentifier(), QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(calendar.calendarToday(), at(13, 15));
    EXPECT_TRUE(calendar.isRefreshingCalendar());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(calendar.eventActivity().has_value());
    EXPECT_EQ(calendar.eventActivity()->event.title, QStringLiteral("standup"));
}
