#include "Ui/Control/DevelopmentWindows.h"

#include "Platform/Simulated/SimulatedDisplays.h"
#include "Ui/Notch/MivoNotchPanel.h"
#include "Ui/Notch/MivoPanelTrackingView.h"
#include "Ui/Notch/NotchPanelController.h"
#include "Ui/Notch/NotchView.h"
#include "TestSupport/Store/StoreFixture.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

using namespace std::chrono_literals;

namespace {

// A built-in 1512 by 982 display at 2x with a 192 by 38 camera housing in the middle of its top.
DisplayDescription notchedDisplay()
{
    DisplayDescription d;
    d.id = 1;
    d.uuid = QStringLiteral("6F1C2A3B-0000-4000-8000-000000000001");
    d.name = QStringLiteral("Built-in Display");
    d.isBuiltIn = true;
    d.frame = QRectF(0, 0, 1512, 982);
    d.visibleFrame = d.frame.adjusted(0, 38, 0, 0);
    d.scale = 2;
    d.safeAreaTopInset = 38;
    d.auxiliaryTopLeftArea = QRectF(0, 0, 660, 38);
    d.auxiliaryTopRightArea = QRectF(852, 0, 660, 38);
    return d;
}

// The notch panel of a started store and panel controller, as the control server lists it.
class DevelopmentWindowsTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        m_host.displays().setScreens({notchedDisplay()}, 1);
        startStore();
        m_controller = std::make_unique<NotchPanelController>(*m_store);
        m_controller->pointerLocation = [] { return QPoint(-5000, -5000); };
        m_controller->start();
    }

    void TearDown() override
    {
        m_controller.reset();
        m_store.reset();
        // Retired panels are deleted on a later turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The listed window of the display's notch panel; none when it is not listed.
    std::optional<DevelopmentSnapshot::Window> panelWindow() const
    {
        const MivoNotchPanel *panel = m_controller->panel(1);
        if (!panel)
            return std::nullopt;
        for (const DevelopmentSnapshot::Window &window : DevelopmentWindows::visible()) {
            if (window.contentView == panel->content())
                return window;
        }
        return std::nullopt;
    }

    NotchView *hosted() const
    {
        const MivoNotchPanel *panel = m_controller->panel(1);
        const auto *tracking = panel ? qobject_cast<MivoPanelTrackingView *>(panel->content()) : nullptr;
        return tracking ? tracking->hosting() : nullptr;
    }

    std::unique_ptr<NotchPanelController> m_controller;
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
