/*
 * Builds the whole lock screen view over a store with simulated time and host, then checks which
 * rows exist, how they are laid out and how they look when painted. Preferences go into the store
 * before the view is made; later changes go through the store too, and the tests read the view
 * straight afterwards, so it has to follow without waiting. Sizes and positions are read after a
 * render or grab, because only then has the layout been applied. Pixel checks work on the
 * resulting images.
 */
#include "Ui/LockScreen/LockScreenView.h"

#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/Weather/WeatherController.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/Store/StoreFixture.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/LockScreen/LockCalendarSection.h"
#include "Ui/LockScreen/LockSurfaceStyle.h"
#include "Ui/LockScreen/LockSystemSection.h"
#include "Ui/LockScreen/LockWeatherSection.h"
#include "Ui/Media/MediaDetails.h"
#include "Ui/Media/MediaSurface.h"
#include "Ui/Media/ScrollingMediaText.h"

#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class LockScreenViewTest : public StoreFixture
{
protected:
    LockScreenViewTest()
    {
        makeDataDirectory();
        makeStore();
    }
    // This body runs before the base class releases its members, so the store is stopped while the
    // clock and host are still there. Views made by a test are locals of its body and are gone by
    // then.
    ~LockScreenViewTest() override { m_store->stop(); }

    // The preferences are set first, so the view is built with them and not changed into them
    // afterwards. The view works on the fixture's store and must not outlive it.
    std::unique_ptr<LockScreenView> makeView(const Preferences &preferences)
    {
        m_store->setPreferences(preferences);
        return std::make_unique<LockScreenView>(*m_store, m_store->weatherReadings(), m_time, m_time,
                                                &m_host.workspace());
    }

    // The order of the arguments is media, calendar, weather, battery, focus, bluetooth. The other
    // preferences keep their defaults, on which some tests rely, such as the "glass" style and the
    // motion of 0.22.
    static Preferences withSwitches(bool media, bool calendar, bool weather, bool battery, bool focus, bool bluetooth)
    {
        Preferences preferences;
        preferences.enableMedia = media;
        preferences.enableCalendar = calendar;
        preferences.enableWeather = weather;
        preferences.enableBattery = battery;
        preferences.enableFocus = focus;
        preferences.enableBluetooth = bluetooth;
        return preferences;
    }
};

} // namespace

TEST_F(LockScreenViewTest, RowsFollowTheirSwitches)
{
    auto view = makeView(withSwitches(true, true, true, true, true, true));
    ASSERT_NE(view->mediaSurface(), nullptr);
    EXPECT_TRUE(view->mediaSurface()->locked());
    EXPECT_FALSE(view->mediaSurface()->condensed());
    ASSERT_NE(view->calendarSection(), nullptr);
    ASSERT_NE(view->weatherSection(), nullptr);
    ASSERT_NE(view->systemSection(), nullptr);
    EXPECT_EQ(view->systemSection()->items().size(), 3);

    // Both halves of the middle row side by side, 18 apart, tops aligned.
    ViewRendering::renderOnPanel(*view, QSize(460, 600));
    // QRect::right() is left + width - 1, hence the extra - 1 in the gap. At 460 wide the insets
    // leave 424 and the gap 406, which is 203 for each half; the tolerance of one pixel allows for
    // an odd remainder.
    const QRect calendar = view->calendarSection()->geometry();
    const QRect weather = view->weatherSection()->geometry();
    EXPECT_EQ(weather.left() - calendar.right() - 1, 18);
    EXPECT_EQ(weather.top(), calendar.top());
    EXPECT_LE(std::abs(weather.width() - calendar.width()), 1);
    // Rows top to bottom: media, middle, system.
    EXPECT_LT(view->mediaSurface()->geometry().bottom(), view->middleRow()->geometry().top());
    EXPECT_LT(view->middleRow()->geometry().bottom(), view->systemSection()->geometry().top());
}

TEST_F(LockScreenViewTest, SingleSectionsFillTheirRows)
{
    // One section from the middle row and one item from the system row: each takes the whole width
    // that would otherwise be shared.
    auto view = makeView(withSwitches(false, false, true, false, true, false));
    EXPECT_EQ(view->mediaSurface(), nullptr);
    EXPECT_EQ(view->calendarSection(), nullptr);
    ASSERT_NE(view->weatherSection(), nullptr);
    ASSERT_NE(view->systemSection(), nullptr);
    ASSERT_EQ(view->systemSection()->items().size(), 1);
    EXPECT_EQ(view->systemSection()->items()[0]->text(), QStringLiteral("Do Not Disturb unavailable"));

    ViewRendering::renderOnPanel(*view, QSize(460, 300));
    // Inset 18 on both sides.
    EXPECT_EQ(view->weatherSection()->width(), 460 - 36);
    EXPECT_EQ(view->systemSection()->items()[0]->width(), 460 - 36);
}

TEST_F(LockScreenViewTest, WithEverySwitchOffTheSurfaceIsEmpty)
{
    auto view = makeView(withSwitches(false, false, false, false, false, false));
    EXPECT_EQ(view->mediaSurface(), nullptr);
    EXPECT_EQ(view->middleRow(), nullptr);
    EXPECT_EQ(view->systemSection(), nullptr);
    EXPECT_TRUE(view->findChildren<LockLabel *>().isEmpty());

    // The surface alone is drawn, a rounded rectangle: its corners stay clear.
    const QImage image = ViewRendering::renderOnPanel(*view, QSize(460, 250));
    EXPECT_EQ(ViewRendering::inkCount(image, QRect(0, 0, 4, 4), 4), 0);
    // The probe holds 60 x 50 = 3000 pixels, so the surface has to cover more than five sixths of
    // it even without any content.
    EXPECT_GT(ViewRendering::inkCount(image, QRect(200, 100, 60, 50), 4), 2500);
}

TEST_F(LockScreenViewTest, PreferenceChangesRebuildRowsButKeepTheWeatherSectionForAStyleChange)
{
    Preferences preferences = withSwitches(false, true, true, false, false, false);
    auto view = makeView(preferences);
    // The pointer is kept to prove identity: a style change must restyle this very section, since
    // a rebuilt one could not animate from the old style.
    LockWeatherSection *weather = view->weatherSection();
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(weather->style(), WeatherStyle::conditions);
    ASSERT_TRUE(weather->motion());
    EXPECT_DOUBLE_EQ(*weather->motion(), 0.22);

    const struct
    {
        const char *text;
        // The match is exact, so "Sun" with a capital falls back to conditions.
        WeatherStyle style;
    } styles[] = {{"sun", WeatherStyle::sun},
                  {"precipitation", WeatherStyle::precipitation},
                  {"Sun", WeatherStyle::conditions},
                  {"", WeatherStyle::conditions}};
    for (const auto &c : styles) {
        preferences.weatherStyle = QString::fromLatin1(c.text);
        m_store->setPreferences(preferences);
        EXPECT_EQ(view->weatherSection(), weather);
        EXPECT_EQ(weather->style(), c.style) << c.text;
    }

    preferences.animationSpeed = 4;
    m_store->setPreferences(preferences);
    // From here on the section is fetched from the view again, because the test does not require
    // that the old pointer survives these changes. Speed 4 halves the 0.22 to 0.11, and reduced
    // motion then leaves no duration at all, whatever the speed.
    EXPECT_DOUBLE_EQ(*view->weatherSection()->motion(), 0.11);
    preferences.reduceMotion = true;
    m_store->setPreferences(preferences);
    EXPECT_FALSE(view->weatherSection()->motion());

    // The system's own setting reaches the section as it changes.
    m_host.workspace().setReduceMotion(true);
    EXPECT_TRUE(view->weatherSection()->systemReduceMotion());

    // Removing the neighbour changes the middle row. Whichever weather section stands there
    // afterwards must still know the system setting, although the host does not announce it again.
    preferences.enableCalendar = false;
    m_store->setPreferences(preferences);
    EXPECT_EQ(view->calendarSection(), nullptr);
    ASSERT_NE(view->weatherSection(), nullptr);
    EXPECT_TRUE(view->weatherSection()->systemReduceMotion());

    preferences.showLockScreenPrivateContent = true;
    preferences.enableCalendar = true;
    m_store->setPreferences(preferences);
    ASSERT_NE(view->calendarSection(), nullptr);
    EXPECT_TRUE(view->calendarSection()->showPrivateContent());
}

TEST_F(LockScreenViewTest, SurfaceIsCentredAtMostFiveHundredSixtyWideInTheChosenMaterial)
{
    Preferences preferences = withSwitches(false, false, false, true, false, false);
    auto view = makeView(preferences);
    EXPECT_EQ(view->surfaceStyle(), QStringLiteral("glass"));
    EXPECT_EQ(LockSurfaceStyle::material(view->surfaceStyle()), LockSurfaceStyle::Material::ultraThin);

    const QImage wide = ViewRendering::renderOnPanel(*view, QSize(800, 300));
    // The surface stops at 560 and the rest is split: (800 - 560) / 2 = 120 on each side. It
    // covers x 120 to 679, so the two probes of 110 pixels each end 10 short of it.
    EXPECT_EQ(view->surface()->width(), 560);
    EXPECT_EQ(view->surface()->x(), 120);
    EXPECT_EQ(ViewRendering::inkCount(wide, QRect(0, 0, 110, 300), 4), 0);
    EXPECT_EQ(ViewRendering::inkCount(wide, QRect(690, 0, 110, 300), 4), 0);
    const QColor thin = wide.pixelColor(400, 150);

    preferences.nowPlayingStyle = QStringLiteral("frosted");
    m_store->setPreferences(preferences);
    EXPECT_EQ(view->surfaceStyle(), QStringLiteral("frosted"));
    const QImage frosted = ViewRendering::renderOnPanel(*view, QSize(800, 300));
    // The denser material is lighter over the black body.
    EXPECT_GT(frosted.pixelColor(400, 150).red(), thin.red());

    // Unknown names fall back to the thin material, and so does "Frosted", as the comparison is
    // case-sensitive.
    EXPECT_EQ(LockSurfaceStyle::material(u"clear"), LockSurfaceStyle::Material::ultraThin);
    EXPECT_EQ(LockSurfaceStyle::material(u"Frosted"), LockSurfaceStyle::Material::ultraThin);
}

TEST_F(LockScreenViewTest, TallContentScrollsWithoutBarsFromTheTop)
{
    auto view = makeView(withSwitches(true, true, true, true, true, true));
    ViewRendering::renderOnPanel(*view, QSize(460, 120));
    QScrollArea *scroll = view->scrollArea();
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The policy only hides the bars; their range is still kept. A maximum above 0 therefore shows
    // that content reaches beyond the viewport and can be scrolled to.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the rows are taller than the panel";
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(LockScreenViewTest, TheTrackSubtitleStaysReadableOverALightDesktop)
{
    MediaState playing;
    playing.title = QStringLiteral("Blue in Green");
    playing.artist = QStringLiteral("Miles Davis");
    playing.available = true;
    playing.isPlaying = true;
    playing.duration = 337;
    // The track is applied before the view exists, so the media row is built with a title and
    // artist and not as an empty surface.
    MediaControllerTestAccess::applyRemote(m_store->media(), playing, 1);
    auto view = makeView(withSwitches(true, false, false, false, false, false));
    ASSERT_NE(view->mediaSurface(), nullptr);
    view->resize(460, 250);

    // The translucent card over a light wallpaper, as a compositor shows it.
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(208, 216, 232));
    QPainter painter(&image);
    // grab() lays out and paints the view without showing it. The subtitle's position is read only
    // after this, and as the pixmap is drawn at 0, 0, view coordinates are image coordinates.
    painter.drawPixmap(0, 0, view->grab());
    painter.end();
    const ScrollingMediaText *subtitle = view->mediaSurface()->details()->subtitleLine();
    ASSERT_EQ(subtitle->text(), QStringLiteral("Miles Davis"));
    const QRect line(subtitle->mapTo(view.get(), QPoint(0, 0)), subtitle->size());
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by
    // how bright it looks. Black gives 0 and white 1.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The brightest pixel in the line stands for the text and the darkest for the card. The start
    // values are the wrong way round on purpose: with no pixels to scan the ratio would be 0.05 /
    // 1.05, about 0.05, and the test would fail.
    double text = 0;
    double card = 1;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        for (int x = line.left(); x <= line.right(); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            text = std::max(text, l);
            card = std::min(card, l);
        }
    }
    // The WCAG contrast ratio runs from 1 for equal colours to 1.05 / 0.05 = 21 for white on
    // black; 3 is its minimum for large text.
    EXPECT_GE((text + 0.05) / (card + 0.05), 3.0) << "text " << text << " on " << card;
}
