/*
 * Checks the activity controller, and the calendar and notification parts reached through it,
 * against a fake host and a virtual clock. A test typically sets the access status in the fake
 * host, triggers a refresh directly, by an activation event or by the timer, and reads the
 * resulting status text. Event lists handed on by the controller are recorded by size in the
 * fixture, which tells an empty list from no list. Refusals are observed through the last error
 * and a revision counter. Tests that need a fresh counter or another bundle build their own
 * controllers on the same clock and host.
 */
#include "Services/Activities/ActivityController.h"

#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Activities/CalendarActivity.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/VirtualTime.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Without the description the key is absent, not empty. The scheme is registered in mixed case,
// while the link test uses it in lower case and still expects it to be recognised.
BundleInfo bundleWithCalendarDescription(bool present)
{
    QVariantMap info{
        {BundleInfo::URLTypesKey,
         QVariantList{QVariantMap{{BundleInfo::URLSchemesKey, QVariantList{QStringLiteral("Tessaryn-Extra")}}}}}};
    if (present)
        info.insert(QStringLiteral("NSCalendarsFullAccessUsageDescription"), QStringLiteral("Shows your next event."));
    return BundleInfo(info);
}

// The clock and the host are declared before the controller because it is constructed from them,
// and members are initialised in declaration order.
class ActivityControllerTest : public ::testing::Test
{
protected:
    ActivityControllerTest()
        : activities(time, time, host.platform(), bundleWithCalendarDescription(true), QStringLiteral("/data"))
    {
        // Keeps the size of each list handed on: a 0 means an empty list was delivered, while an
        // empty vector means the callback did not run.
        activities.onRoutingEvents = [this](const QList<CalendarEvent> &events) { routed.push_back(events.size()); };
    }

    VirtualTime time;
    FakePlatform host;
    ActivityController activities;
    std::vector<qsizetype> routed;
};

} // namespace

TEST_F(ActivityControllerTest, InitialState)
{
    EXPECT_FALSE(activities.isStarted());
    EXPECT_EQ(activities.dataDirectory(), QStringLiteral("/data"));
    EXPECT_TRUE(activities.tray().files().isEmpty());
    EXPECT_EQ(activities.timer().state(), TimerState());
    EXPECT_FALSE(activities.timer().activityIdentifier().isNull());
    EXPECT_TRUE(activities.notifications().queue().isEmpty());
    EXPECT_FALSE(activities.lastError().has_value());
    EXPECT_EQ(activities.failureRevision(), 0u);
    EXPECT_TRUE(activities.calendarActivity().calendarEnabled());
    EXPECT_TRUE(activities.calendarActivity().calendarSettingsValid());
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Not requested"));
    EXPECT_EQ(activities.calendarActivity().preferredCalendarApp(), QStringLiteral("calendar"));
    EXPECT_TRUE(activities.calendarActivity().upcomingCalendarEvents().isEmpty());
    EXPECT_TRUE(activities.calendarActivity().events().isEmpty());
    EXPECT_FALSE(activities.calendarActivity().eventActivity().has_value());
    EXPECT_FALSE(activities.calendarActivity().calendarDetailsHidden());
    // Construction alone schedules nothing; the refresh timer appears with start().
    EXPECT_EQ(time.pendingCount(), 0);
}

// Assigning the same text twice still counts as two failures, so the revision can signal a
// repeated error that comparing texts would miss. The signal fires for both assignments and for
// the clearing, which gives 3, while the revision stays at 2 and the latest failure message
// outlives the cleared error.
TEST_F(ActivityControllerTest, EveryAssignedErrorCountsAsAFailureAndClearingDoesNot)
{
    int published = 0;
    QObject::connect(&activities, &ActivityController::lastErrorChanged, &activities, [&] { ++published; });
    activities.setLastError(QStringLiteral("The file is gone."));
    activities.setLastError(QStringLiteral("The file is gone."));
    EXPECT_EQ(activities.failureRevision(), 2u);
    activities.setLastError(std::nullopt);
    EXPECT_EQ(activities.failureRevision(), 2u);
    EXPECT_FALSE(activities.lastError().has_value());
    EXPECT_EQ(activities.latestFailureMessage(), QStringLiteral("The file is gone."));
    EXPECT_EQ(published, 3);
}

TEST_F(ActivityControllerTest, CalendarStatusFollowsTheSwitchTheSettingsAndTheAccess)
{
    struct Case
    {
        CalendarAuthorizationStatus status;
        bool description;
        const char *text;
    };
    // The description decides the text while access is undetermined: "Not requested" with it,
    // "Unavailable" without. Access already granted reads "Authorized" even when the description
    // is missing.
    const Case cases[] = {
        {CalendarAuthorizationStatus::notDetermined, true, "Not requested"},
        {CalendarAuthorizationStatus::notDetermined, false, "Unavailable"},
        {CalendarAuthorizationStatus::restricted, true, "Restricted"},
        {CalendarAuthorizationStatus::denied, true, "Denied"},
        {CalendarAuthorizationStatus::fullAccess, false, "Authorized"},
        {CalendarAuthorizationStatus::writeOnly, true, "Write-only \u2014 reading unavailable"},
    };
    for (const Case &c : cases) {
        // Each row needs its own controller, since the end of the loop body switches the calendar
        // off.
        ActivityController controller(time, time, host.platform(), bundleWithCalendarDescription(c.description),
                                      QStringLiteral("/data"));
        host.calendar.current = c.status;
        controller.calendarActivity().refreshCalendar();
        EXPECT_EQ(controller.calendarActivity().calendarAuthorization(), QString::fromUtf8(c.text)) << c.text;
        controller.calendarActivity().setCalendarEnabled(false);
        EXPECT_EQ(controller.calendarActivity().calendarAuthorization(), QStringLiteral("Disabled"))
            << "the switch comes first";
    }

    // A default-constructed platform offers no calendar, so the status is "Unavailable" even
    // though the bundle has the description.
    Platform missing;
    ActivityController withoutStore(time, time, missing, bundleWithCalendarDescription(true), QStringLiteral("/data"));
    withoutStore.calendarActivity().refreshCalendar();
    EXPECT_EQ(withoutStore.calendarActivity().calendarAuthorization(), QStringLiteral("Unavailable"));
}

TEST_F(ActivityControllerTest, UpcomingEventsAreHandedOnOnlyWhenTheyMayBeRead)
{
    host.calendar.current = CalendarAuthorizationStatus::denied;
    activities.calendarActivity().refreshCalendar();
    // The braces make a vector with one element of value 0, meaning one delivery of an empty list,
    // not a vector of length 0.
    EXPECT_EQ(routed, std::vector<qsizetype>{0}) << "without access the list is emptied at once";

    routed.clear();
    host.calendar.current = CalendarAuthorizationStatus::fullAccess;
    activities.calendarActivity().refreshCalendar();
    // The second refresh replaces the first while it is still waiting, so the two calls together
    // must yield one delivery.
    activities.calendarActivity().refreshCalendar();
    EXPECT_TRUE(routed.empty()) << "with access the read waits 120 ms";
    // 119 ms and then 1 ms pin the delay to exactly 120 ms on the virtual clock.
    time.advance(119ms);
    EXPECT_TRUE(routed.empty());
    time.advance(1ms);
    // Once the delay is over, the read completes through the real event loop, so this waits in
    // real time for up to 5 seconds. Asserting here keeps the count below from being judged before
    // the read has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activities.calendarActivity().isRefreshingCalendar(); }, 5000));
    EXPECT_EQ(routed.size(), 1u) << "an older read is dropped when a newer one starts";
}

// The calendar starts enabled, so setting it to true again must neither signal nor hand on a list.
// Switching it off signals once and delivers an empty list, which clears the events held by the
// receiver.
TEST_F(ActivityControllerTest, SwitchingTheCalendarOnlyActsOnAChange)
{
    int changes = 0;
    QObject::connect(&activities.calendarActivity(), &CalendarActivity::calendarEnabledChanged, &activities,
                     [&] { ++changes; });
    activities.calendarActivity().setCalendarEnabled(true);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(routed.empty());
    activities.calendarActivity().setCalendarEnabled(false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(activities.calendarActivity().calendarEnabled());
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Disabled"));
    EXPECT_EQ(routed, std::vector<qsizetype>{0});
}

TEST_F(ActivityControllerTest, StartRunsOnceAndFollowsActivationAndTheMinuteTimerUntilStopped)
{
    activities.start();
    activities.start();
    EXPECT_TRUE(activities.isStarted());
    EXPECT_EQ(time.pendingCount(), 1) << "one refresh timer";

    host.calendar.current = CalendarAuthorizationStatus::denied;
    // Activation queues its reaction, so the new status shows after the pending work has run, not
    // inside this call.
    host.workspace.applicationDidBecomeActive();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Not requested"))
        << "handled in a later turn";
    time.runPending();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Denied"));

    host.calendar.current = CalendarAuthorizationStatus::restricted;
    // Nothing but the passing minute can bring in the changed status here, as no event is sent.
    time.advance(60s);
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Restricted"));

    activities.stop();
    EXPECT_FALSE(activities.isStarted());
    EXPECT_EQ(time.pendingCount(), 0);
    host.calendar.current = CalendarAuthorizationStatus::denied;
    host.workspace.didWake();
    // Two full timer periods pass after the wake event; the text staying "Restricted" shows that
    // neither the event nor a timer still refreshes.
    time.advance(120s);
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Restricted"));

    // A reaction queued before stop does nothing after it.
    activities.start();
    host.workspace.applicationDidBecomeActive();
    activities.stop();
    // The status changes after stop so that a leftover reaction would be visible as "Restricted".
    // The expected "Denied" was read during the restart above, while the host still reported it.
    host.calendar.current = CalendarAuthorizationStatus::restricted;
    time.runPending();
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Denied"));
}

// Hiding works on the presented copy: title and calendar name become generic texts, the place
// becomes empty and the link is removed. The id and colour stay, so the entry can still be
// identified and drawn. With details shown, the event comes back unchanged.
TEST_F(ActivityControllerTest, HiddenDetailsRedactTitlePlaceCalendarAndLink)
{
    CalendarEvent event;
    event.id = QStringLiteral("E1");
    event.title = QStringLiteral("Therapy");
    event.location = QStringLiteral("Main Street 1");
    event.calendarName = QStringLiteral("Private");
    event.meetingURL = QUrl(QStringLiteral("https://meet.example/abc"));
    event.colorHex = QStringLiteral("#FF0000");
    EXPECT_EQ(activities.calendarActivity().calendarPresentation(event), event);

    activities.calendarActivity().setCalendarDetailsHidden(true);
    const CalendarEvent shown = activities.calendarActivity().calendarPresentation(event);
    EXPECT_EQ(shown.title, QStringLiteral("Calendar event"));
    EXPECT_EQ(shown.location, QString());
    EXPECT_EQ(shown.calendarName, QStringLiteral("Calendar"));
    EXPECT_FALSE(shown.meetingURL.has_value());
    EXPECT_EQ(shown.id, event.id);
    EXPECT_EQ(shown.colorHex, event.colorHex);
}

TEST_F(ActivityControllerTest, NotificationLinks)
{
    // No message: the link is not ours, and the caller reports it.
    const QString invalid = ActivityNotifications::notificationLinkInvalidText();
    const QString parameters = ActivityNotifications::notificationLinkParametersText();
    const QString authorization = ActivityNotifications::notificationLinkAuthorizationText();
    // The rows fix the order of the checks. A foreign scheme or host gives no message; then the
    // link's form and size are judged, then its parameters, and the authorization last. So a port
    // is reported as invalid although the token is missing too, and an unknown parameter beside a
    // wrong token is reported as a parameter error. Parameter names are case-sensitive and may not
    // repeat, while scheme and host ignore case.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("https://notify/?title=Hi"), std::nullopt},
        {QStringLiteral("mailto:someone@example.org"), std::nullopt},
        {QStringLiteral("tessaryn://other?title=Hi"), std::nullopt},
        {QStringLiteral("tessaryn:notify"), std::nullopt},
        {QStringLiteral("tessaryn://notify?title=Hi&token=abc"), authorization},
        {QStringLiteral("TESSARYN://NOTIFY?title=Hi"), authorization},
        {QStringLiteral("tessaryn-dev://notify/?body=Hi"), authorization},
        {QStringLiteral("tessaryn-extra://notify?title=Hi"), authorization},
        {QStringLiteral("tessaryn://notify/more?title=Hi"), invalid},
        {QStringLiteral("tessaryn://notify:80?title=Hi"), invalid},
        {QStringLiteral("tessaryn://me@notify?title=Hi"), invalid},
        {QStringLiteral("tessaryn://notify?title=Hi#x"), invalid},
        {QStringLiteral("tessaryn://notify?Title=Hi"), parameters},
        {QStringLiteral("tessaryn://notify?token=a&token=a"), parameters},
        {QStringLiteral("tessaryn://notify?title=Hi&colour=red&token=wrong"), parameters},
        {QStringLiteral("tessaryn://notify?body=") + QString(20'000, QLatin1Char('x')), invalid},
    };
    for (const auto &[link, message] : cases) {
        ActivityController controller(time, time, host.platform(), bundleWithCalendarDescription(true),
                                      QStringLiteral("/data"));
        // The result is false both for foreign links and for refused ones; the last error is what
        // tells them apart.
        EXPECT_FALSE(controller.notifications().handleIncomingURL(QUrl(link))) << link.left(80).toStdString();
        EXPECT_EQ(controller.lastError(), message) << link.left(80).toStdString();
        // The fresh controller starts at revision 0, so a refused link must report exactly one
        // failure and a foreign one none.
        EXPECT_EQ(controller.failureRevision(), message ? 1u : 0u) << link.left(80).toStdString();
    }
}

TEST_F(ActivityControllerTest, ALinkOfExactlyTheSizeLimitIsCheckedFurther)
{
    const QString head = QStringLiteral("tessaryn://notify?body=");
    // The head has 23 characters, which leaves 19,977 for the body and makes 20,000 in total.
    const QString atLimit = head + QString(20'000 - head.size(), QLatin1Char('x'));
    // The limit is compared with the encoded form. These characters need no percent-encoding, and
    // this confirms that both lengths agree.
    ASSERT_EQ(QUrl(atLimit).toEncoded().size(), 20'000);
    EXPECT_FALSE(activities.notifications().handleIncomingURL(QUrl(atLimit)));
    EXPECT_EQ(activities.lastError(), ActivityNotifications::notificationLinkAuthorizationText());
    // One more character makes 20,001, and the message changes from missing authorization to an
    // invalid link, so the limit itself is still allowed.
    EXPECT_FALSE(activities.notifications().handleIncomingURL(QUrl(atLimit + QLatin1Char('x'))));
    EXPECT_EQ(activities.lastError(), ActivityNotifications::notificationLinkInvalidText());
}

TEST_F(ActivityControllerTest, DataDirectoriesAreKeptWithDotComponentsResolved)
{
    // Here "a/.." cancels out and "./" and the trailing slash are dropped, leaving "/data/b".
    // Tests that append file names to the directory can rely on one plain form.
    ActivityController controller(time, time, host.platform(), BundleInfo(), QStringLiteral("/data/a/../b/./"));
    EXPECT_EQ(controller.dataDirectory(), QStringLiteral("/data/b"));
}
