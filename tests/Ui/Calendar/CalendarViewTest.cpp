/*
 * Drives the real calendar view, full and condensed, on a simulated host and a virtual clock.
 * Events go from the simulated store through the activity controller and its panel into the view;
 * clicks go back to the controller or to the simulated URL opener, where the tests read the
 * effect. Access, calendars and events are set first, then a refresh is started and settled, and
 * only then is the view read. Most checks use the widgets' own accessors, a few use rendered
 * pixels or laid-out positions.
 */
#include "Ui/Calendar/CalendarView.h"

#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Store/StoreCalendarPanel.h"
#include "TestSupport/CalendarEvents.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Calendar/CalendarDayCell.h"
#include "Ui/Calendar/CalendarSchedule.h"
#include "Ui/Calendar/CalendarTextButton.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Monday 14 December 2026, 09:00 UTC: the virtual clock's start.
QDateTime at(int day, int hour, int minute = 0)
{
    // The month is fixed to December 2026 and the zone to UTC, matching the calendar system given
    // to the controller, so a day's midnight compares equal to the date of its cell.
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::UTC);
}

// Gives each test full access, two calendars and three events: Standup and Design review on Monday
// the 14th, Gym on Wednesday the 16th. A test that needs other data changes the host before it
// calls view(), whose refresh picks the change up.
class CalendarViewTest : public ::testing::Test
{
protected:
    // The default locale is global to the process, so the old one is saved before it is replaced
    // and put back in the destructor; otherwise later tests would inherit US English.
    CalendarViewTest() : previousLocale(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
        host.calendarStore().setCalendars(
            {{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("iCloud"), QColor(0x34, 0x78, 0xF6)},
             {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("On My Mac"), QColor(0xFF, 0x9F, 0x0A)}});
        // Listed before Standup although it starts later, so the row order checked below has to
        // come from sorting and not from the store.
        SimulatedCalendarStore::Event review = calendarEvent(QStringLiteral("review"), QStringLiteral("work"),
                                                             at(14, 10), at(14, 11), QStringLiteral("Design review"));
        // The meeting link in the notes is what gives this event a join button; Standup has none
        // and serves as the counterexample.
        review.first.notes = QStringLiteral("https://meet.google.com/abc-defg-hij");
        review.first.location = QStringLiteral("Room 4");
        host.calendarStore().setEvents({review,
                                        calendarEvent(QStringLiteral("standup"), QStringLiteral("work"), at(14, 9, 30),
                                                      at(14, 9, 45), QStringLiteral("Standup")),
                                        calendarEvent(QStringLiteral("gym"), QStringLiteral("home"), at(16, 18),
                                                      at(16, 19), QStringLiteral("Gym"))});
        startActivities();
    }

    // Builds the controller and its panel, and can be called again to simulate a restart on the
    // same settings directory. A view made earlier refers to the old panel, so call this before
    // view().
    void startActivities()
    {
        // The panel is built from objects that belong to the controller, so it has to go first.
        panel.reset();
        activities.reset();
        // Under this key a macOS app states why it wants full calendar access.
        const BundleInfo bundle(QVariantMap{
            {QStringLiteral("NSCalendarsFullAccessUsageDescription"), QStringLiteral("Shows your next event.")}});
        activities = std::make_unique<ActivityController>(time, time, host.platform(), bundle, directory.path());
        // Set before the day is updated, so that today is worked out in UTC with weeks starting on
        // Monday and not with the machine's settings.
        activities->calendarActivity().setCalendarSystem({QTimeZone::utc(), Qt::Monday});
        activities->calendarActivity().updateCalendarDay();
        panel = std::make_unique<StoreCalendarPanel>(activities->calendarActivity(), activities->calendarHandoff());
    }
    ~CalendarViewTest() override { QLocale::setDefault(previousLocale); }

    // Waits for a refresh in two steps. Virtual time doesn't pass by itself, so it is moved on 120
    // ms to let short delays run out; then the real event loop turns until the refresh has ended.
    // Returns false if that takes more than five seconds.
    bool settle()
    {
        time.advance(120ms);
        return QTest::qWaitFor([&] { return !activities->calendarActivity().isRefreshingCalendar(); }, 5000);
    }

    // Makes a view and brings it up to date. The refresh starts after the view exists, so its
    // result arrives as an update to a live view. The view isn't shown; tests that need a real
    // layout or a popover call show() themselves.
    std::unique_ptr<CalendarView> view(bool condensed)
    {
        auto made = std::make_unique<CalendarView>(*panel, time, &host.urlOpener(), condensed);
        made->resize(condensed ? 230 : 460, CalendarView::Height);
        activities->calendarActivity().refreshCalendar();
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(settle());
        return made;
    }

    // Keeps the order of the rows, so a comparison checks sorting as well as content.
    static QStringList rowTitles(const CalendarSchedule &schedule)
    {
        QStringList titles;
        for (const CalendarScheduleRow *row : schedule.rows())
            titles.append(row->event().title);
        return titles;
    }

    QLocale previousLocale;
    // Members are destroyed in reverse order: the panel goes before the controller, and both go
    // before the host, the clock and the directory they were built on. Keep this order when adding
    // members.
    QTemporaryDir directory;
    VirtualTime time;
    SimulatedHost host{time};
    std::unique_ptr<ActivityController> activities;
    std::unique_ptr<StoreCalendarPanel> panel;
};

} // namespace

TEST_F(CalendarViewTest, TheFullLayoutShowsTheMonthTheDayAndItsSchedule)
{
    auto calendar = view(false);
    EXPECT_EQ(calendar->monthTitle(), QStringLiteral("December 2026"));
    EXPECT_EQ(calendar->weekdayTitles().join(u' '), QStringLiteral("M T W T F S S"));
    ASSERT_EQ(calendar->dayCells().size(), 42);
    // 1 December 2026 is a Tuesday, so a week starting on Monday needs one leading day. 30
    // December minus one month gives that day, 30 November.
    EXPECT_EQ(calendar->dayCells().first()->day().date, at(30, 0).addMonths(-1)) << "Monday 30 November";
    EXPECT_EQ(calendar->weekdayTitle(), QStringLiteral("Monday"));
    EXPECT_EQ(calendar->dayNumberTitle(), QStringLiteral("14"));
    // Asks whether the button would show if the view did; the view itself isn't shown yet, so
    // isVisible() would be false in either case.
    EXPECT_FALSE(calendar->todayButton()->isVisibleTo(calendar.get())) << "the selected day is today";

    // With one leading day the index of a December cell equals its day of the month: 14 is the
    // 14th and 16 the 16th. Cell 41, the last, is 10 January.
    CalendarDayCell *today = calendar->dayCells().at(14);
    EXPECT_EQ(today->day().date, at(14, 0));
    EXPECT_EQ(today->toolTip(), QStringLiteral("Monday, December 14, 2026 · 2 events · Today"));
    EXPECT_EQ(today->circleColor().red(), 255) << "today is on red";
    EXPECT_EQ(today->numberColor(), QColor(Qt::white));
    // Gym is that day's event, so its dot has the colour of the Home calendar.
    EXPECT_EQ(calendar->dayCells().at(16)->day().dotColors, QStringList{QStringLiteral("#FF9F0A")});
    EXPECT_NEAR(calendar->dayCells().at(41)->numberColor().alphaF(), 0.3, 0.01) << "January is greyed";

    CalendarSchedule *schedule = calendar->schedule();
    ASSERT_EQ(schedule->state(), CalendarPresentation::Schedule::events);
    EXPECT_EQ(rowTitles(*schedule), (QStringList{QStringLiteral("Standup"), QStringLiteral("Design review")}));
    CalendarScheduleRow *review = schedule->rows().last();
    EXPECT_EQ(review->sourceText(), QStringLiteral("Work · Room 4"));
    EXPECT_EQ(review->timeText().replace(u'\u202f', u' '), QStringLiteral("10:00 AM\u201311:00 AM"));
    // Without a zone identifier the next comparison would have nothing to say about the zone, so
    // the test stops here.
    ASSERT_FALSE(review->event().timeZoneIdentifier.isEmpty());
    // Only the last line of the tooltip is compared; it names the calendar and the event's time
    // zone.
    EXPECT_EQ(review->openButton()->toolTip().section(u'\n', -1),
              QStringLiteral("Work · ") + review->event().timeZoneIdentifier);
    EXPECT_EQ(schedule->rows().first()->joinButton(), nullptr);
    ASSERT_NE(review->joinButton(), nullptr);
    EXPECT_EQ(review->joinButton()->label(), QStringLiteral("Join Design review"));
    review->joinButton()->click();
    // The whole list is compared, so this also shows that nothing was opened before the click.
    EXPECT_EQ(host.urlOpener().opened(), QList<QUrl>{QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"))});

    // Opening the event goes to the system calendar at its start.
    host.urlOpener().setApplicationIdentifier(QStringLiteral("calshow"), QStringLiteral("com.apple.iCal"));
    review->openButton()->click();
    // The opener keeps the meeting link from the earlier click, so the newest entry is the one to
    // look at.
    EXPECT_EQ(host.urlOpener().opened().last().scheme(), QStringLiteral("calshow"));

    // A click on another day selects it; the next month keeps the day of the month.
    calendar->dayCells().at(16)->click();
    EXPECT_EQ(activities->calendarActivity().selectedCalendarDate(), at(16, 0));
    EXPECT_EQ(rowTitles(*calendar->schedule()), QStringList{QStringLiteral("Gym")});
    EXPECT_TRUE(calendar->todayButton()->isVisibleTo(calendar.get()));
    calendar->nextMonthButton()->click();
    // The step from 16 December crosses the year and keeps the 16th.
    EXPECT_EQ(activities->calendarActivity().selectedCalendarDate(),
              QDateTime(QDate(2027, 1, 16), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(calendar->monthTitle(), QStringLiteral("January 2027"));
    // The schedule of the new month is read once the refresh has ended, as an empty day would
    // otherwise show as loading.
    ASSERT_TRUE(settle());
    EXPECT_EQ(calendar->schedule()->title(), QStringLiteral("No events"));
    EXPECT_EQ(calendar->schedule()->detail(), QStringLiteral("Nothing scheduled for this day."));
    calendar->todayButton()->click();
    // Today comes from the virtual clock, so the selection returns to 14 December from January.
    EXPECT_EQ(activities->calendarActivity().selectedCalendarDate(), at(14, 0));

    const QImage image = ViewRendering::renderOnPanel(*calendar, QSize(460, CalendarView::Height));
    // The cell pointer fetched at the start is used again after the month went forward and back,
    // so the test relies on the cells being reused and not rebuilt. Its rectangle is mapped to the
    // view because the image covers the whole view.
    const QRect todayCell(today->mapTo(calendar.get(), QPoint(0, 0)), today->size());
    EXPECT_GT(ViewRendering::tintCount(image, todayCell, QColor(255, 69, 58)), 20);
}

// Checks that a title too long for its row is cut short and doesn't run under the join button.
TEST_F(CalendarViewTest, ALongTitleEndsInAnEllipsisBeforeTheJoinButton)
{
    const QString longTitle = QStringLiteral("Customer call with a rather long title about the quarterly roadmap");
    SimulatedCalendarStore::Event call = calendarEvent(QStringLiteral("call"), QStringLiteral("work"), at(14, 10),
                                                       at(14, 11), longTitle);
    call.first.notes = QStringLiteral("https://meet.google.com/abc-defg-hij");
    // Replaces the fixture's events, leaving one row, and has to come before view(), which reads
    // the store. The link in the notes makes the join button appear and take its share of the
    // width.
    host.calendarStore().setEvents({call});
    auto calendar = view(false);
    // Created before show(), since showing the window is what sets off the message.
    const ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    // The amount of text that fits depends on the widths the layout hands out, so the view is
    // shown before the labels are measured.
    calendar->show();
    ASSERT_EQ(calendar->schedule()->rows().size(), 1);
    CalendarScheduleRow *row = calendar->schedule()->rows().first();
    ASSERT_NE(row->joinButton(), nullptr);

    const QList<LockLabel *> lines = row->openButton()->findChildren<LockLabel *>();
    ASSERT_EQ(lines.size(), 3) << "title, time and source, one line each";
    LockLabel *title = lines.first();
    // The label keeps the full title in text() and gives the cut version in shownText(), so the
    // two are checked separately.
    EXPECT_EQ(title->text(), longTitle);
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    EXPECT_LT(title->shownText().size(), longTitle.size());
    // The title lies inside the open button, so its right edge is first mapped to the row to share
    // one coordinate system with the join button.
    EXPECT_LE(title->mapTo(row, QPoint(title->width(), 0)).x(), row->joinButton()->x())
        << "the cut title ends before the join button";
}

// The condensed layout has no schedule and no Today button of its own; both accessors return null.
// The day's list appears in a popover opened from the summary.
TEST_F(CalendarViewTest, TheCondensedLayoutSummarisesTheDayAndOpensItsSchedule)
{
    auto calendar = view(true);
    EXPECT_EQ(calendar->schedule(), nullptr);
    EXPECT_EQ(calendar->todayButton(), nullptr);
    EXPECT_EQ(calendar->dayCells().first()->height(), 17);
    EXPECT_EQ(calendar->summaryTitle(), QStringLiteral("Standup"));
    EXPECT_EQ(calendar->summaryDetail().replace(u'\u202f', u' '), QStringLiteral("9:30 AM\u20139:45 AM"));
    // The day has two events and the summary names the first, which leaves one more.
    EXPECT_EQ(calendar->summaryCount(), QStringLiteral("+1"));
    EXPECT_EQ(calendar->summaryButton()->accessibleName(), QStringLiteral("Show selected day schedule, Standup"));

    // The off-screen platform has no window manager to ask for sizes, stacking or the keyboard.
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    ExpectQtMessage raise(QStringLiteral("does not support raise"), 0);
    ExpectQtMessage keyboard(QStringLiteral("does not support grabbing the keyboard"), 0);
    calendar->show();
    calendar->summaryButton()->click();
    // Stops the test if the popover didn't open, because the next lines use it through pointers.
    ASSERT_TRUE(calendar->showsCondensedSchedule());
    EXPECT_EQ(calendar->condensedPopover()->size(), QSize(280, 230));
    EXPECT_EQ(rowTitles(*calendar->popoverSchedule()),
              (QStringList{QStringLiteral("Standup"), QStringLiteral("Design review")}));
    calendar->condensedPopover()->close();
    // The closed state may be reported only on a later turn of the event loop, so it is polled for
    // up to a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calendar->showsCondensedSchedule(); }, 1000));

    // The change is published explicitly before the view is read. Hiding the details replaces the
    // title but keeps the count, so "+1" stays.
    activities->calendarActivity().setCalendarDetailsHidden(true);
    activities->calendarActivity().publishCalendarPresentation();
    EXPECT_EQ(calendar->summaryTitle(), QStringLiteral("Details hidden"));
    EXPECT_EQ(calendar->summaryCount(), QStringLiteral("+1"));
}

// Walks one view through the access states. The schedule pointer is kept throughout, so the
// schedule must update in place, while its buttons are fetched again after each change because
// they come and go with the state.
TEST_F(CalendarViewTest, AccessStatesOfferTheRequestAndThePrivacySettings)
{
    // The controller was started with full access; the refresh in view() makes it notice the new
    // status.
    host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::notDetermined);
    auto calendar = view(false);
    CalendarSchedule *schedule = calendar->schedule();
    EXPECT_EQ(schedule->state(), CalendarPresentation::Schedule::noAccess);
    EXPECT_EQ(schedule->title(), QStringLiteral("Calendar access is off"));
    EXPECT_EQ(schedule->detail(), QStringLiteral("Allow access to show your events."));
    ASSERT_NE(schedule->allowButton(), nullptr);
    EXPECT_TRUE(schedule->allowButton()->isEnabled());
    EXPECT_EQ(schedule->settingsButton(), nullptr);
    // Cell 14 is the day with two events in the store, so a count of zero shows that they are
    // withheld without access.
    EXPECT_EQ(calendar->dayCells().at(14)->day().eventCount, 0) << "the grid renders without events";

    host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::denied);
    // Changing the simulated status alone doesn't reach the view; the refresh carries it there.
    activities->calendarActivity().refreshCalendar();
    EXPECT_EQ(schedule->detail(), QStringLiteral("Denied"));
    ASSERT_NE(schedule->settingsButton(), nullptr);
    schedule->settingsButton()->click();
    EXPECT_EQ(host.urlOpener().opened(), QList<QUrl>{CalendarSchedule::privacySettingsURL()});

    host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::restricted);
    activities->calendarActivity().refreshCalendar();
    // Under a restriction the button stays in place but can't be pressed, as a request couldn't
    // succeed.
    EXPECT_FALSE(schedule->allowButton()->isEnabled());

    // The status is still restricted here, so this also shows that a switched-off calendar takes
    // precedence over an access problem.
    activities->calendarActivity().setCalendarEnabled(false);
    EXPECT_EQ(schedule->title(), QStringLiteral("Calendar is off"));
    EXPECT_EQ(schedule->symbol(), QStringLiteral("calendar"));
}

TEST_F(CalendarViewTest, TheMenuOffersActionsAndOneSwitchPerCalendar)
{
    auto calendar = view(false);
    EXPECT_EQ(calendar->menuButton()->label(), QStringLiteral("Calendar sources and actions"));
    // Made without a parent, so the test owns the menu and has to delete it.
    std::unique_ptr<QMenu> menu(calendar->makeMenu(nullptr));
    QStringList entries;
    // Turns each action into one text, a dash for a separator and a tick after a checked entry, so
    // a single comparison covers order, wording and state.
    for (const QAction *action : menu->actions())
        entries.append(action->isSeparator()
                           ? QStringLiteral("—")
                           : action->text() + (action->isChecked() ? QStringLiteral("✓") : QString()));
    EXPECT_EQ(
        entries,
        (QStringList{QStringLiteral("Today"), QStringLiteral("Refresh schedule"), QStringLiteral("Open calendar app"),
                     QStringLiteral("—"), QStringLiteral("Work · iCloud✓"), QStringLiteral("Home · On My Mac✓")}))
        << "the calendars in the controller's order";
    // The last entry is the switch for Home. It starts out checked, so triggering it turns the
    // calendar off and its identifier joins the excluded ones.
    menu->actions().last()->trigger();
    // The choice runs once the menu has closed.
    QCoreApplication::processEvents();
    EXPECT_EQ(activities->calendarActivity().excludedCalendarIdentifiers(), QSet<QString>{QStringLiteral("home")});

    activities->calendarActivity().setCalendarDetailsHidden(true);
    // A new menu is made after the flag was set, and the old one is deleted. Earlier there were
    // six entries: three actions, a separator and two switches.
    menu.reset(calendar->makeMenu(nullptr));
    EXPECT_EQ(menu->actions().size(), 3) << "no switches while details are hidden";
}

TEST_F(CalendarViewTest, DamagedSourcesShowTheRecoveryInPlaceOfTheEvents)
{
    const QString settings = directory.path() + QStringLiteral("/calendar-settings.json");
    // The file holds a number where a list of calendar identifiers belongs, so it is valid JSON
    // with unusable content.
    PrivateFiles::writeFile(settings, R"({"excludedCalendarIdentifiers": 42})");
    // The fixture's constructor has already started a controller, so it is started again to read
    // the file just written.
    startActivities();
    auto calendar = view(false);
    ASSERT_EQ(activities->calendarActivity().calendarAuthorization(),
              QStringLiteral("Saved calendar settings need review"));

    CalendarSchedule *schedule = calendar->schedule();
    EXPECT_TRUE(schedule->rows().isEmpty()) << "no events while the sources are in doubt";
    auto *recovery = schedule->findChild<CalendarSourceRecovery *>();
    ASSERT_NE(recovery, nullptr);

    // Its reset, once confirmed, brings the events back in place of the recovery.
    ExpectQtMessage sizeHints{QStringLiteral("does not support propagateSizeHints"), 0};
    // The reset takes two steps, a request and its confirmation, and the order matters.
    recovery->requestReset();
    recovery->confirmReset();
    ASSERT_TRUE(settle());
    EXPECT_EQ(activities->calendarActivity().calendarAuthorization(), QStringLiteral("Authorized"));
    // The schedule is asked for again through the view. The recovery pointer must not be used from
    // here on, as the next check expects that widget to be gone.
    EXPECT_EQ(rowTitles(*calendar->schedule()),
              (QStringList{QStringLiteral("Standup"), QStringLiteral("Design review")}));
    EXPECT_EQ(calendar->schedule()->findChild<CalendarSourceRecovery *>(), nullptr);
}
