#include "Ui/Settings/SettingsWindowFrame.h"

#include "Pages/SettingsPageFixture.h"
#include "Ui/Settings/TessarynSettingsRoot.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The area a window may take on a screen: its logical size, less a desktop panel along the top.
QRect availableOn(QSize logical, int panel = 27) { return QRect(QPoint(0, panel), logical - QSize(0, panel)); }

class SettingsWindowFrameTest : public SettingsPageFixture
{ };

} // namespace

TEST(SettingsWindowFrame, TheWindowFitsTheAvailableAreaAtAnyScale)
{
    const struct
    {
        const char *name;
        QRect available;
    } cases[] = {
        // 1920 by 1080 pixels at a scale of 2 is 960 by 540 logical pixels.
        {"1080p at 2x", availableOn(QSize(960, 540))},
        {"1080p at 1.5x", availableOn(QSize(1280, 720))},
        {"768p at 1x, panel on the left", QRect(48, 0, 1366 - 48, 768)},
        {"4K at 2x", availableOn(QSize(1920, 1080))},
        {"a tiny screen", availableOn(QSize(600, 400))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = SettingsWindowFrame::fitted(c.available);
        // With the window manager's title bar and borders, the window stays within the area.
        EXPECT_TRUE(c.available.contains(frame.marginsAdded(SettingsWindowFrame::Decoration)))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.center(), c.available.marginsRemoved(SettingsWindowFrame::Decoration).center());
        const QSize minimum = SettingsWindowFrame::minimum(c.available);
        EXPECT_LE(minimum.width(), frame.width());
        EXPECT_LE(minimum.height(), frame.height());
    }
    // Where there is room, the window opens at its preferred size.
    EXPECT_EQ(SettingsWindowFrame::fitted(availableOn(QSize(1920, 1080))).size(), SettingsWindowFrame::Preferred);
    EXPECT_EQ(SettingsWindowFrame::fitted(availableOn(QSize(960, 540))).size(),
              QSize(800, 540 - 27 - SettingsWindowFrame::Decoration.top() - SettingsWindowFrame::Decoration.bottom()));
}

TEST_F(SettingsWindowFrameTest, OnboardingAndEveryPageFitASmallScreenAndScroll)
{
    // The settings window's content on a 1080p screen at a scale of 2: onboarding first, then the
    // settings once it is done.
    const QRect available = availableOn(QSize(960, 540));
    const QRect frame = SettingsWindowFrame::fitted(available);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new TessarynSettingsRoot(store(), nullptr, &window);
    layout->addWidget(root);
    window.setMinimumSize(SettingsWindowFrame::minimum(available));
    window.resize(frame.size());
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(root->page(), TessarynSettingsRoot::Page::onboarding);
    EXPECT_LE(window.minimumSizeHint().height(), frame.height()) << "onboarding needs no taller window";
    EXPECT_LE(window.minimumSizeHint().width(), frame.width());
    EXPECT_EQ(window.size(), frame.size());

    change([](Preferences &p) { p.completedOnboarding = true; });
    QCoreApplication::processEvents();
    ASSERT_EQ(root->page(), TessarynSettingsRoot::Page::settings);
    EXPECT_LE(window.minimumSizeHint().height(), frame.height()) << "the settings need no taller window";
    EXPECT_EQ(window.size(), frame.size());
    auto *settings = root->findChild<SettingsView *>();
    ASSERT_NE(settings, nullptr);
    // Every page is reachable in the smaller window: the form scrolls where the page is taller.
    for (int row = 0; row < settings->sidebar()->count(); ++row) {
        settings->sidebar()->item(row)->setSelected(true);
        QCoreApplication::processEvents();
        QScrollArea *form = settings->form();
        SCOPED_TRACE(settings->sidebar()->item(row)->text().toStdString());
        EXPECT_LE(form->height(), frame.height());
        if (settings->page()->height() > form->viewport()->height()) {
            EXPECT_GT(form->verticalScrollBar()->maximum(), 0) << "a taller page scrolls";
        }
    }
}
