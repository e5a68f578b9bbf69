/*
 * Checks the weather page in two respects: when its card exists and what state it starts in, and
 * whether the card stays readable in a light and a dark window. The first test works the page's
 * controls and compares the described rows, the saved file and the card's getters. The second
 * renders the window to an image and measures its pixels. Both use the shared fixture under
 * another name, with nothing added.
 */
#include "Ui/Settings/Pages/WeatherPage.h"

#include "SettingsPageFixture.h"
#include "Store/Store.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Weather/WeatherView.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

using WeatherPageTest = SettingsPageFixture;

} // namespace

// The card is made when weather is switched on and dropped when it is switched off. A card pointer
// is therefore good only until the next switch, and the test asks the page again each time.
TEST_F(WeatherPageTest, TheCardShowsOnlyWhileWeatherIsOnAndStartsAfreshEachTime)
{
    open(SettingsPage::weather);
    const QStringList off{
        "# Weather widget",
        "Toggle Enable weather: off",
        "Picker Weather widget style: Conditions",
        "Note: Choose a location before any weather request. Device location is optional.",
    };
    EXPECT_EQ(describe(view().page()), off);
    EXPECT_EQ(page<WeatherPage>().card(), nullptr);

    // The style can be chosen and is saved while weather is off.
    auto *style = view().page()->findChild<SettingsPicker *>();
    ASSERT_NE(style, nullptr);
    // Emitting activated stands in for a user's pick, as setCurrentIndex does not send that
    // signal. Index 1 is saved as "sun", and index 2 below is precipitation.
    Q_EMIT style->comboBox()->activated(1);
    EXPECT_EQ(savedJson().value(QStringLiteral("weatherStyle")).toString(), QStringLiteral("sun"));

    auto *enable = view().page()->findChild<SettingsToggle *>();
    ASSERT_NE(enable, nullptr);
    enable->button()->click();
    EXPECT_TRUE(savedJson().value(QStringLiteral("enableWeather")).toBool());
    WeatherView *card = page<WeatherPage>().card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(describe(view().page()).last(), QStringLiteral("Weather card"));
    EXPECT_EQ(card->style(), WeatherStyle::sun);
    EXPECT_FALSE(card->isEditingLocation());
    EXPECT_TRUE(card->nameField()->text().isEmpty());
    EXPECT_TRUE(card->latitudeField()->text().isEmpty());
    EXPECT_FALSE(card->inputError().has_value());

    // A new style reaches the card as it stands.
    Q_EMIT style->comboBox()->activated(2);
    EXPECT_EQ(card->style(), WeatherStyle::precipitation);

    // Started editing, switched off and on again: a new card in its first state.
    card->toggleEditing();
    ASSERT_TRUE(card->isEditingLocation());
    enable->button()->click();
    EXPECT_EQ(page<WeatherPage>().card(), nullptr);
    // Only the number of lines is compared, since the style picked in the meantime may change the
    // picker's line.
    EXPECT_EQ(describe(view().page()).size(), off.size());
    enable->button()->click();
    ASSERT_NE(page<WeatherPage>().card(), nullptr);
    EXPECT_FALSE(page<WeatherPage>().card()->isEditingLocation());
}

TEST_F(WeatherPageTest, TheCardDrawsLightTextsOnItsOwnDarkBodyInALightOrDarkWindow)
{
    // The page is built first and the window takes its appearance after, as when the desktop
    // switches or the control server draws the page in its dark appearance.
    change([](Preferences &p) { p.enableWeather = true; });
    for (const bool darkWindow : {false, true}) {
        open(SettingsPage::weather);
        if (darkWindow)
            m_window->setPalette(PanelMenu::palette(m_window->palette()));
        WeatherView *card = page<WeatherPage>().card();
        ASSERT_NE(card, nullptr);
        LockLabel *title = nullptr;
        for (LockLabel *label : card->findChildren<LockLabel *>()) {
            if (label->text() == QStringLiteral("Weather"))
                title = label;
        }
        ASSERT_NE(title, nullptr);
        // Lets pending layout and palette changes take effect before the label's place is measured
        // and the window is drawn.
        QCoreApplication::processEvents();
        ASSERT_TRUE(title->isVisible());

        const QImage drawn = m_window->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        // The image is in device pixels and the label in logical ones. At a ratio of 2, a label at
        // (10, 20) sized 60 by 16 covers 120 by 32 pixels from (20, 40).
        const QRect area(title->mapTo(m_window.get(), QPoint(0, 0)) * ratio, title->size() * ratio);
        double lightest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Letters fill only part of the label and their edges blend into the background, so
            // the lightest pixel stands for the text colour.
            for (int x = area.left(); x <= area.right(); ++x)
                lightest = std::max(lightest, double(drawn.pixelColor(x, y).lightnessF()));
        }
        // Samples the card's body just outside the label, 4 pixels up and left of its corner: (16,
        // 36) for an area starting at (20, 40).
        const double fill = drawn.pixelColor(area.topLeft() - QPoint(4, 4)).lightnessF();
        // Lightness runs from 0 to 1. The same two limits hold in both rounds, so neither body nor
        // title may follow the window's palette.
        EXPECT_LT(fill, 0.3) << "dark card, dark window " << darkWindow;
        EXPECT_GT(lightest, 0.8) << "light title, dark window " << darkWindow;
    }
}
