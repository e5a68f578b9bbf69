#include "PanelOnScreen.h"
#include "PopupPixels.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "X11Desktop.h"
#include "X11TestDesktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

// The panel taken away while something of its own runs a loop inside the program: the "File not
// found" box its file dialog shows over itself, or its right-click menu. On an X desktop of the
// test's own with a real window manager (openbox), driven by the user's pointer and keyboard: the
// program must live on, and the panel must come back.

namespace {

const QString TornPanelTitle = QStringLiteral("Tessaryn");
const QString PickerTitle = QStringLiteral("Add to File Tray");
constexpr std::uint32_t ReturnKey = 0xFF0D;

class NestedLoopTeardownAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_X11_DESKTOP();
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(X11TestDesktop::start(m_server, m_windowManager, m_desktop, QStringLiteral("1280x800x24"), m_seen));
        m_keyboard = std::make_unique<X11TestClient>(m_server.display());
        ASSERT_TRUE(m_keyboard->isConnected());
        m_seen.watchProgram([this] { return m_session.get(); },
                            {QStringLiteral("expanded"), QStringLiteral("tab"), QStringLiteral("nativeWindows")});
    }

    void TearDown() override { m_session.reset(); }

    // The simulated host, its session unlocked, the file tray on, still motion and a panel that
    // stays when idle.
    void startApp()
    {
        m_session = std::make_unique<ControlSession>(m_root.path());
        QProcessEnvironment &environment = m_session->process().environment();
        environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("simulated"));
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_scenario = m_root.filePath(QStringLiteral("scenario.json"));
        writeScenario(R"({"session": {"screenLocked": false}})");
        environment.insert(QStringLiteral("TESSARYN_SIMULATION"), m_scenario);
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
        run(QStringLiteral("preferences"),
            {{QStringLiteral("values"),
              QJsonObject{{QStringLiteral("hideWhenIdle"), false},
                          {QStringLiteral("reduceMotion"), true},
                          {QStringLiteral("enableFileTray"), true}}}});
    }

    void writeScenario(const QByteArray &json)
    {
        QSaveFile file(m_scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        ASSERT_TRUE(file.commit());
    }

    void run(const QString &action, const QJsonObject &parameters = {})
    {
        const auto reply = m_session->command(action, parameters);
        ASSERT_EQ(reply.status, 200) << action.toStdString() << ": " << reply.body.toStdString();
    }

    QJsonObject state() { return m_session->state(); }
    bool expanded() { return state().value(QStringLiteral("expanded")).toBool(); }

    // The managed windows with this title, as the window manager lists them: the file dialog,
    // and the box it shows over itself, which takes the dialog's title.
    int windowsTitled(const QString &title)
    {
        const QList<X11Desktop::Window> windows = m_desktop->stacking();
        return int(std::count_if(windows.begin(), windows.end(), [&](X11Desktop::Window window) {
            return m_desktop->isViewable(window) && m_desktop->titleOf(window) == title;
        }));
    }

    // The panel's managed window once it shows, of this depth when given (32: translucent).
    std::optional<X11Desktop::Window> waitForPanel(std::optional<int> depth = std::nullopt)
    {
        std::optional<X11Desktop::Window> window;
        AppProcess::waitUntil([&] {
            window = m_desktop->client(TornPanelTitle);
            return window && m_desktop->isViewable(*window) && (!depth || m_desktop->depth(*window) == *depth);
        });
        if (!window || !m_desktop->isViewable(*window) || (depth && m_desktop->depth(*window) != *depth)) {
            ADD_FAILURE() << "no panel window" << (depth ? " of depth " + std::to_string(*depth) : std::string());
            return std::nullopt;
        }
        return window;
    }

    QRect shownPanel(X11Desktop::Window panel) { return PanelOnScreen::shownPanel(*m_desktop, *m_session, panel); }

    // The open Files view's "Choose Files…" clicked, a name that names no file typed into its
    // dialog and Return pressed: the dialog's "File not found" box is up, inside the dialog's
    // own handling of the Return.
    void mistypeAFileName()
    {
        const std::optional<X11Desktop::Window> panel = waitForPanel();
        ASSERT_TRUE(panel);
        run(QStringLiteral("selectTab"), {{QStringLiteral("tab"), QStringLiteral("files")}});
        ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); })) << "the panel did not open";
        const QRect open = shownPanel(*panel);
        ASSERT_GT(open.height(), 200);
        m_desktop->movePointer(open.center());
        m_desktop->click(QPoint(open.center().x(), open.top() + 162));
        std::optional<X11Desktop::Window> dialog;
        AppProcess::waitUntil([&] {
            dialog = m_desktop->client(PickerTitle);
            return dialog && m_desktop->isViewable(*dialog);
        });
        ASSERT_TRUE(dialog) << "the file dialog did not open";
        m_desktop->activate(*dialog);
        ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->holdsKeyboard(*dialog); }))
            << "the dialog did not get the keyboard";
        for (const char letter : std::string("zqxnothere"))
            m_keyboard->tap(std::uint32_t(letter));
        m_keyboard->tap(ReturnKey);
        ASSERT_TRUE(AppProcess::waitUntil([&] { return windowsTitled(PickerTitle) == 2; }))
            << "no \"File not found\" box over the dialog";
    }

    // After the panel went away under the loop: the program runs on for 3 s, answers, and its
    // panel opens again when asked.
    void expectThePanelBack(const char *after)
    {
        SCOPED_TRACE(after);
        EXPECT_FALSE(AppProcess::waitUntil([&] { return !m_session->process().isRunning(); }, 3000))
            << "the program ended: " << m_session->process().standardError().right(3000).toStdString();
        ASSERT_TRUE(m_session->process().isRunning());
        ASSERT_FALSE(state().isEmpty()) << "no state";
        ASSERT_TRUE(waitForPanel());
        run(QStringLiteral("expand"));
        EXPECT_TRUE(AppProcess::waitUntil([&] { return expanded(); })) << "the panel did not open again";
    }

    QTemporaryDir m_root;
    X11TestServer m_server;
    X11WindowManager m_windowManager;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<X11TestClient> m_keyboard;
    std::unique_ptr<ControlSession> m_session;
    QString m_scenario;
    SeenOnFailure m_seen;
};

} // namespace

TEST_F(NestedLoopTeardownAppTest, AFileNotFoundBoxLeftUpWhenThePanelCollapsesOrTheScreenLocksClosesWithItsDialog)
{
    for (const bool lock : {false, true}) {
        SCOPED_TRACE(lock ? "the screen locks" : "the panel collapses");
        startApp();
        ASSERT_NO_FATAL_FAILURE(mistypeAFileName());

        if (lock) {
            writeScenario(R"({"session": {"screenLocked": true}})");
            ASSERT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->client(TornPanelTitle); }))
                << "the panel stayed on the locked screen";
        } else {
            run(QStringLiteral("collapse"));
        }
        // The dialog and its box end with the view that opened them.
        EXPECT_TRUE(AppProcess::waitUntil([&] { return windowsTitled(PickerTitle) == 0; }))
            << windowsTitled(PickerTitle) << " windows of the dialog stay";
        if (lock)
            writeScenario(R"({"session": {"screenLocked": false}})");
        expectThePanelBack(lock ? "after the lock" : "after the collapse");
        m_session.reset();
    }
}

TEST_F(NestedLoopTeardownAppTest, TheRightClickMenuOpenWhenACompositorStartsOrQuitsGoesWithThePanel)
{
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "the compositor quits" : "a compositor starts");
        std::unique_ptr<X11CompositorStandIn> compositor;
        if (compositing) {
            compositor = std::make_unique<X11CompositorStandIn>(m_server.display());
            ASSERT_TRUE(compositor->isOwner());
        }
        startApp();
        const std::optional<X11Desktop::Window> panel = waitForPanel(compositing ? 32 : 24);
        ASSERT_TRUE(panel);
        const QRect closed = shownPanel(*panel);
        ASSERT_FALSE(closed.isEmpty());

        // The menu, opened by a right click on the pill.
        const QImage before = settledScreen([&] { return m_desktop->screenshot(); });
        const QPoint onPill(closed.center().x(), closed.top() + 8);
        m_desktop->click(onPill, 3);
        QRect menu;
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            menu = popupPixels(before, m_desktop->screenshot(), QRect(onPill - QPoint(4, 4), QSize(32, 32)));
            return menu.height() > 60 && menu.width() > 60;
        })) << "no menu showed";

        // The desktop changes under it: the panel is made anew for it.
        if (compositing) {
            compositor.reset();
        } else {
            compositor = std::make_unique<X11CompositorStandIn>(m_server.display());
            ASSERT_TRUE(compositor->isOwner());
        }
        ASSERT_TRUE(waitForPanel(compositing ? 24 : 32)) << "the panel was not made anew";
        expectThePanelBack(compositing ? "after the compositor quit" : "after the compositor started");
        m_session.reset();
        compositor.reset();
        m_desktop->movePointer(QPoint(5, 700));
    }
}
