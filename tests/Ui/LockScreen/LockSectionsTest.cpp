/*
 * Tests the calendar, weather and system sections one by one, along with the weather summary and
 * the empty media surface. Most tests hand a section its state directly and read back its labels;
 * the "Follows" tests instead connect it to a real controller through a store panel and check what
 * arrives. Time is virtual and moves when a test advances it, which makes the timelines exact.
 * Timelines run only while a section is on screen, so those tests show it first. Clocks, hosts,
 * controllers and panels are declared before the sections that use them and so are destroyed after
 * them.
 */
#include "Base/BundleInfo.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Services/System/SystemController.h"
#include "Services/Weather/WeatherController.h"
#include "Store/StoreCalendarPanel.h"
#include "Store/StoreMediaPanel.h"
#include "Store/StoreSystemPanel.h"
#include "Store/StoreWaveformPanel.h"
#include "Store/StoreWeatherReadings.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Store/PlainSystemPanel.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Common/EmptySurface.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/LockScreen/LockCalendarSection.h"
#include "Ui/LockScreen/LockSystemSection.h"
#include "Ui/LockScreen/LockWeatherSection.h"
#include "Ui/Media/MediaSurface.h"
#include "Ui/Weather/WeatherSummary.h"

#include <QtCore/QVariantAnimation>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QSize SectionSize(220, 160);

// Times are minutes from the virtual now; a negative start gives an event that is already running.
// The title doubles as the id, so events in one list need different titles.
CalendarEvent event(const VirtualTime &time, const QString &title, int startMinutes, int endMinutes)
{
    CalendarEvent e;
    e.id = title;
    e.title = title;
    e.start = time.now().addSecs(startMinutes * 60);
    e.end = time.now().addSecs(endMinutes * 60);
    e.timeZoneIdentifier = QStringLiteral("UTC");
    return e;
}

// The off-screen platform cannot pass size hints to a window manager and says so.
QString sizeHintNotice() { return QStringLiteral("does not support propagateSizeHints"); }

// Texts of the labels a user sees, in layout order.
QStringList visibleTexts(const QWidget &root)
{
    QStringList texts;
    for (const LockLabel *label : root.findChildren<LockLabel *>()) {
        // isVisibleTo asks whether the label would show if root did, so this also works on a
        // section that was never shown; isVisible would be false for all its labels.
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

// Hidden labels count here too, which makes this the stricter check that a text is nowhere in the
// widget. Root itself is not searched, only its descendants.
QStringList allTexts(const QWidget &root)
{
    QStringList texts;
    for (const LockLabel *label : root.findChildren<LockLabel *>())
        texts.append(label->text());
    for (const QLabel *label : root.findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// The age of the reading is the one thing that varies. The place name is filled in so that a test
// can prove the section leaves it out.
WeatherState weather(const QDateTime &updatedAt)
{
    WeatherState state;
    state.available = true;
    state.locationName = QStringLiteral("Lisbon");
    state.condition = QStringLiteral("Light rain");
    state.symbol = QStringLiteral("cloud.rain.fill");
    state.temperature = 14;
    state.updatedAt = updatedAt;
    return state;
}

} // namespace

// --- Calendar

TEST(LockCalendarSectionTest, HiddenDetailsShowTheLockAndTheCountButNoTitle)
{
    VirtualTime time;
    LockCalendarSection section(false, time, time);
    // The third event began 30 minutes ago and ends in two hours. It still counts, which makes "3
    // upcoming".
    section.setCalendar(CalendarAccessState::authorized,
                        {event(time, QStringLiteral("Dentist"), 10, 40), event(time, QStringLiteral("Payroll"), 60, 90),
                         event(time, QStringLiteral("Flight"), -30, 120)});

    EXPECT_EQ(visibleTexts(section),
              (QStringList{QStringLiteral("Calendar"), QStringLiteral("Event details hidden"),
                           QStringLiteral("3 upcoming")}));
    const auto labels = section.findChildren<LockLabel *>();
    EXPECT_EQ(labels[0]->symbol(), QStringLiteral("calendar"));
    const auto hidden = std::find_if(labels.cbegin(), labels.cend(), [](const LockLabel *l) {
        return l->text() == QStringLiteral("Event details hidden");
    });
    // Stops the test before the end iterator would be dereferenced.
    ASSERT_NE(hidden, labels.cend());
    EXPECT_EQ((*hidden)->symbol(), QStringLiteral("lock.fill"));
    // Not even an invisible label carries a title.
    for (const QString &text : allTexts(section)) {
        EXPECT_FALSE(text.contains(QStringLiteral("Dentist")) || text.contains(QStringLiteral("Flight")));
    }

    const QImage image = ViewRendering::renderOnPanel(section, SectionSize);
    EXPECT_GT(ViewRendering::inkCount(image, image.rect()), 50);
}

TEST(LockCalendarSectionTest, PrivateContentShowsTheNextEventAndTheTimelineDropsEndedOnes)
{
    // Showing the section as a window can bring up the platform's notice. Declared first, the
    // guard is destroyed last and covers the section's whole life.
    ExpectQtMessage sizeHints(sizeHintNotice(), 0);
    VirtualTime time;
    LockCalendarSection section(true, time, time);
    section.setCalendar(CalendarAccessState::authorized, {event(time, QStringLiteral("<b>Standup</b>"), -5, 10)});
    QStringList texts = visibleTexts(section);
    // The heading, the title and one more line, whose text is not compared. The assertion guards
    // the index below.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], QStringLiteral("<b>Standup</b>")); // shown as written, never as markup

    // Not on screen: no timeline, so nothing changes by itself.
    EXPECT_FALSE(section.isTimelineRunning());
    section.show();
    EXPECT_TRUE(section.isTimelineRunning());

    // Ten minutes are twenty ticks of 30 seconds, the last falling exactly on the event's end. An
    // event whose end equals the current time therefore counts as over.
    time.advance(10min); // the event ends now: the 30-second tick drops it
    EXPECT_EQ(section.content().kind, LockCalendarContent::Kind::noEvents);
    EXPECT_EQ(visibleTexts(section), (QStringList{QStringLiteral("Calendar"), QStringLiteral("No upcoming events")}));

    section.hide();
    EXPECT_FALSE(section.isTimelineRunning());
    // Nothing else uses this clock, so a count of 0 proves that hiding cancelled the tick and did
    // not just ignore it.
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST(LockCalendarSectionTest, FollowsTheActivityControllersAuthorizationAndEvents)
{
    VirtualTime time;
    SimulatedHost host(time);
    // macOS requires this key in the bundle of an app that asks for full calendar access, so the
    // simulated bundle carries it.
    const BundleInfo bundle(QVariantMap{
        {QStringLiteral("NSCalendarsFullAccessUsageDescription"), QStringLiteral("Shows your next event.")}});
    ActivityController activities(time, time, host.platform(), bundle, QStringLiteral("/nonexistent"));
    StoreCalendarPanel panel(activities.calendarActivity(), activities.calendarHandoff());
    LockCalendarSection section(panel, true, time, time);
    EXPECT_EQ(visibleTexts(section),
              (QStringList{QStringLiteral("Calendar"), QStringLiteral("Calendar access is off")}));

    host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    // The refresh picks up the new status. Its follow-up work waits on the virtual clock, which
    // the 200 ms then move on.
    activities.calendarActivity().refreshCalendar();
    time.advance(200ms);
    EXPECT_EQ(activities.calendarActivity().calendarAuthorization(), QStringLiteral("Authorized"));
    EXPECT_EQ(visibleTexts(section), (QStringList{QStringLiteral("Calendar"), QStringLiteral("No upcoming events")}));

    // Permission is still granted, yet a disabled calendar reads the same as a refused one. No
    // time is advanced in between, so the section has to hear of the switch at once.
    activities.calendarActivity().setCalendarEnabled(false);
    EXPECT_EQ(visibleTexts(section),
              (QStringList{QStringLiteral("Calendar"), QStringLiteral("Calendar access is off")}));
}

// --- Weather

TEST(LockWeatherSectionTest, StaleWeatherShowsTheSummaryWithTheSavedWording)
{
    VirtualTime time;
    LockWeatherSection section(WeatherStyle::conditions, 0.22, time, time);
    // Two hours is past the age at which a reading counts as saved; the next test narrows that age
    // down to between 3560 and 3620 seconds.
    section.setWeather(weather(time.now().addSecs(-2 * 3600)), false);

    // In the conditions style the heading takes its symbol from the weather itself; the sun and
    // precipitation styles bring a fixed one.
    EXPECT_EQ(section.headerText(), QStringLiteral("Conditions"));
    EXPECT_EQ(section.headerSymbol(), QStringLiteral("cloud.rain.fill"));
    ASSERT_NE(section.summary(), nullptr);
    EXPECT_EQ(section.summary()->data().style, WeatherStyle::conditions);
    EXPECT_TRUE(section.summary()->compact());
    EXPECT_FALSE(section.summary()->showsLocation());
    // The status line and the summary exclude each other: with weather available, even old
    // weather, there is no status.
    EXPECT_TRUE(section.statusText().isEmpty());
    ASSERT_EQ(section.attributionLines().size(), 4);
    EXPECT_EQ(section.attributionLines()[0], QStringLiteral("Saved weather · Open-Meteo · CC BY 4.0"));
    // The lines are on screen as written.
    EXPECT_TRUE(allTexts(section).contains(QStringLiteral("Saved weather · Open-Meteo · CC BY 4.0")));
    EXPECT_FALSE(allTexts(section).contains(QStringLiteral("Lisbon")));

    const QImage image = ViewRendering::renderOnPanel(section, QSize(240, 200));
    EXPECT_GT(ViewRendering::inkCount(image, image.rect()), 100);
}

TEST(LockWeatherSectionTest, FreshWeatherTurnsSavedAsTheMinuteTimelineRuns)
{
    ExpectQtMessage sizeHints(sizeHintNotice(), 0);
    VirtualTime time;
    LockWeatherSection section(WeatherStyle::sun, std::nullopt, time, time);
    // 3500 seconds old: one tick of the timeline brings it to 3560, still fresh, and the second to
    // 3620, past the hour. No new weather is set, so the wording can change only through the
    // timeline.
    section.setWeather(weather(time.now().addSecs(-3500)), false);
    EXPECT_EQ(section.attributionLines()[0], QStringLiteral("Open-Meteo · CC BY 4.0"));
    EXPECT_EQ(section.headerText(), QStringLiteral("Sun"));
    EXPECT_EQ(section.headerSymbol(), QStringLiteral("sun.max"));

    section.show();
    ASSERT_TRUE(section.isTimelineRunning());
    const QDateTime before = section.summary()->data().asOf;
    time.advance(60s);
    EXPECT_EQ(section.attributionLines()[0], QStringLiteral("Open-Meteo · CC BY 4.0")); // 3560 s old
    time.advance(60s);
    EXPECT_EQ(section.attributionLines()[0], QStringLiteral("Saved weather · Open-Meteo · CC BY 4.0"));
    // The ticks also move the moment the summary is drawn for, by 2 x 60 seconds.
    EXPECT_EQ(section.summary()->data().asOf, before.addSecs(120));

    section.hide();
    EXPECT_FALSE(section.isTimelineRunning());
}

TEST(LockWeatherSectionTest, WithoutWeatherOnlyTheStatusLineAndNoTimeline)
{
    ExpectQtMessage sizeHints(sizeHintNotice(), 0);
    VirtualTime time;
    LockWeatherSection section(WeatherStyle::conditions, 0.22, time, time);
    // Shown before it has any weather, so the missing timeline below comes from the lack of data
    // and not from being hidden.
    section.show();
    WeatherState none;
    // A symbol without available weather must be ignored: the heading falls back to "cloud.sun".
    none.symbol = QStringLiteral("cloud.rain.fill");
    section.setWeather(none, true);
    EXPECT_EQ(section.statusText(), QStringLiteral("Loading weather…"));
    EXPECT_EQ(section.headerSymbol(), QStringLiteral("cloud.sun"));
    EXPECT_EQ(section.summary(), nullptr);
    EXPECT_TRUE(section.attributionLines().isEmpty());
    EXPECT_FALSE(section.isTimelineRunning());

    // The second argument tells loading apart from failure; it changes the wording only while
    // there is no weather.
    section.setWeather(none, false);
    EXPECT_EQ(visibleTexts(section),
              (QStringList{QStringLiteral("Conditions"), QStringLiteral("Weather unavailable")}));

    // The heading follows the style even when there is nothing to show beneath it.
    section.setStyle(WeatherStyle::precipitation, 0.22);
    EXPECT_EQ(section.headerText(), QStringLiteral("Precipitation"));
    EXPECT_EQ(section.headerSymbol(), QStringLiteral("umbrella"));
}

TEST(LockWeatherSectionTest, FollowsTheWeatherController)
{
    VirtualTime time;
    WeatherController controller(time, time, nullptr, BundleInfo(), QStringLiteral("/nonexistent"));
    StoreWeatherReadings readings(controller);
    // This constructor connects the section to the readings and takes over their present state, so
    // the text is right without any call to setWeather.
    LockWeatherSection section(readings, WeatherStyle::conditions, 0.22, time, time);
    EXPECT_EQ(section.statusText(), QStringLiteral("Weather unavailable"));
}

TEST(LockWeatherSectionTest, StyleChangesAnimateUnlessMotionIsReduced)
{
    VirtualTime time;
    LockWeatherSection section(WeatherStyle::conditions, 0.22, time, time);
    section.setWeather(weather(time.now()), false);

    section.setStyle(WeatherStyle::conditions, 0.22);
    EXPECT_EQ(section.styleAnimation(), nullptr) << "an unchanged style does not animate";

    section.setStyle(WeatherStyle::sun, 0.22);
    ASSERT_NE(section.styleAnimation(), nullptr);
    // Motion is given in seconds and Qt's duration in milliseconds: 0.22 becomes 220.
    EXPECT_EQ(section.styleAnimation()->duration(), 220);
    EXPECT_EQ(section.summary()->data().style, WeatherStyle::sun);

    // The fade begun above is still under way, as no event loop runs here to finish it. A change
    // without motion must therefore end the running fade as well as start none.
    section.setStyle(WeatherStyle::precipitation, std::nullopt); // the reduce-motion preference
    EXPECT_EQ(section.styleAnimation(), nullptr);

    section.setSystemReduceMotion(true);
    // The system setting wins over a given duration of 0.88. Only the fade is left out; the style
    // itself still changes.
    section.setStyle(WeatherStyle::conditions, 0.88);
    EXPECT_EQ(section.styleAnimation(), nullptr);
    EXPECT_EQ(section.summary()->data().style, WeatherStyle::conditions);
}

TEST(LockWeatherSectionTest, AChangeOfStyleFadesTheBodyInFromAStillWithoutAGraphicsEffect)
{
    ExpectQtMessage platform(QStringLiteral("This plugin does not support"), 0);
    VirtualTime time;
    QWidget host;
    // Over a plain black window a fully transparent body leaves nothing for the ink count to find,
    // which is what makes 0 a usable start value.
    host.setAutoFillBackground(true);
    QPalette black = host.palette();
    black.setColor(QPalette::Window, Qt::black);
    host.setPalette(black);
    host.resize(SectionSize);
    // The host owns the section as its parent and deletes it, so the bare new needs no delete.
    auto *section = new LockWeatherSection(WeatherStyle::conditions, 3.0, time, time, &host);
    section->resize(SectionSize);
    section->setWeather(weather(time.now()), false);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const auto ink = [&host] { return ViewRendering::inkCount(host.grab().toImage(), host.rect()); };

    // The test sets the position of the fade itself, so the ink counts do not depend on how fast
    // the machine is. Three seconds leave plenty of room between the start and the end.
    section->setStyle(WeatherStyle::sun, 3.0);
    QVariantAnimation *fade = section->styleAnimation();
    ASSERT_NE(fade, nullptr);
    QWidget *body = section->summary()->parentWidget();
    fade->setCurrentTime(0);
    EXPECT_EQ(ink(), 0) << "the new content starts transparent";
    EXPECT_FALSE(body->updatesEnabled()) << "while it fades the body is drawn as a still";
    // 900 of 3000 ms is three tenths of the way: visible, but still faint.
    fade->setCurrentTime(900);
    const int early = ink();
    // Reaching the duration finishes the fade. The section then reports no animation, and the
    // pointer taken above is not used again.
    fade->setCurrentTime(3000);
    ASSERT_EQ(section->styleAnimation(), nullptr);
    EXPECT_TRUE(body->updatesEnabled());
    const int settled = ink();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, settled) << "fainter text reaches fewer pixels";
    // A graphics effect would render the body again on every change and keep the pixmap cache's
    // flush timer running long after.
    EXPECT_TRUE(host.findChildren<QGraphicsEffect *>().isEmpty());

    // New weather during a fade shows in the still at once.
    section->setStyle(WeatherStyle::conditions, 3.0);
    ASSERT_NE(section->styleAnimation(), nullptr);
    // Both counts are taken at the halfway point and the fade does not move between them, so a
    // difference can come only from the new weather. The still has to be made anew for that,
    // because the body itself does not paint during a fade.
    section->styleAnimation()->setCurrentTime(1500);
    const int before = ink();
    WeatherState none;
    section->setWeather(none, false);
    EXPECT_NE(ink(), before);
    EXPECT_TRUE(host.findChildren<QGraphicsEffect *>().isEmpty());
}

// --- Weather summary

TEST(WeatherSummaryTest, PercentagesAreWholeNumbersWithinRange)
{
    const QLocale english(QStringLiteral("en_US"));
    const struct
    {
        std::optional<double> value;
        const char *text;
    } cases[] = {{0.0, "0%"},        {100.0, "100%"}, {40.0, "40%"}, {12.5, "12%"},
                 {13.5, "14%"},      {100.5, "—"},    {-1.0, "—"},   {std::numeric_limits<double>::quiet_NaN(), "—"},
                 {std::nullopt, "—"}};
    for (const auto &c : cases) {
        EXPECT_EQ(WeatherSummary::percentText(c.value, english), QString::fromUtf8(c.text));
    }
}

TEST(WeatherSummaryTest, SunStyleNamesTheNextEventInThePlacesZone)
{
    WeatherState state = weather(QDateTime());
    state.timeZoneIdentifier = QStringLiteral("Asia/Tokyo");
    const QDateTime noon(QDate(2025, 6, 10), QTime(3, 0), Qt::UTC); // noon in Tokyo
    // Tokyo is nine hours ahead of UTC: the sunrise at 19:25 on the 9th is 04:25 on the 10th
    // there, and the sunset at 09:55 is 18:55. At noon the sunrise has passed, which leaves the
    // sunset as the next event.
    WeatherDay today;
    today.date = QDateTime(QDate(2025, 6, 10), QTime(0, 0), QTimeZone("Asia/Tokyo"));
    today.sunrise = QDateTime(QDate(2025, 6, 9), QTime(19, 25), Qt::UTC);
    today.sunset = QDateTime(QDate(2025, 6, 10), QTime(9, 55), Qt::UTC);
    state.daily = {today};
    const WeatherSummary summary(state, WeatherWidgetData(state, WeatherStyle::sun, noon), true, false);
    const QStringList texts = visibleTexts(summary);
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Sunset"));
    // Without a locale the format depends on the machine, so this compares with the function's own
    // result. The exact digits are checked below with a fixed locale.
    EXPECT_EQ(texts[1], WeatherSummary::timeText(*today.sunset, state.timeZoneIdentifier));
    EXPECT_EQ(texts[2], QStringLiteral("Today · JST")) << "the day and the place's zone";
    EXPECT_EQ(WeatherSummary::timeText(*today.sunset, state.timeZoneIdentifier, QLocale(QStringLiteral("en_GB"))),
              QStringLiteral("18:55"));
    // An unknown zone gives UTC.
    EXPECT_EQ(
        WeatherSummary::timeText(*today.sunset, QStringLiteral("Nowhere/Special"), QLocale(QStringLiteral("en_GB"))),
        QStringLiteral("09:55"));
}

// --- System

TEST(LockSystemSectionTest, ItemsFollowTheirSwitchesAndShareTheRow)
{
    SystemState state;
    state.batteryAvailable = true;
    state.hasBattery = true;
    // At 40 percent the symbol is still the full battery with a bolt: while charging it does not
    // follow the level.
    state.batteryPercent = 40;
    state.isCharging = true;
    state.focusAvailable = true;
    state.focusEnabled = true;
    state.bluetoothAvailable = true;
    state.bluetoothDevices = {QStringLiteral("AirPods")};

    LockSystemSection all(true, true, true);
    all.setState(state);
    QList<LockLabel *> items = all.items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("40% charging"));
    EXPECT_EQ(items[0]->symbol(), QStringLiteral("battery.100percent.bolt"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Do Not Disturb on"));
    EXPECT_EQ(items[1]->symbol(), QStringLiteral("moon.fill"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Bluetooth · 1 connected"));
    ViewRendering::renderOnPanel(all, QSize(420, 20));
    // Three items share 420 pixels; one pixel of difference is allowed for rounding.
    EXPECT_LE(std::abs(items[0]->width() - items[2]->width()), 1);
    EXPECT_GT(items[1]->x(), items[0]->x());
    EXPECT_GT(items[2]->x(), items[1]->x());

    // The state still carries battery and Bluetooth data, but the switches given to the
    // constructor alone decide which items exist. The one that is left gets the whole row.
    LockSystemSection focusOnly(false, true, false);
    focusOnly.setState(state);
    items = focusOnly.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Do Not Disturb on"));
    ViewRendering::renderOnPanel(focusOnly, QSize(420, 20));
    EXPECT_EQ(items[0]->width(), 420);
}

TEST(LockSystemSectionTest, LongTextsShrinkBeforeTheyAreCut)
{
    SystemState state;
    state.bluetoothAvailable = false;
    state.audioOutputIsBluetooth = false;
    LockSystemSection row(false, false, true);
    row.setState(state);
    LockLabel *item = row.items().first();
    // Taken before any rendering, this is the width the text wants at its full size of 10 pixels.
    // As the only item, the label then gets exactly the width of the row.
    const qreal natural = item->sizeHint().width();

    ViewRendering::renderOnPanel(row, QSize(int(natural * 0.9), 20));
    // Nine tenths of the width needs a font of about 9, which is above the lower limit, so
    // shrinking is enough.
    EXPECT_LT(item->effectivePixelSize(), 10);
    EXPECT_FALSE(item->isTruncated());

    ViewRendering::renderOnPanel(row, QSize(int(natural * 0.5), 20));
    // Half the width would need a font of about 5. Shrinking stops at 8, and only then is the text
    // cut.
    EXPECT_EQ(item->effectivePixelSize(), 8); // 0.8 of 10
    EXPECT_TRUE(item->isTruncated());
}

TEST(LockSystemSectionTest, FollowsTheSystemController)
{
    VirtualTime time;
    SimulatedHost host(time);
    SystemController system(time, time, host.platform());
    StoreSystemPanel panel(system);
    // The section fills itself from the panel when it is built. The simulated host has reported
    // nothing yet, so each item says so instead of staying away.
    LockSystemSection section(panel, true, true, true);
    EXPECT_EQ(visibleTexts(section),
              (QStringList{QStringLiteral("Battery unavailable"), QStringLiteral("Do Not Disturb unavailable"),
                           QStringLiteral("Bluetooth unavailable")}));
}

TEST(LockSystemSectionTest, ShowsWhatThePanelPublishes)
{
    PlainSystemPanel panel;
    LockSystemSection section(panel, true, false, true);
    EXPECT_EQ(visibleTexts(section),
              (QStringList{QStringLiteral("Battery unavailable"), QStringLiteral("Bluetooth unavailable")}));

    panel.system.batteryAvailable = true;
    panel.system.hasBattery = true;
    panel.system.batteryPercent = 76;
    panel.system.isCharging = true;
    // The Bluetooth availability is not touched here: audio going to a Bluetooth output is enough
    // to replace the "unavailable" text.
    panel.system.audioOutputIsBluetooth = true;
    // The fields are plain data; publish() is the step that tells the section to read them again,
    // so it comes after the last of them is set.
    panel.publish();
    EXPECT_EQ(visibleTexts(section), (QStringList{QStringLiteral("76% charging"), QStringLiteral("Bluetooth audio")}));
}

// --- Media

TEST(MediaSurfaceTest, NothingPlayingOnTheLockScreenAsksForPlaybackAfterUnlocking)
{
    VirtualTime time;
    SimulatedHost host(time);
    MediaController media(time, time, host.platform());
    SystemController system(time, time, host.platform());
    AudioWaveformController waveform(time, time, host.platform().audioCapture, BundleInfo::fromBuild());
    StoreMediaPanel mediaPanel(media);
    StoreSystemPanel systemPanel(system);
    StoreWaveformPanel waveformPanel(waveform);

    // The fourth flag is the locked state and the only one in which the two surfaces differ.
    // Locked, the surface offers no button, since playback can only be started after unlocking.
    MediaSurface locked(mediaPanel, systemPanel, waveformPanel, true, false, false, true, true, false);
    ASSERT_NE(locked.emptySurface(), nullptr);
    EXPECT_EQ(locked.emptySurface()->symbol(), QStringLiteral("music.note"));
    EXPECT_EQ(locked.emptySurface()->title(), QStringLiteral("Nothing playing"));
    EXPECT_EQ(locked.emptySurface()->message(), QStringLiteral("Start playback after unlocking."));
    EXPECT_EQ(locked.emptySurface()->button(), nullptr);

    MediaSurface unlocked(mediaPanel, systemPanel, waveformPanel, true, false, false, false, true, false);
    ASSERT_NE(unlocked.emptySurface(), nullptr);
    EXPECT_EQ(unlocked.emptySurface()->message(), QStringLiteral("Play something in your favorite app."));
    EXPECT_NE(unlocked.emptySurface()->button(), nullptr);

    // A message about the player replaces the general hint, but only when unlocked. On the lock
    // screen the advice to unlock comes first, whatever the message says.
    EXPECT_EQ(MediaSurface::emptyMessage(false, QStringLiteral("Spotify is not running.")),
              QStringLiteral("Spotify is not running."));
    EXPECT_EQ(MediaSurface::emptyMessage(true, QStringLiteral("Spotify is not running.")),
              QStringLiteral("Start playback after unlocking."));
}
