/*
 * Checks the weather card from its text rules up to a whole session with the place editor. The
 * text tests call static functions with fixed times and numbers. The fixture tests fill a plain
 * panel, build a card in a shown window and read back its visible texts, buttons and status; once
 * the card exists, a changed panel has to be published before the card is read again. The editor
 * test uses a real controller behind the panel instead, so that input travels all the way to the
 * stored selection. Time comes from a virtual clock that moves only when a test advances it.
 */
#include "Ui/Weather/WeatherView.h"

#include "Models/Preferences.h"
#include "Services/Weather/WeatherController.h"
#include "Store/StoreWeatherPanel.h"
#include "TestSupport/Store/PlainWeatherPanel.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Weather/WeatherDayRow.h"
#include "Ui/Weather/WeatherForecastView.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QVariantAnimation>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A full forecast for Tokyo as of the virtual clock: hours from the current one, seven days.
WeatherState tokyo(const QDateTime &now)
{
    const QTimeZone zone("Asia/Tokyo");
    WeatherState state;
    state.locationName = QStringLiteral("Tokyo");
    state.temperature = 21.4;
    state.condition = QStringLiteral("Partly cloudy");
    state.symbol = QStringLiteral("cloud.sun.fill");
    // Ten minutes old, which the card words as "Updated 10 min ago" until the clock is advanced.
    state.updatedAt = now.addSecs(-600);
    state.available = true;
    state.apparentTemperature = 20.1;
    state.humidity = 63.4;
    state.windSpeed = 14.6;
    state.timeZoneIdentifier = QStringLiteral("Asia/Tokyo");
    const QDateTime hour = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() / 3600 * 3600, Qt::UTC);
    for (int i = 0; i < 24; ++i)
        state.hourly.append(WeatherHour{hour.addSecs(3600 * i), 18.0 + i % 5, QStringLiteral("Light rain"),
                                        QStringLiteral("cloud.rain.fill"), double(i * 4)});
    // The zone decides which day comes first: at 20:00 UTC Tokyo is already on the next date.
    const QDate today = now.toTimeZone(zone).date();
    for (int i = 0; i < 7; ++i) {
        WeatherDay day;
        day.date = QDateTime(today.addDays(i), QTime(12, 0), zone);
        // Low and high rise by one degree a day, so today reads 8 and 16 and no other day has the
        // same pair.
        day.minimum = 8.0 + i;
        day.maximum = 16.0 + i;
        day.condition = QStringLiteral("Overcast");
        day.symbol = QStringLiteral("cloud.fill");
        day.precipitationProbability = 10.0 * i;
        day.sunrise = QDateTime(today.addDays(i), QTime(6, 40), zone);
        day.sunset = QDateTime(today.addDays(i), QTime(16, 30), zone);
        // 9 h 50 min in seconds, the time from 6:40 to 16:30.
        day.daylightDuration = 35400;
        state.daily.append(day);
    }
    return state;
}

class WeatherViewTest : public ::testing::Test
{
protected:
    // The card inside a shown window, itself not shown until the test shows it.
    // The card reads the plain panel unless given another.
    std::unique_ptr<WeatherView> card(WeatherStyle style = WeatherStyle::conditions, WeatherPanel *source = nullptr)
    {
        // The host is shown before the card is created. A child added to a visible window stays
        // hidden until its own show(), which lets a test look at the card before it is on screen.
        host.resize(560, 940);
        host.show();
        // The card has two owners, the returned pointer and its parent. The pointer has to go
        // first, as a local of the test does: the card then leaves the host, whereas a host
        // destroyed earlier would delete it and the pointer would delete it again.
        auto view = std::make_unique<WeatherView>(source ? *source : panel, style, std::nullopt, time, time, nullptr,
                                                  &host);
        view->resize(528, 900);
        return view;
    }

    VirtualTime time{QDateTime(QDate(2026, 12, 14), QTime(3, 0), Qt::UTC)}; // noon in Tokyo
    PlainWeatherPanel panel;
    QWidget host;
};

} // namespace

TEST(WeatherViewTextTest, DegreesAndAgesFollowTheirRules)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A missing, infinite or NaN temperature shows a dash instead of a number.
    EXPECT_EQ(WeatherView::degrees(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(WeatherView::degrees(std::numeric_limits<double>::infinity()), QStringLiteral("—"));
    EXPECT_EQ(WeatherView::degrees(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("—"));
    EXPECT_EQ(WeatherView::degrees(21.4), QStringLiteral("21°"));
    EXPECT_EQ(WeatherView::degrees(-3.2), QStringLiteral("-3°"));
    // Rounding -0.4 gives negative zero, which has to lose its sign before it is shown.
    EXPECT_EQ(WeatherView::degrees(-0.4), QStringLiteral("0°"));

    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    // Ages are in seconds and sit on both sides of each limit. Whole units are cut, not rounded:
    // 3599 s is 59 min, and 604799 s is 167 hr, one second short of the 168 that make a week. A
    // negative age means an update in the future.
    const struct
    {
        double age;
        const char *text;
    } cases[] = {{59.9, "Updated just now"},
                 {0, "Updated just now"},
                 {60, "Updated 1 min ago"},
                 {3599, "Updated 59 min ago"},
                 {3600, "Saved weather · updated 1 hr ago"},
                 {604799, "Saved weather · updated 167 hr ago"},
                 {604800, "Saved weather · over a week old"},
                 {-1, "Update time unavailable"}};
    // The age is rounded to whole milliseconds, so 59.9 becomes exactly 59900 and stays below the
    // minute.
    for (const auto &c : cases)
        EXPECT_EQ(WeatherView::updateDescription(now.addMSecs(-qint64(std::llround(c.age * 1000))), now),
                  QString::fromUtf8(c.text))
            << c.age;
    EXPECT_EQ(WeatherView::updateDescription(QDateTime(), now), QStringLiteral("Update time unavailable"));
}

TEST(WeatherViewTextTest, TheRangeBarIsAPureFunctionOfTheScale)
{
    using Span = WeatherDayRow::Span;
    // The first two numbers are the day's low and high, the next two the ends of the scale shared
    // by all rows. The expected span is an offset and a length on a track 100 wide.
    struct Case
    {
        const char *name;
        std::optional<double> minimum, maximum;
        double lower, upper;
        std::optional<Span> span;
    };
    // In the first case the scale covers 20 degrees: the low is 5 above its start, so 5/20 gives
    // 25, and the spread of 10/20 gives 50. A mark is at least 3 long, so at the top it moves back
    // to 97 to end at 100. A scale narrower than one degree counts as one, which makes half a
    // degree 50 long.
    const Case cases[] = {
        {"a quarter in, half wide", 10, 20, 5, 25, Span{25, 50}},
        {"no spread gets a 3-point mark", 10, 10, 10, 10, Span{0, 3}},
        {"at the top stays inside", 25, 25, 5, 25, Span{97, 3}},
        {"a missing low shows the track only", std::nullopt, 20, 5, 25, std::nullopt},
        {"the scale spans at least a degree", 10, 10.5, 10, 10.5, Span{0, 50}},
        {"past the scale is clamped", 0, 40, 5, 25, Span{0, 100}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WeatherDayRow::span(c.minimum, c.maximum, c.lower, c.upper, 100), c.span) << c.name;

    WeatherDay a, b, c;
    a.minimum = 10, a.maximum = 20;
    b.minimum = 5, b.maximum = 15;
    c.minimum = 15, c.maximum = 25;
    // The scale runs from the lowest low to the highest high, wherever they stand in the list. A
    // day without temperatures falls back to 0 and 1, which keeps the scale one degree wide.
    EXPECT_EQ(WeatherDayRow::lower({a, b, c}), 5);
    EXPECT_EQ(WeatherDayRow::upper({a, b, c}), 25);
    EXPECT_EQ(WeatherDayRow::lower({WeatherDay()}), 0);
    EXPECT_EQ(WeatherDayRow::upper({WeatherDay()}), 1);
}

TEST(WeatherViewTextTest, TheForecastShowsHoursUntilTheyEndAndDaysFromToday)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(3, 0), Qt::UTC);
    WeatherState state = tokyo(now);
    // An hour's row lasts until its hour is over. The row from 3600 s ago ends exactly now and
    // drops out; the one from 3599 s ago has a second left.
    WeatherHour past = state.hourly.first();
    past.date = now.addSecs(-3600);
    WeatherHour ending = past;
    ending.date = now.addSecs(-3599);
    state.hourly.prepend(ending);
    state.hourly.prepend(past);
    // With these copies the list has 32 rows. One is over, and the remaining 31 are cut to 24.
    for (int i = 0; i < 6; ++i)
        state.hourly.append(state.hourly.last());
    const auto hours = WeatherForecastView::shownHours(state, now);
    ASSERT_EQ(hours.size(), 24);
    EXPECT_EQ(hours.first().date, ending.date) << "an hour-old row is gone, a second younger one stays";

    WeatherDay yesterday = state.daily.first();
    yesterday.date = yesterday.date.addDays(-1);
    // Yesterday in front and two copies at the end make ten days, so both the start at today and
    // the limit of seven are put to the test.
    state.daily.prepend(yesterday);
    state.daily.append(state.daily.last());
    state.daily.append(state.daily.last());
    const auto days = WeatherForecastView::shownDays(state, now);
    ASSERT_EQ(days.size(), 7);
    EXPECT_TRUE(WeatherForecastView::isToday(days.first().date, now, state.timeZoneIdentifier));
    EXPECT_EQ(WeatherDayRow::dayLabel(days.first(), true, state.timeZoneIdentifier), QStringLiteral("Today"));

    // Unknown zones cut days at midnight UTC.
    state.timeZoneIdentifier = QStringLiteral("Nowhere/Special");
    // In Tokyo both times fall on the 14th, at 08:59 and 12:00. Only a cut at midnight UTC puts
    // them on different days.
    EXPECT_FALSE(WeatherForecastView::isToday(QDateTime(QDate(2026, 12, 13), QTime(23, 59), Qt::UTC), now,
                                              state.timeZoneIdentifier));
    EXPECT_EQ(WeatherForecastView::zoneHeading(QStringLiteral("Nowhere/Special"), now), QStringLiteral("UTC"));
}

TEST(WeatherViewTextTest, TheCardTakesItsStyleAndMotionFromThePreferences)
{
    Preferences preferences;
    preferences.weatherStyle = QStringLiteral("sun");
    EXPECT_EQ(WeatherView::preferredStyle(preferences), WeatherStyle::sun);
    // The stored text has to match exactly, capitals included; anything else falls back to the
    // conditions style.
    for (const QString &text : {QStringLiteral("Sun"), QStringLiteral("storm"), QString()}) {
        preferences.weatherStyle = text;
        EXPECT_EQ(WeatherView::preferredStyle(preferences), WeatherStyle::conditions) << text.toStdString();
    }

    // The fade takes 0.22 s divided by the speed, with the speed held between 0.25 and 2. So 5
    // gives 0.22 / 2 = 0.11, and 0.1 gives 0.22 / 0.25 = 0.88. NaN counts as the slowest speed.
    const std::vector<std::pair<double, double>> speeds{{1, 0.22},    {2, 0.11},   {5, 0.11},           {0.5, 0.44},
                                                        {0.25, 0.88}, {0.1, 0.88}, {std::nan(""), 0.88}};
    for (const auto &[speed, seconds] : speeds) {
        preferences.animationSpeed = speed;
        ASSERT_TRUE(WeatherView::preferredMotion(preferences).has_value());
        EXPECT_NEAR(*WeatherView::preferredMotion(preferences), seconds, 1e-9) << speed;
    }
    // The speed is still the NaN left by the loop; reduced motion wins whatever the speed is.
    preferences.reduceMotion = true;
    EXPECT_EQ(WeatherView::preferredMotion(preferences), std::nullopt);
}

TEST_F(WeatherViewTest, WithoutAPlaceTheCardAsksForOne)
{
    auto view = card();
    view->show();
    EXPECT_EQ(view->statusBlock(), QStringLiteral("waiting"));
    const QStringList texts = view->visibleTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Weather starts with your choice")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Enter coordinates or use your device location to show real weather.")));
    // isVisibleTo() asks whether the widget would show if the card did, so the answer does not
    // depend on the host window.
    EXPECT_FALSE(view->refreshButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->locationButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->editor()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->footer()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->useCoordinatesButton()->isEnabled());
    EXPECT_FALSE(view->isTicking()) << "nothing changes with the clock";
}

TEST_F(WeatherViewTest, AForecastShowsConditionsMetricsAgeAndTicksOnlyWhileVisible)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    panel.chosen = WeatherPanel::Place{35.68, 139.69, QStringLiteral("Tokyo")};
    panel.weather = tokyo(time.now());
    auto view = card();
    EXPECT_FALSE(view->isTicking()) << "not on screen";
    view->show();
    EXPECT_EQ(view->statusBlock(), QStringLiteral("conditions"));
    EXPECT_TRUE(view->isTicking());
    QStringList texts = view->visibleTexts();
    // The values are the rounded ones from tokyo(): 20.1 becomes 20°, 63.4 becomes 63% and 14.6
    // becomes 15 km/h.
    for (const char *expected : {"Feels like", "20°", "Humidity", "63%", "Wind", "15 km/h", "Next 24 hours",
                                 "7-day forecast", "Updated 10 min ago", "Weather data by Open-Meteo", "CC BY 4.0",
                                 "Model weather summarized; values rounded.", "H 16° · L 8°", "Remove location"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(view->editor()->isVisibleTo(view.get()));

    // A minute later the age follows the clock without a new forecast.
    time.advance(60s);
    EXPECT_TRUE(view->visibleTexts().contains(QStringLiteral("Updated 11 min ago")));

    view->hide();
    EXPECT_FALSE(view->isTicking());
}

TEST_F(WeatherViewTest, LoadingErrorsAndTheFooterFollowTheController)
{
    panel.chosen = WeatherPanel::Place{35.68, 139.69, QStringLiteral("Tokyo")};
    auto view = card();
    view->show();
    // A place without a forecast is still waiting, but the text now names the place and suggests a
    // refresh.
    EXPECT_EQ(view->statusBlock(), QStringLiteral("waiting"));
    EXPECT_TRUE(view->visibleTexts().contains(QStringLiteral("Refresh to get current conditions for Tokyo.")));

    panel.loading = true;
    // Setting a field of the panel does not tell the card; publish() announces the change.
    panel.publish();
    EXPECT_EQ(view->statusBlock(), QStringLiteral("loading"));
    EXPECT_TRUE(view->visibleTexts().contains(QStringLiteral("Loading weather…")));
    EXPECT_TRUE(view->visibleTexts().contains(QStringLiteral("Updating…")));
    EXPECT_FALSE(view->refreshButton()->isEnabled());

    panel.loading = false;
    panel.requestingLocation = true;
    panel.publish();
    // Loading was switched off first, so these texts can only come from the location request.
    EXPECT_TRUE(view->visibleTexts().contains(QStringLiteral("Finding your location…")));
    EXPECT_TRUE(view->visibleTexts().contains(QStringLiteral("Finding location…")));
    EXPECT_FALSE(view->deviceLocationButton()->isEnabled());
    panel.requestingLocation = false;
    panel.publish();

    const QString message = QStringLiteral("Open-Meteo is unavailable (HTTP 503). Try again later.");
    panel.error = message;
    panel.publish();
    EXPECT_TRUE(view->visibleTexts().contains(message));
}

TEST_F(WeatherViewTest, AChangeOfStyleFadesTheNewBlockInFromAStillWithoutAGraphicsEffect)
{
    panel.chosen = WeatherPanel::Place{35.68, 139.69, QStringLiteral("Tokyo")};
    panel.weather = tokyo(time.now());
    auto view = card();
    view->show();
    // The fade needs a window that is really on screen, so the test stops here if the host is
    // never exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The light texts over the dark card: the more of them shows, the brighter the card.
    const auto light = [&view] {
        const QImage image = view->grab().toImage();
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        return sum;
    };

    // The fade is given 3 seconds, which makes 3000 ms its end below.
    view->setStyle(WeatherStyle::sun, 3.0);
    auto *fade = view->findChild<QVariantAnimation *>();
    ASSERT_NE(fade, nullptr);
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    // The fade is moved by hand. No event loop runs between these steps, so it does not advance by
    // itself and the three measurements do not depend on the machine's speed.
    fade->setCurrentTime(0);
    const qint64 hidden = light();
    fade->setCurrentTime(300);
    const qint64 early = light();
    EXPECT_TRUE(view->findChildren<QGraphicsEffect *>().isEmpty());
    fade->setCurrentTime(3000);
    const qint64 settled = light();
    // The sums have to rise strictly: a block that appeared at once would make the first two
    // equal.
    EXPECT_LT(hidden, early);
    EXPECT_LT(early, settled);
    EXPECT_TRUE(view->findChildren<QGraphicsEffect *>().isEmpty());
    // Settled, the block paints itself and follows the clock again.
    time.advance(60s);
    EXPECT_TRUE(view->visibleTexts().contains(QStringLiteral("Updated 11 min ago")));
    // The age has gone from 10 to 11 minutes, so the picture must differ. A still left over from
    // the fade would give the same sum.
    EXPECT_NE(light(), settled);
}

TEST_F(WeatherViewTest, ThePlaceEditorReadsCoordinatesInTheCLocale)
{
    // The whole way to the weather service, which trims the name.
    QTemporaryDir directory;
    // The directory is declared before the controller that works in it, so it is removed only
    // after the controller is gone.
    ASSERT_TRUE(directory.isValid());
    WeatherController controller{time, time, nullptr, BundleInfo(), directory.path()};
    StoreWeatherPanel weather{controller};
    // A German default reads the comma as the decimal sign. If the fields followed it, "52,52"
    // would be accepted and "47.37" would not.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto view = card(WeatherStyle::conditions, &weather);
    view->show();
    const QString message = QStringLiteral("Enter decimal coordinates: latitude −90 to 90, longitude −180 to 180.");
    // "nan" and "inf" parse as numbers, so a successful conversion is not enough and the range has
    // to be checked as well. 90.0001 lies just past the limit. The last pair stays in the fields
    // after the loop, and the button check that follows relies on it.
    const struct
    {
        const char *latitude;
        const char *longitude;
    } refused[] = {{"52,52", "13.41"}, {"abc", "1"}, {"90.0001", "0"}, {"0", "-180.5"},
                   {"nan", "0"},       {"inf", "0"}, {"1 000", "0"},   {"", "5"}};
    for (const auto &r : refused) {
        view->latitudeField()->setText(QString::fromUtf8(r.latitude));
        view->longitudeField()->setText(QString::fromUtf8(r.longitude));
        // Return in a coordinate field saves even while the button is disabled.
        Q_EMIT view->longitudeField()->returnPressed();
        EXPECT_EQ(view->inputError(), message) << r.latitude << " " << r.longitude;
        EXPECT_TRUE(view->visibleTexts().contains(message));
        EXPECT_FALSE(controller.hasLocation());
    }
    EXPECT_FALSE(view->useCoordinatesButton()->isEnabled()) << "an empty latitude disables the button";

    view->nameField()->setText(QStringLiteral(" <b>Home</b> "));
    view->latitudeField()->setText(QStringLiteral("  47.37\n"));
    view->longitudeField()->setText(QStringLiteral("8.54"));
    EXPECT_TRUE(view->useCoordinatesButton()->isEnabled());
    // click() does nothing on a disabled button, so the check above has to hold for the place to
    // be saved.
    view->useCoordinatesButton()->click();
    // The locale goes back before the next ASSERT, which leaves the test when it fails and would
    // pass German on to later tests.
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(controller.hasLocation());
    // The comparison can be exact, because the text and the literal convert to the same nearest
    // double.
    EXPECT_EQ(controller.selection()->latitude, 47.37);
    EXPECT_EQ(controller.selection()->longitude, 8.54);
    EXPECT_EQ(controller.selection()->name, QStringLiteral("<b>Home</b>"));
    EXPECT_EQ(view->inputError(), std::nullopt);
    EXPECT_FALSE(view->editor()->isVisibleTo(view.get())) << "a saved place closes the editor";

    // The name that looks like markup is shown as written.
    const QStringList texts = view->visibleTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Refresh to get current conditions for <b>Home</b>.")));
    // By default a QLabel guesses the format and would render this name as bold text without its
    // tags.
    for (const QLabel *label : view->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    // Opening the editor shows the place as stored.
    view->toggleEditing();
    EXPECT_EQ(view->locationButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(view->latitudeField()->text(), QStringLiteral("47.37"));
    EXPECT_EQ(view->longitudeField()->text(), QStringLiteral("8.54"));

    // Removing the place also empties the fields and opens the editor again, so the old
    // coordinates cannot be saved by accident.
    view->removeLocation();
    EXPECT_FALSE(controller.hasLocation());
    EXPECT_TRUE(view->latitudeField()->text().isEmpty());
    EXPECT_TRUE(view->editor()->isVisibleTo(view.get()));
}
