/*
 * Starts the built program on a JSON scenario of calendars and events, then reads its JSON state
 * and sends it commands to check what the calendar shows, saves and refuses. The first fixture
 * launches on one shared scenario; the second leaves the launch to its test, whose event times
 * must be taken from the clock just before. Changes reach the state with a delay, so the tests
 * poll for an expected value until a time limit. Two files in the session's data directory, the
 * calendar settings and the alert receipts, are also read directly to see what was kept on disk.
 */
#include "TestSupport/App/ScenarioAppTest.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

// The built program reading the calendar its scenario file describes, driven over the control
// server.

namespace {

// Times are relative to now: Standup is running with 20 minutes left, and Dinner is three hours
// off. The ending of Dinner's entry is also the text the first test searches for when it adds an
// event, so its spacing has to match there.
constexpr const char *MeetingScenario = R"({
  "calendarAuthorization": "fullAccess",
  "calendar": {
    "calendars": [{"id": "work", "title": "Work", "account": "iCloud", "color": "#3478F6"},
                  {"id": "home", "title": "Home", "account": "iCloud"}],
    "events": [
      {"id": "standup", "calendar": "work", "title": "Standup", "start": "now-10m", "end": "now+20m"},
      {"id": "dinner", "calendar": "home", "title": "Dinner", "start": "now+3h", "end": "now+4h"}
    ]
  }
})";

class CalendarScenarioAppTest : public ScenarioAppTest
{
protected:
    void SetUp() override { startWith(MeetingScenario); }

    // Keeps the order of the state's array, so comparisons with it check the order as well as the
    // titles. A state without events gives an empty list.
    QStringList titles()
    {
        QStringList found;
        for (const QJsonValue &event : m_session->state().value(QStringLiteral("events")).toArray())
            found.append(event.toObject().value(QStringLiteral("title")).toString());
        return found;
    }

    // Each poll asks for a new state. On a timeout it returns false, and the callers print the
    // titles found last.
    bool waitForTitles(const QStringList &expected)
    {
        return AppProcess::waitUntil([&] { return titles() == expected; }, 10000);
    }
};

} // namespace

TEST_F(CalendarScenarioAppTest, ScenarioEventsReachTheStateAndTheCompactPanel)
{
    ASSERT_TRUE(waitForTitles({QStringLiteral("Standup"), QStringLiteral("Dinner")}))
        << titles().join(u',').toStdString();
    const QJsonObject state = m_session->state();
    EXPECT_EQ(state.value(QStringLiteral("calendarAuthorization")).toString(), QStringLiteral("Authorized"));
    EXPECT_EQ(state.value(QStringLiteral("compactActivity")).toString(), QStringLiteral("calendar"));
    const QJsonObject activity = state.value(QStringLiteral("calendarActivity")).toObject();
    EXPECT_EQ(activity.value(QStringLiteral("title")).toString(), QStringLiteral("Standup"));
    // A range, because time passes between launch and reading: Standup ends 20 minutes after the
    // scenario's now, so at most 1200 seconds are left.
    const qint64 remaining = activity.value(QStringLiteral("remainingSeconds")).toInteger();
    EXPECT_GT(remaining, 0);
    EXPECT_LE(remaining, 20 * 60);

    // Excluding the calendar drops its event and with it the activity.
    const LoopbackClient::Reply excluded = m_session->command(
        QStringLiteral("calendar.exclude"),
        {{QStringLiteral("id"), QStringLiteral("work")}, {QStringLiteral("excluded"), true}});
    ASSERT_EQ(excluded.status, 200) << excluded.describe();
    // Dinner stays in the list but is three hours away, so it does not take Standup's place as the
    // current activity.
    EXPECT_TRUE(waitForTitles({QStringLiteral("Dinner")}));
    EXPECT_FALSE(m_session->state().contains(QStringLiteral("calendarActivity")));

    // The id is a listed calendar, so the refusal can only come from the flag: the number 1 is not
    // taken for true.
    const LoopbackClient::Reply notBoolean = m_session->command(
        QStringLiteral("calendar.exclude"),
        {{QStringLiteral("id"), QStringLiteral("work")}, {QStringLiteral("excluded"), 1}});
    EXPECT_EQ(notBoolean.status, 400);
    EXPECT_TRUE(notBoolean.body.contains("Calendar id and a Boolean exclusion state are required."));

    // Only listed calendars can be excluded, so no run of made-up identifiers fills the settings file.
    const QString settings = m_session->dataDirectory() + QStringLiteral("/calendar-settings.json");
    // Read after the accepted exclusion, so the byte comparison below shows that the refused
    // identifiers added nothing to what that one saved.
    const QByteArray before = PrivateFiles::readFile(settings);
    for (const QString &id : {QStringLiteral("no-such-calendar"), QString(1000, u'x')}) {
        const LoopbackClient::Reply unknown = m_session->command(
            QStringLiteral("calendar.exclude"), {{QStringLiteral("id"), id}, {QStringLiteral("excluded"), true}});
        EXPECT_EQ(unknown.status, 404);
        EXPECT_TRUE(unknown.body.contains("That calendar is not available."));
    }
    EXPECT_EQ(PrivateFiles::readFile(settings), before);
    // Including one is refused alike.
    const LoopbackClient::Reply included = m_session->command(
        QStringLiteral("calendar.exclude"),
        {{QStringLiteral("id"), QStringLiteral("gone")}, {QStringLiteral("excluded"), false}});
    EXPECT_EQ(included.status, 404);
    EXPECT_TRUE(included.body.contains("That calendar is not available."));

    // An event written into the scenario arrives as the system's calendar change.
    QByteArray more(MeetingScenario);
    // Puts Gym after Dinner inside the events array. `replace` changes nothing when the text is
    // not found, and the wait below would then time out.
    more.replace(
        R"("end": "now+4h"})",
        R"("end": "now+4h"}, {"id": "gym", "calendar": "home", "title": "Gym", "start": "now+5h", "end": "now+6h"})");
    write(more);
    // Standup is still missing although the new text lists it: the reread scenario does not undo
    // the exclusion of its calendar.
    EXPECT_TRUE(waitForTitles({QStringLiteral("Dinner"), QStringLiteral("Gym")})) << titles().join(u',').toStdString();
}

TEST_F(CalendarScenarioAppTest, TheSelectedDayTakesOnlyAnInternetDateTime)
{
    const LoopbackClient::Reply selected = m_session->command(
        QStringLiteral("calendar.selectDate"), {{QStringLiteral("date"), QStringLiteral("2027-02-10T12:00:00Z")}});
    ASSERT_EQ(selected.status, 200) << selected.describe();
    // Only the month is compared. Noon UTC on 10 February is the 10th or 11th in any time zone, so
    // the prefix holds whichever zone the day is written in.
    const QString day = m_session->state().value(QStringLiteral("selectedCalendarDate")).toString();
    EXPECT_TRUE(day.startsWith(QStringLiteral("2027-02-"))) << day.toStdString();

    // Dates whose month lies beyond the years the calendar writes are refused like malformed ones.
    for (const QJsonValue &bad :
         {QJsonValue(QStringLiteral("2027-02-10")), QJsonValue(20270210), QJsonValue(),
          QJsonValue(QStringLiteral("9999-12-31T23:59:59-23:59")), QJsonValue(QStringLiteral("9999-12-20T12:00:00Z")),
          QJsonValue(QStringLiteral("0001-01-01T00:00:00+23:59"))}) {
        // Offsets count here: 9999-12-31T23:59:59-23:59 falls in the year 10000 in UTC, and
        // 0001-01-01T00:00:00+23:59 falls before year 1. The empty QJsonValue is sent as an
        // explicit null.
        const LoopbackClient::Reply refused = m_session->command(QStringLiteral("calendar.selectDate"),
                                                                 {{QStringLiteral("date"), bad}});
        EXPECT_EQ(refused.status, 400);
        EXPECT_TRUE(refused.body.contains("Use an ISO 8601 date."));
        EXPECT_EQ(m_session->state().value(QStringLiteral("selectedCalendarDate")).toString(), day);
    }
    EXPECT_EQ(m_session->command(QStringLiteral("calendar.refresh")).status, 200);
    EXPECT_EQ(m_session->command(QStringLiteral("calendar.request")).status, 200);
}

namespace {

class CalendarAlertAppTest : public ScenarioAppTest
{
protected:
    // The alerts already raised, as the program saved them: the kind of each receipt key
    // ("pre" or "start", before the event's id).
    QStringList receipts()
    {
        // Opened anew on each call, since the running program writes it. A file that cannot be
        // opened counts as no receipts.
        QFile file(m_session->dataDirectory() + QStringLiteral("/calendar-alert-receipts.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList kinds;
        // `keys()` returns sorted keys, so "pre" comes before "start" whichever was written first.
        // Cutting at the first colon leaves the kind whatever the rest of the key holds.
        for (const QString &key : QJsonDocument::fromJson(file.readAll()).object().keys())
            kinds.append(key.section(u':', 0, 0));
        return kinds;
    }

    // A null or absent overlay gives an empty string, which the restart check reads as no alert
    // showing.
    QString hudTitle() { return m_session->state().value(QStringLiteral("hud")).toObject().value(u"title").toString(); }
};

} // namespace

TEST_F(CalendarAlertAppTest, AnEventAboutToStartRaisesEachAlertOnceAcrossARestart)
{
    // Fixed times, so the restarted program reads the same occurrence. The start leaves room
    // for a slow start of the program, which must still come up before the event begins.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(20);
    // ISO text without milliseconds cuts the start down to a whole second, so it lies 19 to 20
    // seconds ahead. The event lasts 30 minutes and is still current after the restart.
    const QByteArray scenario = QStringLiteral(R"({
      "calendarAuthorization": "fullAccess",
      "calendar": {"calendars": [{"id": "work", "title": "Work"}],
                   "events": [{"id": "review", "calendar": "work", "title": "Design review",
                               "start": "%1", "end": "%2"}]}})")
                                    .arg(start.toString(Qt::ISODate), start.addSecs(1800).toString(Qt::ISODate))
                                    .toUtf8();
    startWith(scenario);

    // Within the lead at once: the pre-event alert, then the start alert at the start.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return hudTitle() == QLatin1StringView("Event starting soon"); }, 10000));
    // The limit is longer than the 20 seconds that can remain until the start.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return hudTitle() == QLatin1StringView("Event starting"); }, 35000));
    EXPECT_EQ(m_session->state().value(QStringLiteral("hud")).toObject().value(u"subtitle").toString(),
              QStringLiteral("Design review"));
    // An exact list: a second receipt of either kind would make it longer and fail.
    EXPECT_EQ(receipts(), (QStringList{QStringLiteral("pre"), QStringLiteral("start")}));

    // A new process finds the receipts and raises neither again.
    m_session.reset();
    // The old session is destroyed first, as a second copy on the same data would hand over to the
    // running one and end.
    m_session = std::make_unique<ControlSession>(m_root.path());
    // The new session has its own environment, so the scenario has to be named again before the
    // start.
    m_session->process().environment().insert(QStringLiteral("TESSARYN_SIMULATION"), m_scenario);
    ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    // Waiting for the activity proves that the event was read again. Without it, the silence
    // checked next could just mean that nothing had loaded yet.
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] { return m_session->state().value(QStringLiteral("calendarActivity")).toObject().contains(u"title"); },
        10000));
    // The wait is meant to fail: no overlay title may appear during the whole three seconds.
    EXPECT_FALSE(AppProcess::waitUntil([&] { return !hudTitle().isEmpty(); }, 3000)) << hudTitle().toStdString();
    EXPECT_EQ(receipts(), (QStringList{QStringLiteral("pre"), QStringLiteral("start")}));
}
