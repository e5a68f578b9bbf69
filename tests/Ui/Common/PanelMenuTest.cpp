/*
 * Checks that menus opened from the panel keep dark colours while the desktop is light. The
 * fixture swaps the application palette for a light one around each test, so a menu that merely
 * inherited its colours would fail. Palettes are read through expectDark, and one menu is also
 * drawn into an image.
 */
#include "Ui/Common/PanelMenu.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The desktop's light appearance, which the panel's menus must not take on.
QPalette lightDesktop()
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        light.setColor(role, Qt::black);
    return light;
}

void expectDark(const QMenu &menu, const char *what)
{
    const QPalette colors = menu.palette();
    EXPECT_LT(colors.color(QPalette::Window).lightnessF(), 0.2) << what;
    EXPECT_LT(colors.color(QPalette::Base).lightnessF(), 0.2) << what;
    EXPECT_GT(colors.color(QPalette::WindowText).lightnessF(), 0.9) << what;
    EXPECT_GT(colors.color(QPalette::Text).lightnessF(), 0.9) << what;
    EXPECT_GT(colors.color(QPalette::PlaceholderText).lightnessF(), 0.9) << what << ": field hints read";
    // Disabled text is told apart by its opacity, not its lightness, so alpha is what is measured
    // here.
    const QColor disabled = colors.color(QPalette::Disabled, QPalette::Text);
    EXPECT_LT(disabled.alphaF(), 0.5) << what << ": disabled entries read as disabled";
}

class PanelMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The palette belongs to the whole application, so it has to be saved before it is
        // replaced, and restored for the tests that follow.
        m_saved = QApplication::palette();
        QApplication::setPalette(lightDesktop());
    }
    void TearDown() override { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

} // namespace

TEST_F(PanelMenuTest, MenusFromThePanelStayDarkOnALightDesktop)
{
    std::unique_ptr<QMenu> menu(PanelMenu::make(nullptr));
    expectDark(*menu, "a panel menu");

    // Drawn, the menu is a dark box, not the desktop's light one.
    menu->addAction(QStringLiteral("Today"));
    // Polishing comes before sizeHint(), since the style may still change the font and metrics the
    // size is computed from.
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    QImage image(menu->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    menu->render(&image);
    // Three pixels above the bottom edge, to read the background rather than the entry's text.
    const QColor inside = image.pixelColor(image.width() / 2, image.height() - 3);
    EXPECT_LT(inside.lightnessF(), 0.3) << "drawn background";
}

TEST_F(PanelMenuTest, SubmenusOfPlaybackActionsAreDarkToo)
{
    PanelMenu::Entry speed;
    speed.title = QStringLiteral("Playback speed");
    PanelMenu::Entry normal;
    normal.title = QStringLiteral("1×");
    normal.checked = true;
    normal.run = [] {};
    // The list takes a copy, so the child entry must be complete by now.
    speed.children = {normal};
    std::unique_ptr<QMenu> menu(PanelMenu::make({speed}, nullptr));
    expectDark(*menu, "playback actions");
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu *submenu = menu->actions().first()->menu();
    // Stops here on null, because the next line dereferences the submenu.
    ASSERT_NE(submenu, nullptr);
    expectDark(*submenu, "playback speed");
}
