/*
 * Checks when a leave alert is raised, what it says, and that one occurrence of an event is
 * alerted once, all on virtual time. The tests hand events over with replaceEvents, let simulated
 * route answers arrive with settle, then read `huds`, the status or the settings. The leave time
 * is start minus route minus buffer, 1410 + 600 = 2010 seconds before the start unless a test sets
 * other values. An alert comes from a wake-up planned for that time or from an evaluation that
 * finds it past. Sent alerts are kept as keys in `notifiedDeadlines`, which a new controller on
 * the same folder reads back.
 */
#include "Services/Travel/TravelLeaveAlert.h"
#include "TravelFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The default id lets two controllers see the same event. With an equal start it counts as the
// same occurrence and is not alerted twice, while a moved start makes a new one.
CalendarEvent meeting(const QDateTime &start, const QString &id = QStringLiteral("E1"))
{
    CalendarEvent e;
    e.id = id;
    e.title = QStringLiteral("Design review");
    e.start = start;
    e.end = start.addSecs(3600);
    e.location = QStringLiteral("Main Street 1");
    return e;
}

class TravelAlertTest : public TravelFixture
{
protected:
    void SetUp() override
    {
        TravelFixture::SetUp();
        // Not a whole number of minutes, so the alert text has to round: 23.5 is shown as 24.
        maps.setTravelSeconds(1410); // 23.5 minutes
        // A restart finds the origin it saved.
        keepSavedOrigin = true;
    }
};

} // namespace

TEST_F(TravelAlertTest, TheLeaveAlertIsRaisedOnceAtTheLeaveTime)
{
    const auto travel = ready();
    // Off the heartbeat's 30-second grid, so the wake-up alone raises it.
    const QDateTime start = time.now().addSecs(3615);
    travel->replaceEvents({meeting(start)});
    settle();
    // Now + 3615 - 2010 is now + 1605 s, halfway between the beats at 1590 and 1620 s.
    const QDateTime leaveAt = start.addSecs(-1410 - 600);
    ASSERT_EQ(travel->state().leaveAt, leaveAt);

    time.advance(std::chrono::milliseconds(time.now().msecsTo(leaveAt) - 1));
    settle();
    EXPECT_TRUE(huds.isEmpty()) << "not before the leave time";
    time.advance(1ms);
    settle();
    ASSERT_EQ(huds.size(), 1);
    const HUD &hud = huds.first();
    EXPECT_EQ(hud.kind, HUDKind::notification);
    EXPECT_EQ(hud.title, QStringLiteral("Time to leave"));
    EXPECT_EQ(hud.subtitle, QStringLiteral("Design review · 24 min drive + 10 min buffer"));
    EXPECT_EQ(hud.symbol, QStringLiteral("car.fill"));
    EXPECT_EQ(hud.value, std::nullopt);
    EXPECT_EQ(hud.origin, QStringLiteral("calendar"));
    EXPECT_EQ(hud.createdAt, leaveAt);
    EXPECT_EQ(travel->status(), QStringLiteral("Time to leave."));

    // Every later evaluation until the start only says it was sent.
    time.advance(10min);
    settle();
    EXPECT_EQ(huds.size(), 1);
    EXPECT_EQ(travel->status(), QStringLiteral("The leave alert for this event was sent."));
}

TEST_F(TravelAlertTest, AnAlertIsNotRepeatedAfterARestartOrASleep)
{
    // The leave time is 7200 - 2010 = 5190 s from now, or 86.5 minutes, so the 87 minutes slept
    // below end 30 s after it with the start still ahead.
    const QDateTime start = time.now().addSecs(7200);
    {
        const auto travel = ready();
        travel->replaceEvents({meeting(start)});
        settle();
        // The machine sleeps through the leave time; the wake-up counts time asleep.
        time.advance(87min);
        settle();
        EXPECT_EQ(huds.size(), 1);
    }
    // A new launch with the same event, once a route may be searched again, finds the key in the
    // settings file.
    time.advance(901s);
    const auto again = ready();
    again->replaceEvents({meeting(start)});
    settle();
    EXPECT_TRUE(again->state().available);
    EXPECT_EQ(huds.size(), 1);
    EXPECT_EQ(again->status(), QStringLiteral("The leave alert for this event was sent."));

    // The meeting moves: its new occurrence is alerted again.
    again->replaceEvents({meeting(start.addSecs(600))});
    // The moved leave time, 5790 s into the test, is already past at 6121 s. What is awaited is a
    // new route, and its search has to keep 15 minutes from the one just made.
    time.advance(901s);
    settle();
    EXPECT_EQ(huds.size(), 2) << qPrintable(again->status());
}

TEST_F(TravelAlertTest, AWallClockJumpIsCaughtByTheHeartbeat)
{
    const auto travel = ready();
    const QDateTime start = time.now().addSecs(3600);
    // The leave time is 3600 - 2010 = 1590 s ahead. The jump of 2460 s passes it and still leaves
    // the start 1140 s in the future.
    travel->replaceEvents({meeting(start)});
    settle();
    // The user sets the clock 41 minutes ahead: the wake-up on the continuous clock is still far
    // off, but the next heartbeat sees the leave time has passed.
    time.setWallTime(time.now().addSecs(41 * 60));
    time.advance(30s);
    settle();
    EXPECT_EQ(huds.size(), 1);
}

TEST_F(TravelAlertTest, ALeaveTimeAlreadyPastAlertsAtTheFirstEvaluation)
{
    const auto travel = ready();
    travel->replaceEvents({meeting(time.now().addSecs(1200))}); // leave time 14 min ago
    settle();
    EXPECT_FALSE(travel->leaveAlert().scheduledDeadline().has_value()) << "no wake-up for a past leave time";
    EXPECT_EQ(huds.size(), 1);
    travel->evaluate();
    EXPECT_EQ(huds.size(), 1);
}

TEST_F(TravelAlertTest, WithoutACallbackNothingIsRecorded)
{
    const auto travel = ready();
    // Moving from a callback does not promise to leave it empty, so it is also set to null.
    auto hud = std::move(travel->onHUD);
    travel->onHUD = nullptr;
    travel->replaceEvents({meeting(time.now().addSecs(1200))});
    settle();
    // A key stored without a delivered alert would silence this occurrence, and the evaluate below
    // could no longer raise it.
    EXPECT_TRUE(travel->settings().notifiedDeadlines.isEmpty());
    EXPECT_EQ(travel->status(), QStringLiteral("Route ready. The origin is a saved, fixed location."));
    travel->onHUD = std::move(hud);
    travel->evaluate();
    EXPECT_EQ(huds.size(), 1) << "raised once a callback is there";
}

TEST_F(TravelAlertTest, KeysArePrunedAndCapped)
{
    const QString old = QString(64, u'0');
    // The key the loop below makes for i = 0. It has the oldest time of the recent keys, now -
    // 3600 s, and each further key is a second younger.
    const QString earliest = QString::number(0).rightJustified(64, u'f');
    for (const bool withOld : {false, true}) {
        // Keys a previous launch left: 128 recent ones, or 127 and one older than a day.
        QDir(directory.path()).remove(QStringLiteral("travel-settings.json"));
        TravelController::TravelSettings settings;
        settings.enabled = true;
        settings.origin = TravelController::Origin{52.52, 13.405, QStringLiteral("manual"), true, time.now()};
        for (int i = 0; i < (withOld ? 127 : 128); ++i)
            settings.notifiedDeadlines.insert(QString::number(i).rightJustified(64, u'f'),
                                              time.now().addSecs(-3600 + i));
        if (withOld)
            settings.notifiedDeadlines.insert(old, time.now().addSecs(-86'400));
        QFile file(directory.path() + QStringLiteral("/travel-settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TravelController::encodeSettings(settings));
        file.close();

        time.advance(901s);
        const auto travel = ready();
        // Loading keeps all 128 keys, the outdated one too. Once the new alert is recorded, 128
        // recent keys + 1 are cut back to 128 by dropping the earliest, while 127 recent + 1 fit
        // because the old key goes.
        ASSERT_EQ(travel->settings().notifiedDeadlines.size(), 128);
        // Starting in 600 s, the event is 1410 s past its leave time, so it is alerted at once and
        // adds its key.
        travel->replaceEvents({meeting(time.now().addSecs(600), QStringLiteral("K%1").arg(withOld))});
        settle();
        const auto &keys = travel->settings().notifiedDeadlines;
        EXPECT_EQ(keys.size(), 128);
        EXPECT_FALSE(keys.contains(old));
        EXPECT_EQ(keys.contains(earliest), withOld) << "the earliest goes only when the cap is reached";
        EXPECT_EQ(keys.key(time.now().addSecs(600)).size(), 64) << "the new key holds the event's start";
    }
}

TEST_F(TravelAlertTest, TheSubtitleFollowsModeBufferAndPrivacy)
{
    // Route seconds are rounded up to minutes and the buffer is cut to whole ones: 60.1 s gives 2
    // min, 7.9 gives 7. With details hidden the text carries neither title nor times, but the
    // symbol still follows the mode.
    const struct
    {
        QString mode;
        double buffer;
        double seconds;
        bool hidden;
        QString subtitle;
        QString symbol;
    } cases[] = {
        {QStringLiteral("walking"), 7.9, 60.1, false, QStringLiteral("Design review · 2 min walk + 7 min buffer"),
         QStringLiteral("figure.walk")},
        {QStringLiteral("automobile"), 0, 1200, false, QStringLiteral("Design review · 20 min drive + 0 min buffer"),
         QStringLiteral("car.fill")},
        {QStringLiteral("automobile"), 10, 1200, true, QStringLiteral("An upcoming event needs travel time."),
         QStringLiteral("car.fill")},
    };
    int n = 0;
    for (const auto &c : cases) {
        maps.setTravelSeconds(c.seconds);
        time.advance(901s);
        const auto travel = make();
        travel->configure(true, c.mode, c.buffer);
        travel->setOrigin(52.52, 13.405);
        travel->setHidePrivateDetails(c.hidden);
        travel->start();
        // The start is 60 s away, less than the shortest route in the table, so every row is past
        // its leave time and alerts at once.
        travel->replaceEvents({meeting(time.now().addSecs(60), QStringLiteral("S%1").arg(n++))});
        settle();
        ASSERT_FALSE(huds.isEmpty());
        EXPECT_EQ(huds.last().subtitle, c.subtitle);
        EXPECT_EQ(huds.last().symbol, c.symbol);
    }
}
