#include "Ui/Control/DevelopmentWindows.h"

#include "NotchPanelFixture.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The notch panel of a started store and panel controller, as the control server lists it.
class DevelopmentWindowsTest : public NotchPanelFixture
{
protected:
    // On the display at 2x, without a session report.
    void SetUp() override
    {
        DisplayDescription display = notchedDisplay();
        display.scale = 2;
        startPanel(display);
    }

    // The listed window of the display's notch panel; none when it is not listed.
    std::optional<DevelopmentSnapshot::Window> panelWindow() const
    {
        const NotchPanel *notch = panel();
        if (!notch)
            return std::nullopt;
        for (const DevelopmentSnapshot::Window &window : DevelopmentWindows::visible()) {
            if (window.contentView == notch->content())
                return window;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(DevelopmentWindowsTest, ANotchPanelReportsItsHostedContentHiddenWhileItIsAnIdleSliver)
{
    // Collapsed and idle: the 3-point sliver, whose window and tracking view stay up while the
    // notch view inside is hidden.
    ASSERT_TRUE(m_store->hidesCompactWhenIdle());
    ASSERT_NE(hosted(), nullptr);
    ASSERT_TRUE(hosted()->isHidden());
    auto window = panelWindow();
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->height, 3);
    EXPECT_TRUE(window->listed);
    EXPECT_EQ(window->contentHidden, std::optional<bool>(true));

    // Expanded, the content is shown.
    m_store->expand();
    m_time.runPending();
    m_time.advance(1s);
    ASSERT_FALSE(hosted()->isHidden());
    window = panelWindow();
    ASSERT_TRUE(window.has_value());
    EXPECT_GT(window->height, 3);
    EXPECT_EQ(window->contentHidden, std::optional<bool>(false));

    // Collapsed again, it is hidden once the panel has shrunk back to the sliver.
    m_store->collapse();
    m_time.runPending();
    m_time.advance(1s);
    ASSERT_TRUE(hosted()->isHidden());
    window = panelWindow();
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->height, 3);
    EXPECT_EQ(window->contentHidden, std::optional<bool>(true));
}

TEST_F(DevelopmentWindowsTest, OnlyNotchPanelsReportWhetherTheirContentIsHidden)
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("Tessaryn"));
    other.resize(200, 100);
    other.show();
    bool found = false;
    for (const DevelopmentSnapshot::Window &window : DevelopmentWindows::visible()) {
        if (window.contentView != &other)
            continue;
        found = true;
        EXPECT_TRUE(window.listed);
        EXPECT_FALSE(window.contentHidden.has_value());
    }
    EXPECT_TRUE(found);
}
