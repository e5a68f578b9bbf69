/*
 * Paints the weather card and the lock screen summary into images and counts pixels to tell
 * whether they drew anything, and checks the daylight arc's geometry and the summary's wording by
 * value. The fixture shares one clock, one panel and one host window. A card test fills the panel
 * first, then render() builds a new view on it, paints the host and deletes the view. The pixel
 * limits are lower bounds on ink, not a comparison with stored pictures.
 */
#include "TestSupport/Store/PlainWeatherPanel.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Weather/DaylightArc.h"
#include "Ui/Weather/WeatherSummary.h"
#include "Ui/Weather/WeatherView.h"

#include <QtCore/QDir>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rendered cards go to this directory when it is set, so they can be looked at.
void keep(const QImage &image, const char *name)
{
    // An unset and an empty variable both give an empty array, so an ordinary run writes nothing.
    // The result of save() is dropped, so a picture that cannot be written does not fail a test.
    const QByteArray directory = qgetenv("TESSARYN_SCREENSHOT_DIR");
    if (!directory.isEmpty())
        image.save(
            QDir(QString::fromLocal8Bit(directory)).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Fixed colours keep the pixel counts independent of the desktop's theme. The backgrounds reach at
// most 0x3a, or 58 of 255, well under the limit of 140 in brightPixels(), while white text lies
// above it.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    palette.setColor(QPalette::Link, QColor(0x4d, 0xa3, 0xff));
    return palette;
}

// Everything is derived from the given time, so the same clock gives the same picture.
WeatherState forecast(const QDateTime &now)
{
    const QTimeZone zone("America/New_York");
    WeatherState state;
    state.locationName = QStringLiteral("New York");
    state.temperature = 4.6;
    state.condition = QStringLiteral("Light rain");
    state.symbol = QStringLiteral("cloud.rain.fill");
    state.updatedAt = now.addSecs(-420);
    state.available = true;
    state.apparentTemperature = 1.2;
    state.humidity = 81;
    state.windSpeed = 18.4;
    state.timeZoneIdentifier = QStringLiteral("America/New_York");
    // Integer division drops the minutes: at 18:25 the list would start at 18:00.
    const QDateTime hour = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() / 3600 * 3600, Qt::UTC);
    const char *symbols[] = {"cloud.rain.fill", "cloud.fill", "cloud.sun.fill", "sun.max.fill"};
    for (int i = 0; i < 24; ++i)
        state.hourly.append(WeatherHour{hour.addSecs(3600 * i), 3.0 + (i % 8) * 0.7, QStringLiteral("Light rain"),
                                        QString::fromLatin1(symbols[(i / 3) % 4]), double((i * 13) % 90)});
    // Days are counted in New York, because the UTC date can run ahead: 02:00 UTC on the 15th is
    // still 21:00 on the 14th there.
    const QDate today = now.toTimeZone(zone).date();
    const double lows[] = {1, -2, 0, 3, 5, 2, -1};
    const double highs[] = {7, 4, 6, 11, 12, 8, 5};
    for (int i = 0; i < 7; ++i) {
        WeatherDay day;
        day.date = QDateTime(today.addDays(i), QTime(12, 0), zone);
        day.minimum = lows[i];
        day.maximum = highs[i];
        day.condition = QStringLiteral("Overcast");
        day.symbol = QString::fromLatin1(symbols[i % 4]);
        day.precipitationProbability = double((i * 17) % 100);
        day.sunrise = QDateTime(today.addDays(i), QTime(7, 12), zone);
        day.sunset = QDateTime(today.addDays(i), QTime(16, 29), zone);
        // 9 h 17 min in seconds, which agrees with 7:12 to 16:29.
        day.daylightDuration = 33420;
        state.daily.append(day);
    }
    return state;
}

// Pixels brighter than the dark window in a band of the image.
int brightPixels(const QImage &image, const QRect &band)
{
    // QRect's right() and bottom() are inclusive, hence <= in both loops. The band has to lie
    // inside the image, since pixel() has no valid result outside it.
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(image.pixel(x, y)) > 140)
                ++count;
    return count;
}

class WeatherRenderingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.setPalette(darkPalette());
        host.setAutoFillBackground(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QImage render(WeatherStyle style, QSize size = QSize(560, 1000))
    {
        host.resize(size);
        // The view is created while the host is hidden, so host.show() shows it too. A child added
        // to a visible window would need a show() of its own.
        auto *view = new WeatherView(panel, style, std::nullopt, time, time, nullptr, &host);
        view->setGeometry(QRect(QPoint(20, 20), size - QSize(40, 40)));
        host.show();
        QImage image(size, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::transparent);
        host.render(&image);
        host.hide();
        // Deleting the view takes it out of the host; left there, it would be painted again under
        // the next card.
        delete view;
        return image;
    }

    VirtualTime time{QDateTime(QDate(2026, 12, 14), QTime(18, 0), Qt::UTC)}; // 13:00 in New York
    PlainWeatherPanel panel;
    QWidget host;
};

} // namespace

TEST(DaylightArcTest, TheSunSitsWhereTheElapsedPartEnds)
{
    const QSizeF size(200, 40);
    // Up to sunrise nothing has elapsed and the mark rests on the arc's left foot, at (0, 40)
    // because y grows downwards. NaN needs its own case, as it compares false with every bound.
    for (const double before : {-0.2, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(DaylightArc::elapsed(size, before).isEmpty()) << before;
        EXPECT_EQ(DaylightArc::markCentre(size, before), QPointF(0, 40)) << before;
    }
    // Past the end the fraction is held at 1, so 1.5 puts the mark on the right foot.
    const QPointF end = DaylightArc::markCentre(size, 1.5);
    EXPECT_NEAR(end.x(), 200, 0.01);
    EXPECT_NEAR(end.y(), 40, 0.01);
    const QPointF top = DaylightArc::markCentre(size, 0.5);
    EXPECT_NEAR(top.x(), 100, 0.5);
    EXPECT_NEAR(top.y(), 0, 0.5) << "the arch touches the top edge at its middle";
}

TEST(WeatherSummaryTextTest, EventDaysAndZonesAreThePlaces)
{
    const QLocale english(QStringLiteral("en_US"));
    const QString zone = QStringLiteral("Asia/Tokyo");
    // 20:00 UTC on the 13th is already the 14th in Tokyo.
    const QDateTime asOf(QDate(2026, 12, 13), QTime(20, 0), Qt::UTC);
    // Both times fall on the 14th in Tokyo, at 16:00 and 05:00. Compared by UTC date, the event
    // would be tomorrow.
    EXPECT_EQ(WeatherSummary::eventDay(QDateTime(QDate(2026, 12, 14), QTime(7, 0), Qt::UTC), asOf, zone, english),
              QStringLiteral("Today"));
    // 22:00 UTC is 07:00 on the 15th in Tokyo, so the day rolls over although the UTC date is
    // still the 14th.
    EXPECT_EQ(WeatherSummary::eventDay(QDateTime(QDate(2026, 12, 14), QTime(22, 0), Qt::UTC), asOf, zone, english),
              QStringLiteral("Tomorrow"));
    EXPECT_EQ(WeatherSummary::eventDay(QDateTime(QDate(2026, 12, 16), QTime(7, 0), Qt::UTC), asOf, zone, english),
              QStringLiteral("Wed, Dec 16"));
    EXPECT_EQ(WeatherSummary::zoneLabel(asOf, zone), QStringLiteral("JST"));
    // ICU puts a narrow no-break space before the day period.
    EXPECT_EQ(WeatherSummary::hourText(QDateTime(QDate(2026, 12, 14), QTime(6, 0), Qt::UTC), zone, english)
                  .replace(QChar(0x202F), u' '),
              QStringLiteral("3 PM"));
    // Rounding halves away from zero would give 1% here; 1.5 gives 2% under both rules.
    EXPECT_EQ(WeatherSummary::percentText(0.5, english), QStringLiteral("0%")) << "ties go to even";
    EXPECT_EQ(WeatherSummary::percentText(1.5, english), QStringLiteral("2%"));
    // A value above 100 is shown as missing, not cut to 100%.
    EXPECT_EQ(WeatherSummary::percentText(150, english), QStringLiteral("—"));
}

TEST_F(WeatherRenderingTest, TheCardDrawsEachOfItsStates)
{
    panel.chosen = WeatherPanel::Place{40.71, -74.01, QStringLiteral("New York")};
    panel.weather = forecast(time.now());
    for (const auto &[style, name] : {std::pair{WeatherStyle::conditions, "weather-card-conditions"},
                                      std::pair{WeatherStyle::sun, "weather-card-sun"},
                                      std::pair{WeatherStyle::precipitation, "weather-card-precipitation"}}) {
        const QImage image = render(style);
        keep(image, name);
        EXPECT_GT(brightPixels(image, QRect(40, 40, 480, 200)), 500) << name << ": the header and summary have ink";
        EXPECT_GT(brightPixels(image, QRect(40, 500, 480, 300)), 300) << name << ": the forecast list has ink";
    }

    // The place stays chosen while the forecast is emptied. No publish() is needed between these
    // steps, because each render() builds a new view from the panel.
    panel.weather = WeatherState{};
    panel.loading = true;
    keep(render(WeatherStyle::conditions, QSize(560, 300)), "weather-card-loading");
    panel.loading = false;
    panel.error = QStringLiteral("Open-Meteo is unavailable (HTTP 503). Try again later.");
    const QImage error = render(WeatherStyle::conditions, QSize(560, 300));
    keep(error, "weather-card-error");
    int orange = 0;
    for (int y = 0; y < error.height(); ++y)
        for (int x = 0; x < error.width(); ++x) {
            const QColor pixel = error.pixelColor(x, y);
            // The comparison adds 0 or 1. White text fails on blue and the palette's link colour
            // fails on red, so neither counts as orange.
            orange += pixel.red() > 200 && pixel.green() > 100 && pixel.green() < 190 && pixel.blue() < 80;
        }
    EXPECT_GT(orange, 50) << "the error line is orange";

    panel.error.reset();
    panel.chosen.reset();
    keep(render(WeatherStyle::conditions, QSize(560, 520)), "weather-card-no-place");
}

TEST_F(WeatherRenderingTest, TheLockScreenSummaryDrawsEachStyleCompactly)
{
    const WeatherState state = forecast(time.now());
    for (const auto &[style, name] : {std::pair{WeatherStyle::conditions, "lock-weather-conditions"},
                                      std::pair{WeatherStyle::sun, "lock-weather-sun"},
                                      std::pair{WeatherStyle::precipitation, "lock-weather-precipitation"}}) {
        WeatherSummary summary(state, WeatherWidgetData(state, style, time.now()), true, false);
        summary.resize(220, 130);
        QImage image(summary.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        // DrawChildren alone leaves out the widget's background, so the black fill stays behind
        // the content. A light background would count as bright pixels by itself.
        summary.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        keep(image, name);
        EXPECT_GT(brightPixels(image, image.rect()), 200) << name;
    }
}
