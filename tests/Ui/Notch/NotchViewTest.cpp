#include "Ui/Notch/NotchView.h"

#include "Models/MivoPreferences.h"
#include "Services/Activities/ActivityController.h"
#include "Store/MivoStore.h"
#include "Ui/Notch/MivoCompactHUD.h"
#include "TestSupport/Store/StoreFixture.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class NotchViewTest : public StoreFixture
{
protected:
    void showHUD()
    {
        MivoHUD hud;
        hud.kind = HUDKind::notification;
        hud.title = QStringLiteral("Reminder");
        hud.symbol = QStringLiteral("bell.fill");
        m_store->activities().onHUD(hud);
        ASSERT_TRUE(m_store->hud().has_value());
    }
};

} // namespace

TEST_F(NotchViewTest, DesiredSizeOfTheCollapsedPanel)
{
    struct Case
    {
        const char *name;
        double notchWidth;
        QSizeF physical;
        bool hud;
        QSizeF expected;
    };
    const Case cases[] = {
        {"clock around a 185-point notch", 190, QSizeF(185, 38), false, QSizeF(345, 38)},
        {"clock without a notch", 190, QSizeF(0, 0), false, QSizeF(190, 32)},
        {"narrow preference still 160", 120, QSizeF(0, 0), false, QSizeF(160, 32)},
        {"negative and non-finite notch counts as none", 190, QSizeF(-20, NaN), false, QSizeF(190, 32)},
        {"HUD without a cut-out", 190, QSizeF(0, 0), true, QSizeF(310, 40)},
        {"HUD around a 200-point notch", 190, QSizeF(200, 32), true, QSizeF(440, 40)},
        {"HUD under a tall notch", 190, QSizeF(200, 44), true, QSizeF(440, 44)},
    };
    for (const Case &c : cases) {
        MivoPreferences p;
        p.notchWidth = c.notchWidth;
        MivoStore &store = startStore(p);
        if (c.hud) {
            showHUD();
        }
        EXPECT_EQ(NotchView::desiredSize(store, c.physical, std::nullopt), c.expected) << c.name;
        m_store.reset();
    }
}

TEST_F(NotchViewTest, DesiredSizeOfTheExpandedPanelFollowsTheTab)
{
    struct Case
    {
        const char *name;
        QString layout;
        std::optional<MivoTab> tab; // none: every tab switched off
        double expectedHeight;
    };
    const Case cases[] = {
        {"media", QStringLiteral("media"), MivoTab::media, 38 + 205},
        {"media in the duo layout", QStringLiteral("duo"), MivoTab::media, 38 + 240},
        {"calendar", QStringLiteral("media"), MivoTab::calendar, 38 + 235},
        {"files", QStringLiteral("media"), MivoTab::files, 38 + 260},
        {"timer", QStringLiteral("media"), MivoTab::timer, 38 + 260},
        {"no tab", QStringLiteral("media"), std::nullopt, 38 + 260},
    };
    for (const Case &c : cases) {
        MivoPreferences p;
        p.expandedLayout = c.layout;
        p.enableFileTray = true;
        p.enableTimer = true;
        if (!c.tab) {
            p.enableMedia = p.enableCalendar = p.enableFileTray = p.enableTimer = false;
        }
        MivoStore &store = startStore(p);
        if (c.tab) {
            ASSERT_TRUE(store.selectTab(*c.tab, false)) << c.name;
        }
        // Asked for the expanded size while the store is collapsed, and the other way round.
        EXPECT_EQ(NotchView::desiredSize(store, QSizeF(185, 38), true), QSizeF(440, c.expectedHeight)) << c.name;
        store.expand();
        EXPECT_EQ(NotchView::desiredSize(store, QSizeF(185, 38), std::nullopt), QSizeF(440, c.expectedHeight))
            << c.name;
        EXPECT_EQ(NotchView::desiredSize(store, QSizeF(185, 38), false), QSizeF(345, 38)) << c.name;
        m_store.reset();
    }
    // A very wide notch widens the expanded panel.
    MivoStore &store = startStore();
    EXPECT_EQ(NotchView::desiredSize(store, QSizeF(400, 38), true).width(), 480);
}

TEST_F(NotchViewTest, WithoutAGivenCutoutTheStoresMeasuredNotchCounts)
{
    MivoStore &store = startStore();
    store.setPhysicalNotchWidth(185);
    store.setPhysicalNotchHeight(38);
    EXPECT_EQ(NotchView::desiredSize(store, std::nullopt, std::nullopt), QSizeF(345, 38));
    // A simulated notch counts as a cut-out too.
    MivoPreferences p = store.preferences();
    p.simulateNotch = true;
    store.setPreferences(p);
    EXPECT_EQ(NotchView::presentationCutout(store, QSizeF(0, 0)), QSizeF(190, 32));
    EXPECT_EQ(NotchView::desiredSize(store, QSizeF(0, 0), std::nullopt), QSizeF(350, 32));
}

TEST_F(NotchViewTest, SurfaceShapeFollowsExpansionAndTheCutout)
{
    struct Case
    {
        double cornerRadius;
        bool expanded;
        double expectedRadius;
    };
    const Case cases[] = {{10, false, 10}, {10, true, 24}, {30, false, 30}, {30, true, 30}};
    for (const Case &c : cases) {
        MivoPreferences p;
        p.cornerRadius = c.cornerRadius;
        MivoStore &store = startStore(p);
        if (c.expanded) {
            store.expand();
        }
        const NotchView attached(store, QSizeF(185, 38));
        EXPECT_EQ(attached.surfaceShape().radius, c.expectedRadius);
        EXPECT_FALSE(attached.surfaceShape().floating);
        const NotchView floating(store, QSizeF(0, 0));
        EXPECT_TRUE(floating.surfaceShape().floating);
        m_store.reset();
    }
}

TEST_F(NotchViewTest, DrawsTheBlackBodyAndTheHUDWhileCollapsed)
{
    MivoStore &store = startStore();
    NotchView view(store, QSizeF(192, 38));
    view.resize(432, 40);
    EXPECT_EQ(view.compactHUD(), nullptr);

    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The body is opaque black in the middle and leaves the lower corners clear (the panel is
    // see-through there).
    EXPECT_EQ(image.pixelColor(216, 20), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 39).alpha(), 0);
    EXPECT_EQ(image.pixelColor(430, 39).alpha(), 0);

    showHUD();
    MivoCompactHUD *hud = view.compactHUD();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->hud().title, QStringLiteral("Reminder"));
    EXPECT_EQ(hud->centerGap(), 192);
    EXPECT_EQ(hud->geometry(), QRect(18, 0, 432 - 36, 40));

    // Expanded panels do not show the compact HUD.
    store.expand();
    EXPECT_EQ(view.compactHUD(), nullptr);
}
