#include "Platform/Linux/X11ActiveWindow.h"

#include "DesktopPeers.h"
#include "TestSupport/App/AppProcess.h"
#include "X11Desktop.h"
#include "X11TestDisplay.h"

#include <gtest/gtest.h>

// The window in front as a real window manager (openbox) announces it on a test's own X server,
// with other programs' windows opened, activated and made full-screen from outside.

namespace {

using Front = std::optional<Workspace::FrontmostWindow>;

class X11ActiveWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_PEER_PROGRAM(X11TestServer::available(), "Xvfb");
        TESSARYN_NEED_PEER_PROGRAM(X11WindowManager::available(), "openbox");
        QString why;
        ASSERT_TRUE(m_server.start(&why, QStringLiteral("1024x768x24"))) << why.toStdString();
    }

    bool startWindowManager()
    {
        QString why;
        const bool started = m_windowManager.start(m_server.display(), &why);
        EXPECT_TRUE(started) << why.toStdString();
        m_desktop = std::make_unique<X11Desktop>(m_server.display());
        return started && m_desktop->isConnected();
    }

    static bool becomes(const X11ActiveWindow &watch, const Front &expected)
    {
        return AppProcess::waitUntil([&] { return watch.current() == expected; }, 5000);
    }

    X11TestServer m_server;
    X11WindowManager m_windowManager;
    std::unique_ptr<X11Desktop> m_desktop;
};

} // namespace

TEST_F(X11ActiveWindowTest, TheWindowInFrontNamesItsProcessAndItsFullScreenBoundsAsTheWindowManagerAnnouncesThem)
{
    ASSERT_TRUE(startWindowManager());
    X11ActiveWindow watch(m_server.display());
    int changes = 0;
    QObject::connect(&watch, &X11ActiveWindow::changed, &watch, [&] { ++changes; });
    ASSERT_TRUE(watch.isConnected());

    const X11Desktop::Window player = m_desktop->openWindow(QStringLiteral("Player"), QRect(100, 100, 400, 300));
    m_desktop->setProcess(player, 4242);
    m_desktop->activate(player);
    ASSERT_TRUE(becomes(watch, Workspace::FrontmostWindow{4242, std::nullopt}));
    EXPECT_TRUE(watch.isPublished());
    EXPECT_EQ(watch.detail(), QStringLiteral("pid 4242"));

    // Full-screen and back: the window manager's state and the window's new size are announced.
    m_desktop->setFullScreen(player, true);
    EXPECT_TRUE(becomes(watch, Workspace::FrontmostWindow{4242, QRectF(0, 0, 1024, 768)}));
    EXPECT_EQ(watch.detail(), QStringLiteral("pid 4242, full-screen"));
    m_desktop->setFullScreen(player, false);
    EXPECT_TRUE(becomes(watch, Workspace::FrontmostWindow{4242, std::nullopt}));

    // A window that names no process is in front of no known application; the other comes back.
    // The window manager may first announce no active window at all while it moves the focus:
    // the wait is for the editor's own announcement.
    const X11Desktop::Window editor = m_desktop->openWindow(QStringLiteral("Editor"), QRect(50, 50, 300, 200));
    m_desktop->activate(editor);
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] { return !watch.current() && watch.detail() == QStringLiteral("the active window names no process"); },
        5000))
        << watch.detail().toStdString();
    m_desktop->setProcess(editor, 77);
    EXPECT_TRUE(becomes(watch, Workspace::FrontmostWindow{77, std::nullopt}));
    m_desktop->activate(player);
    EXPECT_TRUE(becomes(watch, Workspace::FrontmostWindow{4242, std::nullopt}));
    EXPECT_GE(changes, 6);
}

TEST_F(X11ActiveWindowTest, WithoutAWindowManagerOrADisplayNothingIsInFrontAndTheDetailSaysWhy)
{
    X11ActiveWindow watch(m_server.display());
    EXPECT_TRUE(watch.isConnected());
    EXPECT_FALSE(watch.isPublished());
    EXPECT_FALSE(watch.current());
    EXPECT_EQ(watch.detail(), QStringLiteral("the window manager names no active window"));

    const X11ActiveWindow none{QString()};
    EXPECT_FALSE(none.isConnected());
    EXPECT_EQ(none.detail(), QStringLiteral("no X display"));

    // The display goes away: what was in front is forgotten.
    ASSERT_TRUE(startWindowManager());
    X11ActiveWindow lost(m_server.display());
    const X11Desktop::Window player = m_desktop->openWindow(QStringLiteral("Player"), QRect(100, 100, 400, 300));
    m_desktop->setProcess(player, 4242);
    m_desktop->activate(player);
    ASSERT_TRUE(becomes(lost, Workspace::FrontmostWindow{4242, std::nullopt}));
    m_server.kill();
    EXPECT_TRUE(becomes(lost, std::nullopt));
    EXPECT_EQ(lost.detail(), QStringLiteral("X display lost"));
}
