#include "DesktopPeers.h"
#include "PopupPixels.h"
#include "ScreenText.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ThreadSleeps.h"
#include "X11Desktop.h"
#include "X11TestDesktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

// The built program's panels among other programs' windows, on an X display of the test's own
// with a real window manager (openbox): where the panel stacks, on which workspaces it shows,
// and who has the keyboard, seen from outside as a task bar or pager sees them.

namespace {

constexpr std::uint32_t KeyA = 0x61;
constexpr std::uint32_t KeyH = 0x68;
constexpr std::uint32_t KeyI = 0x69;
constexpr std::uint32_t KeyReturn = 0xFF0D;
constexpr std::uint32_t KeyEscape = 0xFF1B;

std::string windowText(std::uint32_t window) { return "0x" + QString::number(window, 16).toStdString(); }

const QString PanelTitle = QStringLiteral("Tessaryn");

const QString WidgetTitle = QStringLiteral("Tessaryn widgets");

// The middle of the open media panel's play button, from the panel's top left corner.
constexpr QPoint PlayButton(202, 150);

class PanelWindowAppTest : public ::testing::Test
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
                            {QStringLiteral("expanded"), QStringLiteral("nativeWindows")});
    }

    void TearDown() override
    {
        // The lock stand-in is shared by every test: leave it unlocked.
        if (m_locked)
            callSession(QStringLiteral("Unlock"));
        if (m_probe) {
            m_probe->kill();
            m_probe->waitForFinished(5000);
        }
        m_session.reset();
    }

    // The program on the X display, on the simulated host seeded with `scenario`, or on the
    // desktop host against the private buses.
    void startApp(const QString &host, const QByteArray &scenario = "{}")
    {
        m_session = std::make_unique<ControlSession>(m_root.path());
        QProcessEnvironment &environment = m_session->process().environment();
        environment.insert(QStringLiteral("TESSARYN_HOST"), host);
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (host == QStringLiteral("simulated")) {
            m_scenario = m_root.filePath(QStringLiteral("scenario.json"));
            writeScenario(scenario);
            environment.insert(QStringLiteral("TESSARYN_SIMULATION"), m_scenario);
        } else {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), DesktopPeers::sessionAddress());
            environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), DesktopPeers::systemAddress());
            environment.insert(QStringLiteral("XDG_SESSION_ID"), DesktopPeers::logindSession());
        }
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    }

    // The simulated host with a paused track, the compact clock kept out and motion reduced, so
    // that nothing in the panel moves while the screen is compared.
    void startWithPausedTrack()
    {
        startApp(QStringLiteral("simulated"), R"({
          "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                            "path": "/Applications/Music.app"}],
          "nowPlaying": {
            "bundleID": "com.apple.Music", "pid": 501, "isPlaying": false,
            "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5, "ElapsedTime": 12,
                     "PlaybackRate": 0, "DefaultPlaybackRate": 1, "ContentItemIdentifier": "A1"},
            "commands": ["TogglePlayPause", "NextTrack", "PreviousTrack"]
          }
        })");
        setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    }

    void writeScenario(const QByteArray &json)
    {
        QSaveFile file(m_scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        ASSERT_TRUE(file.commit());
    }

    void setPreferences(const QJsonObject &values)
    {
        const auto reply = m_session->command(QStringLiteral("preferences"), {{QStringLiteral("values"), values}});
        ASSERT_EQ(reply.status, 200) << reply.describe();
    }

    void run(const QString &action, const QJsonObject &parameters = {})
    {
        const auto reply = m_session->command(action, parameters);
        ASSERT_EQ(reply.status, 200) << action.toStdString() << ": " << reply.describe();
    }

    // A window the user types in: opened, maximised and given the keyboard by the window manager.
    X11Desktop::Window openEditor()
    {
        const X11Desktop::Window editor = m_desktop->openWindow(QStringLiteral("Editor"), QRect(100, 120, 500, 300));
        m_desktop->maximise(editor);
        m_desktop->activate(editor);
        EXPECT_TRUE(AppProcess::waitUntil([&] {
            const QStringList states = m_desktop->atomsOf(editor, "_NET_WM_STATE");
            return m_desktop->activeWindow() == editor && m_desktop->inputFocus() == editor
                && states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
                && states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
        })) << "the window manager did not maximise and focus the editor";
        return editor;
    }

    // The managed window with the title once it shows on the workspace.
    std::optional<X11Desktop::Window> waitForWindow(const QString &title)
    {
        std::optional<X11Desktop::Window> window;
        AppProcess::waitUntil([&] {
            window = m_desktop->client(title);
            return window && m_desktop->isViewable(*window);
        });
        return window && m_desktop->isViewable(*window) ? window : std::nullopt;
    }

    // Types one key and tells whether the window got it; the keyboard's holder also stays the
    // window manager's active window.
    ::testing::AssertionResult typesInto(X11Desktop::Window window)
    {
        m_keyboard->tap(KeyA);
        if (!AppProcess::waitUntil([&] { return m_desktop->takeKeyPresses(window) == 1; }, 3000))
            return ::testing::AssertionFailure()
                << "the key went elsewhere; input focus " << windowText(m_desktop->inputFocus());
        // The window manager names the active window once it hears of the focus change.
        if (!AppProcess::waitUntil([&] { return m_desktop->activeWindow() == window; }, 3000))
            return ::testing::AssertionFailure() << "active window " << windowText(m_desktop->activeWindow());
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult isAbove(X11Desktop::Window upper, X11Desktop::Window lower)
    {
        const QList<X11Desktop::Window> order = m_desktop->stacking();
        if (!order.contains(upper) || !order.contains(lower) || order.indexOf(upper) < order.indexOf(lower))
            return ::testing::AssertionFailure() << "stacking bottom to top: " << ::testing::PrintToString(order);
        return ::testing::AssertionSuccess();
    }

    bool expanded() { return m_session->state().value(QStringLiteral("expanded")).toBool(); }

    // The panel's place once the window is where the program put it last, in root coordinates;
    // empty when it does not get there, and m_settledSeen says what it saw last. With motion
    // reduced that is where it rests.
    QRect settled(X11Desktop::Window panel)
    {
        QRect placed;
        QRect shown;
        QList<QRect> frames;
        AppProcess::waitUntil([&] {
            frames = panelFrames(m_session->state());
            shown = m_desktop->shownGeometry(panel);
            for (const QRect &wanted : frames) {
                if (shown == wanted) {
                    placed = wanted;
                    return true;
                }
            }
            return false;
        });
        m_settledSeen = "the window shows at " + rectText(shown) + "; the program places its panels at";
        for (const QRect &frame : std::as_const(frames))
            m_settledSeen += " " + rectText(frame);
        return placed;
    }

    // Rests the pointer on the panel and tells whether the program finds it there: it maps the
    // pointer against where it believes its window is.
    ::testing::AssertionResult holdsPointerAt(const QPoint &point)
    {
        m_desktop->movePointer(point);
        QJsonObject state;
        const bool held = AppProcess::waitUntil([&] {
            state = m_session->state();
            const QJsonArray windows = state.value(QStringLiteral("nativeWindows")).toArray();
            return std::any_of(windows.begin(), windows.end(), [](const QJsonValue &window) {
                return window.toObject()
                    .value(QStringLiteral("pointer"))
                    .toObject()
                    .value(QStringLiteral("holds"))
                    .toBool();
            });
        });
        if (held)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the program does not find the pointer on its panel; its state: "
                                             << QJsonDocument(state).toJson(QJsonDocument::Compact).toStdString();
    }

    static std::string rectText(const QRect &rect)
    {
        return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
            + std::to_string(rect.height());
    }

    // Where the program says its panel windows are, in root coordinates.
    static QList<QRect> panelFrames(const QJsonObject &state)
    {
        QList<QRect> frames;
        const QJsonArray windows = state.value(QStringLiteral("nativeWindows")).toArray();
        for (const QJsonValue &value : windows) {
            const QJsonObject window = value.toObject();
            if (window.value(QStringLiteral("title")).toString() == PanelTitle)
                frames.append(QRect(
                    window.value(QStringLiteral("x")).toInt(), window.value(QStringLiteral("y")).toInt(),
                    window.value(QStringLiteral("width")).toInt(), window.value(QStringLiteral("height")).toInt()));
        }
        return frames;
    }

    // Opens the panel and closes it again, which takes the window to the size of the animation
    // (it keeps that size from then on). The open panel's place; none, a failure reported, when
    // the panel did not open or come back to `closed`.
    std::optional<QRect> openAndClose(X11Desktop::Window panel, const QRect &closed)
    {
        run(QStringLiteral("expand"));
        QRect open;
        if (!AppProcess::waitUntil([&] { return (open = settled(panel)).height() > closed.height() + 40; })) {
            ADD_FAILURE() << "the panel did not open";
            return std::nullopt;
        }
        run(QStringLiteral("collapse"));
        QRect rests;
        if (!AppProcess::waitUntil([&] { return (rests = settled(panel)) == closed; })) {
            ADD_FAILURE() << "the panel did not close to " << ::testing::PrintToString(closed) << "; it rests at "
                          << ::testing::PrintToString(rests) << ", shown at "
                          << ::testing::PrintToString(m_desktop->shownGeometry(panel));
            return std::nullopt;
        }
        return open;
    }

    // Opens the panel and rests the pointer on it, as a user about to click in it; its place once
    // open, or none (a failure reported) when it did not open.
    std::optional<QRect> openUnderPointer(X11Desktop::Window panel)
    {
        run(QStringLiteral("expand"));
        QRect open;
        if (!AppProcess::waitUntil([&] { return expanded() && (open = settled(panel)).height() > 150; })) {
            ADD_FAILURE() << "the panel did not open";
            return std::nullopt;
        }
        m_desktop->movePointer(open.center());
        return open;
    }

    // Runs a probe program against a display and returns what it printed. A probe that does not
    // finish or exits non-zero fails the test, and the text is then empty.
    static QString runProbe(const char *program, const QString &display, const QStringList &arguments = {})
    {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        probe.setProcessEnvironment(environment);
        probe.start(QString::fromUtf8(program), arguments);
        // Only a guard against a probe that hangs: its own waits are bounded, and sanitized on a
        // loaded machine its search of the screen for each frame has taken over a minute.
        if (!probe.waitForFinished(600000)) {
            ADD_FAILURE() << "the probe did not finish; it printed:\n" << probe.readAllStandardOutput().toStdString();
            probe.kill();
            probe.waitForFinished(5000);
            return {};
        }
        const QString said = QString::fromUtf8(probe.readAllStandardOutput());
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            ADD_FAILURE() << said.toStdString() << probe.readAllStandardError().toStdString();
            return {};
        }
        return said;
    }

    // The panel's window once it is shown with that depth: 32 for a translucent window, 24 for
    // an opaque one; none when it does not come.
    std::optional<X11Desktop::Window> waitForPanelOfDepth(int depth)
    {
        std::optional<X11Desktop::Window> window;
        int seen = 0;
        const bool came = AppProcess::waitUntil([&] {
            window = m_desktop->client(PanelTitle);
            seen = window ? m_desktop->depth(*window) : 0;
            return window && m_desktop->isViewable(*window) && seen == depth;
        });
        if (!came)
            ADD_FAILURE() << "the panel's window has depth " << seen << ", not " << depth;
        return came ? window : std::nullopt;
    }

    // Hovers the pill until the panel opens and leaves for the window below until it closes,
    // `cycles` times; after each the screen shows that window where the open panel stood, but
    // for the pill (`beneath`: the screen before the program started).
    void expectHoversLeaveOnlyThePill(X11Desktop::Window panel, const QRect &closed, const QImage &beneath, int cycles)
    {
        constexpr QRgb Cream = 0xFFFFF0D0;
        const QPoint away(closed.center().x(), m_desktop->screen().bottom() - 60);
        QRect open;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            // The pointer rests on the pill until the panel is open, then leaves for the editor.
            m_desktop->movePointer(closed.center());
            ASSERT_TRUE(AppProcess::waitUntil([&] {
                const QJsonObject state = m_session->state();
                const QList<QRect> frames = panelFrames(state);
                return state.value(QStringLiteral("expanded")).toBool() && frames.size() == 1
                    && frames.first().height() > closed.height() + 40
                    && m_desktop->shownGeometry(panel) == (open = frames.first());
            })) << "the hover did not open the panel";
            m_desktop->movePointer(away);
            ASSERT_TRUE(AppProcess::waitUntil([&] {
                const QJsonObject state = m_session->state();
                return !state.value(QStringLiteral("expanded")).toBool() && panelFrames(state) == QList<QRect>{closed}
                && m_desktop->shownGeometry(panel) == closed;
            })) << "the panel did not close; the X server shows it at "
                << ::testing::PrintToString(m_desktop->shownGeometry(panel));

            // What the screen shows where the open panel stood: the editor, but for the pill.
            const QRect pill = closed.adjusted(-1, -1, 1, 1);
            int stray = -1;
            QPoint first;
            const bool clear = AppProcess::waitUntil([&] {
                const QImage shot = m_desktop->screenshot();
                if (shot.isNull())
                    return false;
                stray = 0;
                for (int y = open.top(); y <= open.bottom(); ++y) {
                    for (int x = open.left(); x <= open.right(); ++x) {
                        if (!pill.contains(x, y) && beneath.pixel(x, y) == Cream && shot.pixel(x, y) != Cream
                            && stray++ == 0)
                            first = QPoint(x, y);
                    }
                }
                return stray == 0;
            });
            EXPECT_TRUE(clear) << stray << " pixels beside the pill are not the editor's, the first at "
                               << ::testing::PrintToString(std::pair(first.x(), first.y())) << "; the window stands at "
                               << ::testing::PrintToString(m_desktop->geometry(panel)) << ", cut to "
                               << ::testing::PrintToString(m_desktop->shownGeometry(panel));
            if (cycle == 0)
                m_desktop->screenshot().save(m_root.filePath(QStringLiteral("after-hover.png")));
        }
    }

    bool callSession(const QString &method)
    {
        if (!m_peers)
            m_peers = std::make_unique<DesktopPeers>();
        return m_peers->callLogindSession(method);
    }

    QTemporaryDir m_root;
    X11TestServer m_server;
    X11WindowManager m_windowManager;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<X11TestClient> m_keyboard;
    std::unique_ptr<ControlSession> m_session;
    // What settled() saw last.
    std::string m_settledSeen;
    std::unique_ptr<QProcess> m_probe;
    std::unique_ptr<DesktopPeers> m_peers;
    QString m_scenario;
    bool m_locked = false;
    SeenOnFailure m_seen;
};

// The desktop host locks logind's stand-in, whose one session every test of the desktop host
// shares: these run with those tests, one after another, never beside them.
class DesktopHostPanelWindowAppTest : public PanelWindowAppTest
{
protected:
    // mpv playing audio alone, which has no window and says it cannot be raised, shown in the
    // open panel; a click on the cover asks to open the player. Gives the open panel's frame.
    void clickTheCoverOfAnAudioOnlyPlayer(QRect &open)
    {
        m_peers = std::make_unique<DesktopPeers>();
        DesktopPeers::Player *player = m_peers->startPlayer(QStringLiteral("Audio Only"));
        ASSERT_NE(player, nullptr);
        ASSERT_FALSE(m_peers->playerProperty(*player, QStringLiteral("CanRaise")).toBool());
        startApp(QStringLiteral("linux"));
        setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
        const auto title = [&] {
            return m_session->state().value(QStringLiteral("media")).toObject().value(QStringLiteral("title"));
        };
        ASSERT_TRUE(AppProcess::waitUntil([&] { return title().toString() == QStringLiteral("Audio Only"); }))
            << "the panel shows " << title().toString().toStdString();
        const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
        ASSERT_TRUE(panel);
        // The panel opened, the pointer resting on it.
        const std::optional<QRect> opened = openUnderPointer(*panel);
        ASSERT_TRUE(opened);
        open = *opened;
        m_desktop->click(open.topLeft() + QPoint(47, 43));
    }
};

} // namespace

TEST_F(PanelWindowAppTest, ThePanelStaysAboveAMaximisedWindowOnEveryWorkspaceOutOfTheTaskBarAndReservesNoSpace)
{
    const X11Desktop::Window editor = openEditor();
    startApp(QStringLiteral("simulated"));
    // The compact clock stays out while idle, so the panel shows more than a sliver, and the
    // panel takes each frame at once, so the frame the program reports is where it rests.
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);

    // What a task bar, a pager and the window manager read of it.
    EXPECT_EQ(m_desktop->atomsOf(*panel, "_NET_WM_WINDOW_TYPE"),
              QStringList{QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")});
    const QStringList states = m_desktop->atomsOf(*panel, "_NET_WM_STATE");
    for (const char *state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states.contains(QLatin1StringView(state)))
            << state << " missing from " << ::testing::PrintToString(states);
    EXPECT_EQ(m_desktop->cardinalOf(*panel, "_NET_WM_DESKTOP"), std::optional<std::uint32_t>(0xFFFFFFFF));
    EXPECT_TRUE(m_desktop->cardinalsOf(*panel, "_NET_WM_STRUT").isEmpty());
    EXPECT_TRUE(m_desktop->cardinalsOf(*panel, "_NET_WM_STRUT_PARTIAL").isEmpty());

    // No screen space reserved: the work area is the whole screen on both workspaces, and the
    // maximised window still reaches the top edge with its frame, under the panel.
    const QRect screen = m_desktop->screen();
    EXPECT_EQ(m_desktop->cardinalsOf(0, "_NET_WORKAREA"),
              (QList<std::uint32_t>{0, 0, std::uint32_t(screen.width()), std::uint32_t(screen.height()), 0, 0,
                                    std::uint32_t(screen.width()), std::uint32_t(screen.height())}));
    const std::uint32_t titleBar = m_desktop->cardinalsOf(editor, "_NET_FRAME_EXTENTS").value(2);
    EXPECT_EQ(m_desktop->geometry(editor).top() - int(titleBar), 0);
    // Where the panel rests with the clock shown, not where its window is mapped before that.
    QRect placed;
    ASSERT_TRUE(AppProcess::waitUntil([&] { return (placed = settled(*panel)).height() > 20; }))
        << "the panel was not placed: " << placed.width() << "x" << placed.height();
    EXPECT_TRUE(m_desktop->geometry(editor).intersects(placed))
        << "the panel at " << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();

    // Above the maximised window, also once the user brings that window forward again, and so it
    // is what the screen shows there: the open panel's black over the window's cream.
    EXPECT_TRUE(isAbove(*panel, editor));
    m_desktop->activate(editor);
    m_desktop->click(QPoint(screen.center().x(), screen.bottom() - 40));
    EXPECT_TRUE(isAbove(*panel, editor));
    run(QStringLiteral("expand"));
    const QRect open = settled(*panel);
    ASSERT_GT(open.height(), 100);
    EXPECT_TRUE(isAbove(*panel, editor));
    const QImage shot = m_desktop->screenshot();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixel(open.center().x(), open.top() + int(titleBar) + 4) & 0xFFFFFF, 0u)
        << "the open panel is not on screen above the editor";
    EXPECT_EQ(shot.pixel(open.center().x(), open.bottom() + 20) & 0xFFFFFF, 0xFFF0D0u);

    // On the other workspace the editor is gone and the panel is still there.
    m_desktop->showDesktop(1);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->currentDesktop() == 1; }));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->isViewable(editor); }));
    EXPECT_TRUE(m_desktop->isViewable(*panel));
    run(QStringLiteral("collapse"));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->shownGeometry(*panel).height() < open.height(); }));
    EXPECT_TRUE(m_desktop->isViewable(*panel));
    m_desktop->showDesktop(0);
    ASSERT_TRUE(
        AppProcess::waitUntil([&] { return m_desktop->currentDesktop() == 0 && m_desktop->isViewable(editor); }));
    EXPECT_TRUE(m_desktop->isViewable(*panel));
    EXPECT_TRUE(isAbove(*panel, editor));
}

TEST_F(PanelWindowAppTest, WithoutACompositorThePanelIsAnOpaqueWindowCutToItsOutline)
{
    openEditor();
    startApp(QStringLiteral("simulated"));
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);

    // Nothing blends windows here: a translucent window would be copied to the screen by the
    // server on every change; an opaque one is shown as it is drawn.
    EXPECT_EQ(m_desktop->depth(*panel), 24);
    for (const QString &command : {QStringLiteral("expand"), QStringLiteral("collapse")}) {
        run(command);
        const QRect frame = settled(*panel);
        ASSERT_FALSE(frame.isEmpty());
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            const QImage shot = m_desktop->screenshot();
            // The rounded lower corners show the editor beneath; the middle is the panel's black.
            return !shot.isNull() && (shot.pixel(frame.left(), frame.bottom()) & 0xFFFFFF) == 0xFFF0D0u
                && (shot.pixel(frame.right(), frame.bottom()) & 0xFFFFFF) == 0xFFF0D0u
                && (shot.pixel(frame.center().x(), frame.bottom() - 2) & 0xFFFFFF) == 0u;
        })) << command.toStdString()
            << ": the panel is not cut to its outline";
    }
}

TEST_F(PanelWindowAppTest, AnAnimatingPanelNeverShowsTheWindowBehindItThroughItsBody)
{
    openEditor();
    startApp(QStringLiteral("simulated"));
    // Out of its idle sliver at once, so the closed frame read is where the panel rests, not one
    // it passes through on a loaded machine; it moves again for what follows.
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const QRect closed = settled(*panel);
    ASSERT_FALSE(closed.isEmpty());
    setPreferences({{QStringLiteral("reduceMotion"), false}});
    // The first expand and collapse take the window to the size of the animation, which it keeps.
    const std::optional<QRect> opened = openAndClose(*panel, closed);
    ASSERT_TRUE(opened);
    const QRect open = *opened;

    // Then every frame read from the screen while the body grows and shrinks: in each of its rows
    // the body is drawn from its left edge to its right, with no pixel of the editor's cream
    // between them.
    int looked = 0;
    for (int cycle = 0; cycle < 4; ++cycle) {
        for (const auto &[command, target] :
             {std::pair(QStringLiteral("expand"), open), std::pair(QStringLiteral("collapse"), closed)}) {
            run(command);
            // Frames until the panel stands at its end, however long a loaded machine makes the
            // animation.
            QElapsedTimer animating;
            animating.start();
            do {
                const QImage shot = m_desktop->screenshot().copy(open).convertToFormat(QImage::Format_RGB32);
                ASSERT_FALSE(shot.isNull());
                ++looked;
                int holes = 0;
                for (int y = 0; y < shot.height(); ++y) {
                    const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
                    const auto dark = [](QRgb pixel) {
                        return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40;
                    };
                    int left = 0;
                    int right = shot.width() - 1;
                    while (left < shot.width() && !dark(row[left]))
                        ++left;
                    while (right > left && !dark(row[right]))
                        --right;
                    for (int x = left; x < right; ++x)
                        holes += (row[x] & 0xFFFFFF) == 0xFFF0D0u;
                }
                EXPECT_EQ(holes, 0) << command.toStdString() << ", " << animating.elapsed() << " ms in";
            } while (m_desktop->shownGeometry(*panel) != target && animating.elapsed() < 20000);
            ASSERT_TRUE(AppProcess::waitUntil([&] { return settled(*panel) == target; }));
        }
    }
    EXPECT_GE(looked, 8) << "no frame of some animation was read";
}

TEST_F(PanelWindowAppTest, AGrowingPanelHearsOfNoExposureMidAnimationAndIsWholeOnceItRests)
{
    startApp(QStringLiteral("simulated"));
    // Out of its idle sliver at once, so the closed frame read is where the panel rests, not one
    // it passes through on a loaded machine; it moves again for what follows.
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const QRect closed = settled(*panel);
    ASSERT_FALSE(closed.isEmpty());
    setPreferences({{QStringLiteral("reduceMotion"), false}});
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->watchesExposures(*panel); }))
        << "a resting panel hears of no exposure";
    const std::optional<QRect> opened = openAndClose(*panel, closed);
    ASSERT_TRUE(opened);
    const QRect open = *opened;

    // A window over where the body grows to closes while it grows: nothing tells the panel, so
    // the panel draws itself whole when it comes to rest.
    const QRect below(open.center().x() - 40, closed.bottom() + 10, 80, open.bottom() - closed.bottom() - 30);
    const X11Desktop::Window cover = m_desktop->openCover(below);
    run(QStringLiteral("expand"));
    bool muted = false;
    AppProcess::waitUntil([&] { return (muted = !m_desktop->watchesExposures(*panel)); }, 2000);
    m_desktop->closeWindow(cover);
    EXPECT_TRUE(muted) << "every frame of the growing panel was exposed";
    // The state may still name the old frame just after the command.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return settled(*panel) == open; }));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->watchesExposures(*panel); }))
        << "exposures stay off once the panel rests";
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        const QImage shot = m_desktop->screenshot().copy(below).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixel(x, y) == qRgb(0xFF, 0x00, 0xFF))
                    return false;
            }
        }
        return !shot.isNull();
    })) << "the cover's pixels stay on the panel";

    // A shrinking body uncovers nothing of its own: it keeps hearing of exposures.
    run(QStringLiteral("collapse"));
    bool heard = true;
    AppProcess::waitUntil([&] { return !(heard = m_desktop->watchesExposures(*panel)); }, 600);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return settled(*panel) == closed; }));
}

TEST_F(PanelWindowAppTest, ThePanelNeverTakesTheKeyboardFromTheWindowTheUserTypesIn)
{
    const X11Desktop::Window editor = openEditor();
    ASSERT_TRUE(typesInto(editor));
    startApp(QStringLiteral("simulated"));
    setPreferences({{QStringLiteral("hideWhenIdle"), false}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    // Shown: the new window is not focused as new windows are.
    EXPECT_TRUE(typesInto(editor));

    // Expanded and collapsed from outside, with the pointer resting elsewhere.
    run(QStringLiteral("expand"));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); }));
    EXPECT_TRUE(typesInto(editor));
    run(QStringLiteral("collapse"));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !expanded(); }));
    EXPECT_TRUE(typesInto(editor));

    // A HUD comes and goes.
    run(QStringLiteral("hud.preview"), {{QStringLiteral("kind"), QStringLiteral("volume")}});
    EXPECT_TRUE(typesInto(editor));

    // The user clicks the collapsed panel, which opens it, then clicks inside the open panel
    // and rests the pointer there: the editor keeps the keyboard all along.
    // While the HUD's frame animates the window holds the whole animation and only its top
    // part shows the panel, so the click goes where the panel is drawn: just below its top edge.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->shownGeometry(*panel).height() > 3; }));
    const QRect collapsed = m_desktop->shownGeometry(*panel);
    m_desktop->click(QPoint(collapsed.center().x(), collapsed.top() + 8));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); }));
    EXPECT_TRUE(typesInto(editor));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->shownGeometry(*panel).height() > 60; }));
    const QRect open = m_desktop->shownGeometry(*panel);
    m_desktop->click(QPoint(open.center().x(), open.bottom() - 10));
    EXPECT_TRUE(typesInto(editor));
    EXPECT_TRUE(expanded());

    // Leaving it collapses it, and the keyboard is still where it was.
    m_desktop->movePointer(QPoint(open.center().x(), open.bottom() + 200));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !expanded(); }));
    EXPECT_TRUE(typesInto(editor));
}

TEST_F(PanelWindowAppTest, ClickingIntoATextFieldOfAPanelTakesTheKeyboardUntilTheEditingEnds)
{
    const X11Desktop::Window editor = openEditor();
    m_probe = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_server.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_probe->setProcessEnvironment(environment);
    m_probe->start(QStringLiteral(TESSARYN_PANEL_PROBE), QStringList());
    QByteArray said;
    const auto hears = [&](const QByteArray &line) {
        return AppProcess::waitUntil([&] {
            said += m_probe->readAllStandardOutput();
            return said.contains(QByteArray(line + '\n'));
        });
    };
    ASSERT_TRUE(hears("ready")) << m_probe->readAllStandardError().toStdString();
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const QRect placed = m_desktop->shownGeometry(*panel);
    const QPoint label(placed.left() + 40, placed.center().y());
    const QPoint field(placed.right() - 60, placed.center().y());
    EXPECT_TRUE(typesInto(editor));

    // A click beside the field leaves the keyboard with the editor.
    m_desktop->click(label);
    EXPECT_TRUE(typesInto(editor));

    // A click into the field takes it: the typing lands in the field, none in the editor.
    m_desktop->click(field);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->inputFocus() == *panel; }))
        << "input focus " << windowText(m_desktop->inputFocus());
    m_keyboard->tap(KeyH);
    m_keyboard->tap(KeyI);
    EXPECT_TRUE(hears("text hi"));
    EXPECT_EQ(m_desktop->takeKeyPresses(editor), 0);

    // The editing ends: the editor has the keyboard back without a click.
    m_keyboard->tap(KeyReturn);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->inputFocus() == editor; }))
        << "input focus " << windowText(m_desktop->inputFocus());
    EXPECT_TRUE(typesInto(editor));

    // The user clicks into the field and then into the editor: the keyboard stays where the user
    // put it last, even as the field's editing ends afterwards.
    m_desktop->click(field);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->inputFocus() == *panel; }));
    m_desktop->click(m_desktop->geometry(editor).center());
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->inputFocus() == editor; }));
    EXPECT_TRUE(typesInto(editor));
    EXPECT_EQ(m_desktop->inputFocus(), editor);

    // The panel goes away while the field has the keyboard: it goes back to the editor.
    m_desktop->click(field);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->inputFocus() == *panel; }));
    m_keyboard->tap(KeyEscape);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->client(PanelTitle); }));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->inputFocus() == editor; }))
        << "input focus " << windowText(m_desktop->inputFocus());
    EXPECT_TRUE(typesInto(editor));
    EXPECT_EQ(m_probe->state(), QProcess::Running);
}

TEST_F(PanelWindowAppTest, TheLockScreenWidgetShowsOverTheDesktopOnTheSimulatedHost)
{
    const X11Desktop::Window editor = openEditor();
    startApp(QStringLiteral("simulated"), R"({"session": {"screenLocked": false}})");
    setPreferences({{QStringLiteral("showOnLockScreen"), true}});
    ASSERT_TRUE(waitForWindow(PanelTitle));

    // The simulated desktop lets windows over its lock screen: the widget shows there, placed
    // like the panel, and the panel leaves.
    writeScenario(R"({"session": {"screenLocked": true}})");
    const std::optional<X11Desktop::Window> widget = waitForWindow(WidgetTitle);
    ASSERT_TRUE(widget);
    EXPECT_EQ(m_desktop->atomsOf(*widget, "_NET_WM_WINDOW_TYPE"),
              QStringList{QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")});
    EXPECT_EQ(m_desktop->cardinalOf(*widget, "_NET_WM_DESKTOP"), std::optional<std::uint32_t>(0xFFFFFFFF));
    EXPECT_TRUE(isAbove(*widget, editor));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->client(PanelTitle); }));
    EXPECT_TRUE(typesInto(editor));
    writeScenario(R"({"session": {"screenLocked": false}})");
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->client(WidgetTitle); }));
    EXPECT_TRUE(waitForWindow(PanelTitle));
}

TEST_F(DesktopHostPanelWindowAppTest, TheLockScreenWidgetIsUnavailable)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    startApp(QStringLiteral("linux"));
    setPreferences({{QStringLiteral("showOnLockScreen"), true}});
    ASSERT_TRUE(waitForWindow(PanelTitle));

    ASSERT_TRUE(callSession(QStringLiteral("Lock")));
    m_locked = true;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        return m_session->state().value(QStringLiteral("system")).toObject().value(QStringLiteral("isLocked")).toBool();
    }));
    // The panel leaves on the lock, in the same pass that would place a widget.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->client(PanelTitle); }));
    AppProcess::waitUntil([] { return false; }, 500);
    EXPECT_FALSE(m_desktop->client(WidgetTitle));

    ASSERT_TRUE(callSession(QStringLiteral("Unlock")));
    m_locked = false;
    EXPECT_TRUE(waitForWindow(PanelTitle));
}

TEST_F(DesktopHostPanelWindowAppTest, AFullScreenWindowInFrontHidesThePanelOnlyWhileThePreferenceAsksForIt)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    startApp(QStringLiteral("linux"));
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    ASSERT_TRUE(waitForWindow(PanelTitle));
    const auto frontmost = [&] {
        return m_session->state()
            .value(QStringLiteral("hostBackend"))
            .toObject()
            .value(QStringLiteral("services"))
            .toObject()
            .value(QStringLiteral("frontmost"))
            .toObject();
    };
    const auto inFront = [&](const QString &detail) {
        return AppProcess::waitUntil([&] {
            const QJsonObject service = frontmost();
            return service.value(QStringLiteral("backend")).toString() == QStringLiteral("x11")
                && service.value(QStringLiteral("live")).toBool()
                && service.value(QStringLiteral("detail")).toString() == detail;
        });
    };

    // Another program's window: this test's process is not the panel's.
    const QString pid = QStringLiteral("pid ") + QString::number(QCoreApplication::applicationPid());
    const X11Desktop::Window player = m_desktop->openWindow(QStringLiteral("Player"), QRect(200, 200, 400, 300));
    m_desktop->setProcess(player, std::uint32_t(QCoreApplication::applicationPid()));
    m_desktop->activate(player);
    ASSERT_TRUE(inFront(pid)) << QJsonDocument(frontmost()).toJson().toStdString();

    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hide in full-screen apps" : "stay in full-screen apps");
        setPreferences({{QStringLiteral("hideInFullscreen"), hide}});
        m_desktop->setFullScreen(player, true);
        ASSERT_TRUE(inFront(pid + QStringLiteral(", full-screen")));
        if (hide) {
            EXPECT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->client(PanelTitle); }));
            // Another window in front brings it back; the full-screen one in front again hides it.
            const X11Desktop::Window editor = m_desktop->openWindow(QStringLiteral("Editor"), QRect(50, 50, 300, 200));
            m_desktop->activate(editor);
            EXPECT_TRUE(waitForWindow(PanelTitle));
            m_desktop->activate(player);
            EXPECT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->client(PanelTitle); }));
            m_desktop->closeWindow(editor);
        } else {
            AppProcess::waitUntil([] { return false; }, 500);
            const std::optional<X11Desktop::Window> panel = m_desktop->client(PanelTitle);
            ASSERT_TRUE(panel);
            EXPECT_TRUE(m_desktop->isViewable(*panel));
        }
        m_desktop->setFullScreen(player, false);
        ASSERT_TRUE(inFront(pid));
        EXPECT_TRUE(waitForWindow(PanelTitle));
    }
}

TEST_F(DesktopHostPanelWindowAppTest, TheCompositorCaptureOfThePanelIsWhatTheXServerShowsOfIt)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    startApp(QStringLiteral("linux"));
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    run(QStringLiteral("expand"));
    const QRect open = settled(*panel);
    ASSERT_GT(open.height(), 100);

    LoopbackClient::Reply captured;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        captured = m_session->request("GET", "/render?surface=live-notch-compositor");
        return captured.status == 200;
    })) << captured.body.constData();
    const QImage image = QImage::fromData(captured.body, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), open.size());
    const QImage screen = m_desktop->screenshot().copy(open).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(screen.size(), open.size());

    // Where the capture is opaque it shows what the screen shows there, and that is most of it:
    // the panel's own pixels, not an empty picture.
    qint64 opaque = 0;
    qint64 same = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255)
                continue;
            ++opaque;
            colours.insert(pixel);
            const QRgb shown = screen.pixel(x, y);
            same += std::abs(qRed(pixel) - qRed(shown)) <= 8 && std::abs(qGreen(pixel) - qGreen(shown)) <= 8
                && std::abs(qBlue(pixel) - qBlue(shown)) <= 8;
        }
    }
    EXPECT_GT(opaque, qint64(image.width()) * image.height() / 2);
    EXPECT_GE(same, opaque * 98 / 100);
    EXPECT_GT(colours.size(), 2);
    const QJsonObject capture = m_session->state()
                                    .value(QStringLiteral("hostBackend"))
                                    .toObject()
                                    .value(QStringLiteral("services"))
                                    .toObject()
                                    .value(QStringLiteral("windowCapture"))
                                    .toObject();
    EXPECT_EQ(capture.value(QStringLiteral("backend")).toString(), QStringLiteral("x11"));
}

TEST_F(PanelWindowAppTest, ThePulsingBarsShowTheirFramesOnAWindowOfTheirOwnInOrderAndNoneAfterThePause)
{
    // Told its display by -display while the environment names another, the program cannot queue
    // frames from a connection of its own: they go one by one from the bars' timer.
    X11TestServer elsewhere;
    QString why;
    ASSERT_TRUE(elsewhere.start(&why, QStringLiteral("1280x800x24"))) << why.toStdString();
    // In a window without an alpha channel and in one with it, as the notch panel is.
    for (const auto &[translucent, queued] : {std::pair(false, true), std::pair(true, true), std::pair(false, false)}) {
        SCOPED_TRACE(translucent ? "translucent window" : "opaque window");
        SCOPED_TRACE(queued ? "frames queued ahead" : "frames one by one");
        QStringList arguments{QStringLiteral("-display"), m_server.display()};
        if (translucent)
            arguments.append(QStringLiteral("--translucent"));
        const QString said = runProbe(TESSARYN_BARS_PROBE, queued ? m_server.display() : elsewhere.display(),
                                      arguments);
        ASSERT_FALSE(said.isEmpty());

        struct Look
        {
            QString phase;
            QHash<QString, QString> fields;
            int number(const char *name) const { return fields.value(QLatin1StringView(name)).toInt(); }
        };
        QList<Look> looks;
        for (const QString &line : said.split(u'\n', Qt::SkipEmptyParts)) {
            Look look;
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            look.phase = words.value(0);
            for (const QString &word : words.mid(1))
                look.fields.insert(word.section(u'=', 0, 0), word.section(u'=', 1));
            looks.append(look);
        }
        ASSERT_EQ(looks.size(), 43) << said.toStdString();
        // The moment of the pulse the look before found on screen.
        int lastMoment = -1;
        for (qsizetype i = 0; i < looks.size(); ++i) {
            const Look &look = looks.at(i);
            SCOPED_TRACE(QString(look.phase + u' ' + QString::number(i)).toStdString());
            const bool again = i > 0 && looks.at(i - 1).phase == look.phase;
            if (look.phase == u"queued" || look.phase == u"moved" || look.phase == u"resized") {
                // Over the known backdrop: the X server shows the frames on the bars' own window,
                // each the picture Qt draws of the pulse at its moment, and they go on in order.
                EXPECT_EQ(look.number("own"), 1);
                EXPECT_EQ(look.number("queued"), int(queued));
                EXPECT_EQ(look.number("shown"), 1);
                EXPECT_EQ(look.number("match"), 1) << "the screen shows no later frame Qt draws of the pulse";
                EXPECT_EQ(look.number("moves"), 1);
                EXPECT_GT(look.number("moment"), lastMoment) << "a frame shows after a later one";
                lastMoment = look.number("moment");
                const QString place = look.phase == u"resized" ? QStringLiteral("160,10,27,20")
                    : look.phase == u"moved"                   ? QStringLiteral("160,10,23,20")
                                                               : QStringLiteral("150,10,23,20");
                EXPECT_EQ(look.fields.value(QStringLiteral("place")), place);
                if (again) {
                    // Nothing of the window is painted again for the frames.
                    EXPECT_EQ(look.number("bars"), 0);
                    EXPECT_EQ(look.number("window"), 0);
                    EXPECT_EQ(look.number("beneath"), 0);
                }
            } else if (look.phase == u"plain") {
                // Without it, Qt draws them with what lies beneath, and their own window is gone
                // from the screen.
                EXPECT_EQ(look.number("own"), 0);
                EXPECT_EQ(look.number("queued"), 0);
                EXPECT_EQ(look.number("shown"), 0);
                EXPECT_GE(look.number("bars"), 1);
                EXPECT_GE(look.number("beneath"), 1);
            } else if (look.phase == u"paused") {
                // Not one of the frames queued before the pause shows: the screen holds Qt's still
                // bars from the first look on.
                EXPECT_EQ(look.number("shown"), 0);
                EXPECT_EQ(look.number("diff"), 0) << "a frame queued before the pause is on screen";
            } else {
                EXPECT_EQ(look.phase, QStringLiteral("gone"));
                EXPECT_EQ(look.number("shown"), 0) << "deleted bars leave no window behind";
            }
        }
    }
}

TEST_F(PanelWindowAppTest, WhileATrackPlaysTheCollapsedPanelPulsesItsBarsInAWindowOfTheirOwn)
{
    startApp(QStringLiteral("simulated"), R"({
        "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501, "path": "/Applications/Music.app"}],
        "nowPlaying": {"bundleID": "com.apple.Music", "pid": 501, "isPlaying": true,
                       "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5,
                                "ElapsedTime": 12, "PlaybackRate": 1, "ContentItemIdentifier": "t-1"}}})");
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const auto strip = [&]() -> std::optional<X11Desktop::Window> {
        const QList<X11Desktop::Window> children = m_desktop->mappedChildren(*panel);
        return children.size() == 1 ? std::optional(children.first()) : std::nullopt;
    };

    // Once the collapsed row has settled, the bars pulse in a window of their own inside the
    // panel, black around them: the screen shows other bars from one moment to the next.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return strip().has_value(); }))
        << m_desktop->mappedChildren(*panel).size() << " child windows";
    const QRect place = m_desktop->geometry(*strip());
    EXPECT_EQ(place.size(), QSize(23, 20));
    EXPECT_TRUE(m_desktop->shownGeometry(*panel).contains(place));
    const QImage first = m_desktop->screenshot().copy(place);
    EXPECT_EQ(first.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_NE(first.pixel(place.width() / 2, place.height() / 2), qRgb(0, 0, 0)) << "the middle bar is lit";
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->screenshot().copy(place) != first; }, 2000));

    // Open, the panel draws its content through Qt; collapsed again, the bars' window returns.
    run(QStringLiteral("expand"));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->mappedChildren(*panel).isEmpty(); }));
    run(QStringLiteral("collapse"));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return strip().has_value(); }));

    // Paused, the bars lie still and Qt draws them again.
    writeScenario(R"({"nowPlaying": {"bundleID": "com.apple.Music", "pid": 501, "isPlaying": false,
                       "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5,
                                "ElapsedTime": 12, "PlaybackRate": 0, "ContentItemIdentifier": "t-1"}}})");
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->mappedChildren(*panel).isEmpty(); }));
}

TEST_F(PanelWindowAppTest, ACountdownsSecondsDrawnAheadShowTheRowsOwnPixelsAndNeverStaleOnes)
{
    const QString said = runProbe(TESSARYN_COUNTDOWN_PROBE, m_server.display());
    ASSERT_FALSE(said.isEmpty());
    QList<std::pair<QString, QHash<QString, int>>> looks;
    for (const QString &line : said.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        QHash<QString, int> fields;
        for (const QString &word : words.mid(1))
            fields.insert(word.section(u'=', 0, 0), word.section(u'=', 1).toInt());
        looks.append({words.value(0), fields});
    }
    // own, prepared, wants, shown, painted (-1: any), diff.
    struct Expected
    {
        const char *phase;
        int own, prepared, wants, shown, painted;
    };
    const QList<Expected> expected{
        {"ticked", 1, 0, 1, 1, -1},
        // Of the foreseen seconds, those with a longer title would move the countdown: not drawn.
        {"ready", 1, 10, 0, 1, 0},
        {"ahead", 1, 9, 0, 1, 0},
        {"ahead", 1, 8, 0, 1, 0},
        {"ahead", 1, 7, 0, 1, 0},
        {"ahead", 1, 6, 0, 1, 0},
        // Two seconds jumped over: the third picture on shows, the ones before it go.
        {"skipped", 1, 3, 1, 1, 0},
        // Not foreseen: drawn as it comes, and the pictures go.
        {"deviated", 1, 0, 1, 1, 0},
        {"again", 1, 9, 0, 1, 0},
        // Another backdrop: the pictures drawn over the old one go with the own window.
        {"backdrop", 0, 0, 0, 0, -1},
        {"backdrop", 1, 0, 1, 1, 0},
        {"moved", 0, 0, 0, 0, -1},
        {"moved", 1, 0, 1, 1, 0},
        {"wasted", 1, 0, 0, 1, 0},
        {"waited", -1, -1, -1, -1, -1},
        {"wasted", 1, 0, 0, 1, 0},
        {"waited", -1, -1, -1, -1, -1},
        {"hidden", 0, 0, 0, 0, -1},
    };
    ASSERT_EQ(looks.size(), expected.size()) << said.toStdString();
    for (qsizetype i = 0; i < looks.size(); ++i) {
        const auto &[phase, fields] = looks.at(i);
        const Expected &want = expected.at(i);
        SCOPED_TRACE(QString(phase + u' ' + QString::number(i)).toStdString());
        ASSERT_EQ(phase, QLatin1StringView(want.phase)) << said.toStdString();
        if (phase == u"waited")
            continue;
        EXPECT_EQ(fields.value(QStringLiteral("own")), want.own);
        EXPECT_EQ(fields.value(QStringLiteral("prepared")), want.prepared);
        EXPECT_EQ(fields.value(QStringLiteral("wants")), want.wants);
        EXPECT_EQ(fields.value(QStringLiteral("shown")), want.shown);
        if (want.painted >= 0) {
            EXPECT_EQ(fields.value(QStringLiteral("painted")), want.painted) << "Qt painted the row again";
        }
        // The screen shows exactly what Qt draws of the row now, whichever way it got there.
        EXPECT_EQ(fields.value(QStringLiteral("diff")), 0);
    }
    // A forecast none of whose seconds came is followed by the next only a second later, and
    // after another such one two seconds later.
    EXPECT_EQ(looks.at(14).second.value(QStringLiteral("ticks")), 1);
    EXPECT_EQ(looks.at(16).second.value(QStringLiteral("ticks")), 2);
}

TEST_F(PanelWindowAppTest, AMeetingsCountdownReachesTheScreenEverySecondWithoutARoundTripToTheXServer)
{
    startApp(QStringLiteral("simulated"), R"({
        "calendarAuthorization": "fullAccess",
        "calendar": {
            "calendars": [{"id": "work", "title": "Work", "account": "Demo", "color": "#3478F6"}],
            "events": [{"id": "standup", "calendar": "work", "title": "Standup",
                        "start": "now-10m", "end": "now+90m"}]}})");
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const auto countdown = [&]() -> std::optional<X11Desktop::Window> {
        const QList<X11Desktop::Window> children = m_desktop->mappedChildren(*panel);
        return children.size() == 1 ? std::optional(children.first()) : std::nullopt;
    };

    // Once the collapsed row rests, each second of the countdown shows through a small window of
    // its own inside the panel, the pixels Qt draws of the row there. Opened and closed once, the
    // panel rests inside the window of its animation, which keeps the open panel's size: the
    // picture of the live panel is the panel's part of it.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return countdown().has_value(); }))
        << m_desktop->mappedChildren(*panel).size() << " child windows";
    const QRect closed = settled(*panel);
    ASSERT_TRUE(openAndClose(*panel, closed));
    EXPECT_GT(m_desktop->geometry(*panel).height(), closed.height() + 40);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return countdown().has_value(); }))
        << m_desktop->mappedChildren(*panel).size() << " child windows";
    const QRect window = m_desktop->shownGeometry(*panel);
    const QRect place = m_desktop->geometry(*countdown());
    ASSERT_TRUE(window.contains(place));
    EXPECT_LT(place.width() * place.height(), window.width() * window.height() / 8) << "more than the countdown";
    const QImage first = m_desktop->screenshot().copy(place);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->screenshot().copy(place) != first; }, 2500))
        << "the countdown stands still";
    // Qt's rendering and the screen are read a moment apart: one of a few tries falls within one second.
    const QRect inWindow = place.translated(-window.topLeft());
    bool same = false;
    for (int attempt = 0; attempt < 6 && !same; ++attempt) {
        const LoopbackClient::Reply rendered = m_session->request("GET", "/render?surface=live-notch");
        ASSERT_EQ(rendered.status, 200) << rendered.describe();
        const QImage drawn = QImage::fromData(rendered.body, "PNG").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(drawn.size(), window.size());
        const QImage shown = m_desktop->screenshot().copy(window).convertToFormat(QImage::Format_RGB32);
        same = drawn.copy(inWindow) == shown.copy(inWindow);
    }
    EXPECT_TRUE(same) << "the countdown's window shows other pixels than Qt draws there";

    // A menu over the countdown closes: the countdown shows again at once, not what covered it
    // until the next second. Within the countdown's window only, so Qt's window has nothing to
    // redraw: an opaque panel keeps no pixels of its children.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const X11Desktop::Window cover = m_desktop->openCover(place.adjusted(1, 1, -1, -1));
        EXPECT_EQ(m_desktop->screenshot().pixel(place.center()), qRgb(0xFF, 0x00, 0xFF)) << "not covered";
        m_desktop->closeWindow(cover);
        const QImage uncovered = m_desktop->screenshot().copy(place).convertToFormat(QImage::Format_RGB32);
        int magenta = 0;
        for (int y = 0; y < uncovered.height(); ++y) {
            for (int x = 0; x < uncovered.width(); ++x)
                magenta += uncovered.pixel(x, y) == qRgb(0xFF, 0x00, 0xFF);
        }
        EXPECT_EQ(magenta, 0) << "the cover's pixels stay on the countdown";
    }

    // A tick wakes the program once, sends the X server its pixels and waits for no answer: Qt's
    // X event reader sleeps on.
    const qint64 pid = m_session->process().pid();
    const qint64 reader = threadSleeps(pid, QStringLiteral("QXcbEventQueue"));
    const qint64 main = threadSleeps(pid, QStringLiteral("tessaryn"));
    ASSERT_GE(reader, 0);
    ASSERT_GE(main, 0);
    QElapsedTimer watched;
    watched.start();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_LE(threadSleeps(pid, QStringLiteral("QXcbEventQueue")) - reader, 1);
    // A tick for each second watched (a loaded machine may stretch the four), one more where the
    // watch began between two, and room for one of the slower timers the panel keeps.
    const qint64 seconds = (watched.elapsed() + 999) / 1000;
    EXPECT_LE(threadSleeps(pid, QStringLiteral("tessaryn")) - main, seconds + 2);

    // Open, the panel draws through Qt alone; collapsed again, the countdown's window returns.
    run(QStringLiteral("expand"));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_desktop->mappedChildren(*panel).isEmpty(); }));
    run(QStringLiteral("collapse"));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return countdown().has_value(); }));
}

TEST_F(PanelWindowAppTest, TheFramesOfAnAnimatingPanelReachTheScreenAsTheViewDrawsThemWithoutQtsRepaint)
{
    const QString said = runProbe(TESSARYN_FRAMES_PROBE, m_server.display());
    ASSERT_FALSE(said.isEmpty());
    QHash<QString, QHash<QString, int>> looks;
    QStringList phases;
    for (const QString &line : said.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        QHash<QString, int> fields;
        for (const QString &word : words.mid(1))
            fields.insert(word.section(u'=', 0, 0), word.section(u'=', 1).toInt());
        phases.append(words.value(0));
        looks.insert(words.value(0), fields);
    }
    ASSERT_EQ(phases,
              (QStringList{QStringLiteral("growing"), QStringLiteral("expanded"), QStringLiteral("shrinking"),
                           QStringLiteral("collapsed")}))
        << said.toStdString();
    for (const QString &phase : std::as_const(phases)) {
        SCOPED_TRACE(phase.toStdString());
        const QHash<QString, int> &look = looks.value(phase);
        // The screen shows, within the window's cut to the body, the pixels the view draws now.
        EXPECT_LE(look.value(QStringLiteral("diff")), 2) << "the screen shows other pixels than the view draws";
        EXPECT_EQ(look.value(QStringLiteral("cut")), 1) << "the window is not cut to the body";
        EXPECT_GE(look.value(QStringLiteral("frames")), 1);
    }
    // Mid-animation the frames went past Qt's backing store: it painted nothing of the window, so
    // it made no round trip to the server either, but once while the body grows, where the
    // arriving content is first shown; at rest Qt drew the whole view again.
    EXPECT_LE(looks.value(QStringLiteral("growing")).value(QStringLiteral("qt")), 1);
    EXPECT_EQ(looks.value(QStringLiteral("shrinking")).value(QStringLiteral("qt")), 0);
    EXPECT_GE(looks.value(QStringLiteral("expanded")).value(QStringLiteral("qt")), 1);
    EXPECT_GE(looks.value(QStringLiteral("collapsed")).value(QStringLiteral("qt")), 1);
}

TEST_F(PanelWindowAppTest, OnABusyMachineTheKeptWindowShowsOnlyThePillAfterEveryCollapseByClicks)
{
    openEditor();
    // The desktop beneath the panel, as the user sees it without the program.
    const QImage beneath = m_desktop->screenshot().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(beneath.isNull());
    startApp(QStringLiteral("simulated"));
    // Out of its idle sliver at once, so the closed frame read is where the panel rests, not one
    // it passes through on a loaded machine; it moves again for what follows.
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const QRect closed = settled(*panel);
    ASSERT_FALSE(closed.isEmpty());
    setPreferences({{QStringLiteral("reduceMotion"), false}});

    // Every core kept busy while the user clicks, as a build or a game beside the panel would.
    std::atomic<bool> busy{true};
    std::vector<std::thread> loops;
    for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core) {
        loops.emplace_back([&busy] {
            volatile unsigned long spins = 0;
            while (busy.load(std::memory_order_relaxed))
                spins = spins + 1;
        });
    }
    const auto endLoad = qScopeGuard([&] {
        busy = false;
        for (std::thread &loop : loops)
            loop.join();
    });

    // What shows of the window outside the pill, where the editor should: pixels of the editor's
    // cream that show otherwise, in the open panel's place beside and below the closed one (its
    // outline's edge left out).
    constexpr QRgb Cream = 0xFFFFF0D0;
    const auto stray = [&](const QRect &open) {
        const QImage shot = m_desktop->screenshot().convertToFormat(QImage::Format_RGB32);
        if (shot.isNull())
            return -1;
        const QRect pill = closed.adjusted(-1, -1, 1, 1);
        int count = 0;
        for (int y = open.top(); y <= open.bottom(); ++y) {
            for (int x = open.left(); x <= open.right(); ++x) {
                if (!pill.contains(x, y) && beneath.pixel(x, y) == Cream && shot.pixel(x, y) != Cream)
                    ++count;
            }
        }
        return count;
    };
    // Every way a collapse starts, in turn: a click on the editor once the panel rests open, the
    // collapse command, the pointer leaving (the collapse delay), and a click on the editor while
    // the panel still opens.
    enum class Close { clickAway, command, pointerLeaves, clickAwayWhileOpening };
    const Close ways[] = {Close::clickAway, Close::command, Close::pointerLeaves, Close::clickAwayWhileOpening};
    QRect open;
    for (int cycle = 0; cycle < 20; ++cycle) {
        const Close way = ways[cycle % 4];
        SCOPED_TRACE("cycle " + std::to_string(cycle) + ", way " + std::to_string(int(way)));
        // A click on the pill opens the panel.
        m_desktop->click(QPoint(closed.center().x(), closed.top() + 8));
        if (open.isEmpty()) {
            // At rest: the same place twice running.
            ASSERT_TRUE(AppProcess::waitUntil([&] {
                return expanded() && (open = settled(*panel)).height() > closed.height() + 40
                    && settled(*panel) == open;
            })) << "the panel did not open";
        } else if (way == Close::clickAwayWhileOpening) {
            ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); })) << "the panel did not open";
        } else {
            ASSERT_TRUE(AppProcess::waitUntil([&] {
                const QJsonObject state = m_session->state();
                return state.value(QStringLiteral("expanded")).toBool() && panelFrames(state).contains(open);
            })) << "the panel did not open";
        }
        const QPoint onEditor(open.center().x(), open.bottom() + 120);
        switch (way) {
        case Close::clickAway:
        case Close::clickAwayWhileOpening:
            m_desktop->click(onEditor);
            break;
        case Close::command:
            run(QStringLiteral("collapse"));
            break;
        case Close::pointerLeaves:
            m_desktop->movePointer(onEditor);
            break;
        }
        // The program's own word that the panel rests closed, whatever the screen shows.
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            const QJsonObject state = m_session->state();
            return !state.value(QStringLiteral("expanded")).toBool() && panelFrames(state).contains(closed);
        })) << "the panel did not close";
        // At once, as a user looking at the screen sees it (the window manager may lag behind a
        // busy machine by a moment).
        int seen = -1;
        EXPECT_TRUE(AppProcess::waitUntil([&] { return (seen = stray(open)) == 0; }, 1000))
            << seen << " pixels of the window show beside the pill";
    }
}

TEST_F(PanelWindowAppTest, APopoverClosedWithThePanelOpensAgainOnTheFirstClickOnceThePanelIsOpen)
{
    openEditor();
    startWithPausedTrack();
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    QRect open;
    // Opened from outside, the pointer resting on it so that it stays open.
    const auto expand = [&] {
        run(QStringLiteral("expand"));
        ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded() && (open = settled(*panel)).height() > 150; }))
            << "the panel did not open";
        m_desktop->movePointer(open.center());
    };
    // One click on the output button of the media panel opens its popover under it.
    const auto oneClickOpens = [&] {
        const QImage before = settledScreen([&] { return m_desktop->screenshot(); });
        const QPoint button(open.right() - 31, open.top() + 150);
        m_desktop->click(button);
        const QRect pointer(button - QPoint(4, 4), QSize(32, 32));
        QRect popover;
        const bool opened = AppProcess::waitUntil(
            [&] {
                popover = popupPixels(before, m_desktop->screenshot(), pointer);
                return popover.height() > 30 && popover.width() > 100;
            },
            // A first click that is lost opens nothing however long the wait; a loaded machine
            // takes seconds to show what the click opened.
            15000);
        return opened && popover.top() >= button.y() - 4 && popover.left() <= button.x()
            && popover.right() >= button.x();
    };

    expand();
    ASSERT_TRUE(oneClickOpens()) << "the output popover did not open";
    // The panel closes under the open popover, and opens again.
    run(QStringLiteral("collapse"));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !expanded(); }));
    expand();
    EXPECT_TRUE(oneClickOpens()) << "the first click on the output button opened nothing";
}

TEST_F(DesktopHostPanelWindowAppTest, OpenPlayerOnAnAudioOnlyPlayerSaysItCannotAndStartsNoSecondOne)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    // The user's own entry for mpv, which a start of the player would run: it leaves a mark.
    const QString mark = m_root.filePath(QStringLiteral("second-player-started"));
    const QString entry = m_root.filePath(QStringLiteral("data/applications/mpv.desktop"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).path()));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=mpv Media Player\nExec=touch " + QFile::encodeName(mark)
               + "\n");
    file.close();

    QRect open;
    ASSERT_NO_FATAL_FAILURE(clickTheCoverOfAnAudioOnlyPlayer(open));

    const auto errors = [&] {
        return QJsonDocument(m_session->state().value(QStringLiteral("errors")).toArray()).toJson();
    };
    const QString reason = QStringLiteral("mpv cannot be brought to the front.");
    EXPECT_TRUE(AppProcess::waitUntil([&] { return errors().contains(reason.toUtf8()); })) << errors().toStdString();
    AppProcess::waitUntil([] { return false; }, 1000);
    EXPECT_FALSE(QFileInfo::exists(mark)) << "a second player was started from the desktop entry";
}

TEST_F(DesktopHostPanelWindowAppTest, ACutReasonOfAFailedOpenPlayerShowsWholeWhileThePointerRestsOnIt)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    TESSARYN_NEED_PEER_PROGRAM(ScreenText::available(), "tesseract");
    QRect open;
    ASSERT_NO_FATAL_FAILURE(clickTheCoverOfAnAudioOnlyPlayer(open));
    const auto media = [&] { return m_session->state().value(QStringLiteral("media")).toObject(); };
    const QString reason = media().value(QStringLiteral("source")).toString()
        + QStringLiteral(" cannot be brought to the front.");
    const auto errors = [&] {
        return QJsonDocument(m_session->state().value(QStringLiteral("errors")).toArray()).toJson();
    };
    ASSERT_TRUE(AppProcess::waitUntil([&] { return errors().contains(reason.toUtf8()); })) << errors().toStdString();

    // The notice is the panel's one orange line; it shows less than the reason.
    QRect notice;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        const QImage screen = m_desktop->screenshot();
        notice = QRect();
        for (int y = open.top(); y <= open.bottom(); ++y) {
            for (int x = open.left(); x <= open.right(); ++x) {
                const QColor pixel = screen.pixelColor(x, y);
                if (pixel.red() > 200 && pixel.green() > 100 && pixel.green() < 190 && pixel.blue() < 80)
                    notice |= QRect(x, y, 1, 1);
            }
        }
        return notice.width() > 40;
    })) << "no orange notice on the panel; last seen "
        << ::testing::PrintToString(notice);
    const ScreenText line = ScreenText::read(m_desktop->screenshot().copy(notice.adjusted(-4, -4, 4, 4)), true);
    ASSERT_TRUE(line.find(QStringLiteral("cannot be brought"))) << line.lines().join(u'|').toStdString();
    ASSERT_FALSE(line.find(QStringLiteral("front")))
        << "the reason fits whole: " << line.lines().join(u'|').toStdString();

    // Tooltips the screen shows now.
    const auto tips = [&] {
        QList<QRect> shown;
        for (const X11Desktop::Window window : m_desktop->mappedChildren(m_desktop->root())) {
            if (m_desktop->atomsOf(window, "_NET_WM_WINDOW_TYPE")
                    .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_TOOLTIP")))
                shown.append(m_desktop->geometry(window));
        }
        return shown;
    };
    // The pointer comes to rest on the notice: the whole reason shows beside it.
    m_desktop->movePointer(notice.center());
    QList<QRect> shown;
    ASSERT_TRUE(AppProcess::waitUntil([&] { return (shown = tips()).size() == 1; }))
        << "tooltips shown: " << ::testing::PrintToString(shown) << "; " << m_desktop->describe();
    const QRect tip = shown.first();
    EXPECT_FALSE(tip.intersects(notice)) << "the tip hides the line it explains";
    ScreenText reading;
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        reading = ScreenText::read(m_desktop->screenshot().copy(tip));
        return reading.find(reason).has_value();
    })) << "the tip reads "
        << reading.lines().join(u'|').toStdString();

    // The pointer moves on to the cover: the tip goes.
    m_desktop->movePointer(open.topLeft() + QPoint(47, 43));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return (shown = tips()).isEmpty(); }))
        << "tooltips shown: " << ::testing::PrintToString(shown);
}

TEST_F(DesktopHostPanelWindowAppTest, APlayerWithoutAnArtistIsNamedByItsNameNeverItsIdentifier)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    m_peers = std::make_unique<DesktopPeers>();
    // The streaming player on an episode, which names no artist.
    QProcess *spotify = m_peers->startMock(DesktopPeers::sessionAddress(),
                                           Fixtures::path(QStringLiteral("dbus/spotify_player.py")),
                                           QStringLiteral("org.mpris.MediaPlayer2.spotify"), false,
                                           {{QStringLiteral("title"), QStringLiteral("Episode Twelve")},
                                            {QStringLiteral("artist"), QString()},
                                            {QStringLiteral("status"), QStringLiteral("Playing")}});
    ASSERT_NE(spotify, nullptr);
    startApp(QStringLiteral("linux"));
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const std::optional<QRect> open = openUnderPointer(*panel);
    ASSERT_TRUE(open);

    const auto media = [&] { return m_session->state().value(QStringLiteral("media")).toObject(); };
    // Each player by its name, where its identifier stays what the tools read.
    const auto named = [&](const QString &title, const QString &name, const QString &identifier) {
        ASSERT_TRUE(AppProcess::waitUntil([&] { return media().value(QStringLiteral("title")).toString() == title; }))
            << QJsonDocument(media()).toJson().toStdString();
        EXPECT_EQ(media().value(QStringLiteral("source")).toString(), name);
        EXPECT_EQ(media().value(QStringLiteral("sourceBundleIdentifier")).toString(), identifier);
    };
    named(QStringLiteral("Episode Twelve"), QStringLiteral("Spotify"), QStringLiteral("com.spotify.client"));

    // The stand-in leaves; mpv, named by its desktop entry, plays a file without an artist.
    m_peers->killProcess(spotify);
    ASSERT_NE(m_peers->startPlayer(QStringLiteral("Field Recording")), nullptr);
    named(QStringLiteral("Field Recording"), QStringLiteral("mpv Media Player"), QStringLiteral("mpv"));
}

TEST_F(DesktopHostPanelWindowAppTest, APausedPreferredPlayerShowsBesideAPlayingOneAndItsPlayButtonResumesIt)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    m_peers = std::make_unique<DesktopPeers>();
    DesktopPeers::Player *mpv = m_peers->startPlayer(QStringLiteral("Playing Elsewhere"));
    ASSERT_NE(mpv, nullptr);
    startApp(QStringLiteral("linux"));
    setPreferences({{QStringLiteral("hideWhenIdle"), false},
                    {QStringLiteral("reduceMotion"), true},
                    {QStringLiteral("preferredMusicApp"), QStringLiteral("spotify")}});
    const auto media = [&] { return m_session->state().value(QStringLiteral("media")).toObject(); };
    // The streaming player is neither installed nor running yet, so any player shows.
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        return media().value(QStringLiteral("title")).toString() == QStringLiteral("Playing Elsewhere");
    })) << QJsonDocument(media()).toJson().toStdString();
    // Then it starts, with a track loaded and paused, as it sits after the user paused it: the
    // choice holds from its arrival.
    const DesktopPeers::Player spotify{nullptr, QStringLiteral("org.mpris.MediaPlayer2.spotify")};
    ASSERT_NE(m_peers->startMock(DesktopPeers::sessionAddress(),
                                 Fixtures::path(QStringLiteral("dbus/spotify_player.py")), spotify.busName),
              nullptr);
    const auto shows = [&](bool playing) {
        const QJsonObject m = media();
        return m.value(QStringLiteral("title")).toString() == QStringLiteral("Paused Stream")
            && m.value(QStringLiteral("isPlaying")).toBool() == playing
            && m.value(QStringLiteral("supportsPlayPause")).toBool();
    };
    // Spotify's track, paused, though mpv plays on.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return shows(false); })) << QJsonDocument(media()).toJson().toStdString();
    ASSERT_EQ(m_peers->playerProperty(*mpv, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);

    // The panel opened under the pointer; a click on its play button, below the track's title.
    const std::optional<QRect> open = openUnderPointer(*panel);
    ASSERT_TRUE(open);
    m_desktop->click(open->topLeft() + PlayButton);

    EXPECT_TRUE(AppProcess::waitUntil([&] {
        return m_peers->playerProperty(spotify, QStringLiteral("PlaybackStatus")).toString()
            == QStringLiteral("Playing");
    })) << "the play button did not reach the paused player";
    EXPECT_TRUE(AppProcess::waitUntil([&] { return shows(true); })) << QJsonDocument(media()).toJson().toStdString();
    EXPECT_EQ(m_peers->playerProperty(*mpv, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
}

TEST_F(PanelWindowAppTest, TheToolkitsDisplayOptionPutsThePanelOnThatDisplayWithNoDisplayVariable)
{
    m_session = std::make_unique<ControlSession>(m_root.path());
    QProcessEnvironment &environment = m_session->process().environment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_scenario = m_root.filePath(QStringLiteral("scenario.json"));
    writeScenario("{}");
    environment.insert(QStringLiteral("TESSARYN_SIMULATION"), m_scenario);
    ASSERT_TRUE(m_session->start({QStringLiteral("-display"), m_server.display()}))
        << m_session->process().standardError().toStdString();
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    EXPECT_EQ(m_desktop->atomsOf(*panel, "_NET_WM_WINDOW_TYPE"),
              QStringList{QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")});
}

TEST_F(PanelWindowAppTest, OnMirroredScreensOnePanelStandsAtEachPlaceAndEveryHoverClosesOnceThePointerLeaves)
{
    // A projector mirroring the whole screen, and a smaller one mirroring its top left corner (a
    // mirror at a lower resolution), as RandR monitors over the one screen.
    const QRect screen = m_desktop->screen();
    ASSERT_TRUE(m_desktop->addMonitor("MIRROR", screen));
    const QRect corner(0, 0, 800, 500);
    ASSERT_TRUE(m_desktop->addMonitor("CORNER", corner));
    openEditor();
    startApp(QStringLiteral("simulated"));
    setPreferences({{QStringLiteral("hideWhenIdle"), false}});
    run(QStringLiteral("display.select"), {{QStringLiteral("choice"), QStringLiteral("all")}});

    // Each panel's frame by its display, as the program says it placed them.
    const auto framesByDisplay = [](const QJsonObject &state) {
        QHash<qint64, QRect> frames;
        const QJsonArray windows = state.value(QStringLiteral("nativeWindows")).toArray();
        for (const QJsonValue &value : windows) {
            const QJsonObject window = value.toObject();
            if (window.value(QStringLiteral("title")).toString() == PanelTitle)
                frames.insert(window.value(QStringLiteral("displayID")).toInteger(),
                              QRect(window.value(QStringLiteral("x")).toInt(),
                                    window.value(QStringLiteral("y")).toInt(),
                                    window.value(QStringLiteral("width")).toInt(),
                                    window.value(QStringLiteral("height")).toInt()));
        }
        return frames;
    };
    const auto framesText = [](const QHash<qint64, QRect> &frames) {
        std::string text;
        for (auto it = frames.cbegin(); it != frames.cend(); ++it)
            text += std::to_string(it.key()) + ": " + std::to_string(it->x()) + "," + std::to_string(it->y()) + " "
                + std::to_string(it->width()) + "x" + std::to_string(it->height()) + "  ";
        return text;
    };
    // Where the X server shows each panel window.
    const auto shownText = [&] {
        std::string text;
        for (const X11Desktop::Window window : m_desktop->stacking()) {
            const QRect shown = m_desktop->shownGeometry(window);
            if (m_desktop->titleOf(window) == PanelTitle)
                text += std::to_string(shown.x()) + "," + std::to_string(shown.y()) + " "
                    + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + "  ";
        }
        return text;
    };
    const auto seen = [&](const QJsonObject &state) {
        return "panels " + QJsonDocument(state.value(QStringLiteral("nativeWindows")).toArray()).toJson().toStdString()
            + "\nselection "
            + QJsonDocument(state.value(QStringLiteral("displaySelection")).toObject()).toJson().toStdString()
            + "\nstacking " + ::testing::PrintToString(m_desktop->stacking()) + "\nshown " + shownText() + "\npointer "
            + ::testing::PrintToString(std::pair(m_desktop->pointer().x(), m_desktop->pointer().y()));
    };
    // The panels' frames as the program reports them, each where the X server shows one of its
    // panel windows: not a frame it is still on its way to.
    const auto shownAsReported = [&](const QHash<qint64, QRect> &frames) {
        QList<QRect> shown;
        for (const X11Desktop::Window window : m_desktop->stacking())
            if (m_desktop->titleOf(window) == PanelTitle && m_desktop->isViewable(window))
                shown.append(m_desktop->shownGeometry(window));
        return std::all_of(frames.cbegin(), frames.cend(), [&](const QRect &frame) { return shown.contains(frame); });
    };
    // Two places, so two panels: the whole screen's and the corner's; the mirror of the whole
    // screen is the same place and has none of its own.
    QJsonObject state;
    QHash<qint64, QRect> closed;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        state = m_session->state();
        closed = framesByDisplay(state);
        return closed.size() == 2 && shownAsReported(closed)
            && state.value(QStringLiteral("displaySelection"))
                   .toObject()
                   .value(QStringLiteral("selectedDisplayIDs"))
                   .toArray()
                   .size()
            == 2;
    })) << seen(state);
    qint64 whole = 0;
    qint64 small = 0;
    for (auto it = closed.cbegin(); it != closed.cend(); ++it)
        (it->center().x() > corner.center().x() + 100 ? whole : small) = it.key();
    ASSERT_NE(whole, 0) << seen(state);
    ASSERT_NE(small, 0) << seen(state);

    // Where the open panels stand: the corner's reaches over the whole screen's pill.
    run(QStringLiteral("expand"));
    QHash<qint64, QRect> open;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        state = m_session->state();
        open = framesByDisplay(state);
        return open.size() == 2 && open.value(small).height() > closed.value(small).height() + 40
            && open.value(whole).height() > closed.value(whole).height() + 40;
    })) << seen(state);
    run(QStringLiteral("collapse"));
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        return framesByDisplay(state = m_session->state()) == closed && shownAsReported(closed);
    })) << "closed before: "
        << framesText(closed) << "\n"
        << seen(state);
    const QRect pill = closed.value(whole);
    const QRect reach = open.value(small) & pill;
    ASSERT_GT(reach.width(), 4) << seen(state);
    // On the whole screen's pill, beside the corner's pill, under the corner's open panel.
    const QPoint onPill(std::max(reach.left(), closed.value(small).right() + 1) + 2, pill.center().y());
    ASSERT_TRUE(pill.contains(onPill) && open.value(small).contains(onPill)) << seen(state);
    const QPoint away(screen.center().x(), screen.bottom() - 60);

    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        m_desktop->movePointer(onPill);
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            state = m_session->state();
            return state.value(QStringLiteral("expanded")).toBool() && framesByDisplay(state) == open;
        })) << "the hover did not open the panels: "
            << seen(state);
        m_desktop->movePointer(away);
        QElapsedTimer left;
        left.start();
        // Generous: only a panel that never closes fails here.
        EXPECT_TRUE(AppProcess::waitUntil(
            [&] {
                state = m_session->state();
                return !state.value(QStringLiteral("expanded")).toBool();
            },
            15000))
            << "still open " << left.elapsed() << " ms after the pointer left: " << seen(state);
        RecordProperty("closedAfterMs" + std::to_string(cycle), int(left.elapsed()));
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            return framesByDisplay(state = m_session->state()) == closed && shownAsReported(closed);
        })) << "closed before: "
            << framesText(closed) << "\n"
            << seen(state);
    }
}

TEST_F(PanelWindowAppTest, WithoutACompositorEveryHoverLeavesOnlyThePillOverTheWindowBelow)
{
    openEditor();
    const QImage beneath = m_desktop->screenshot();
    ASSERT_FALSE(beneath.isNull());
    startApp(QStringLiteral("simulated"));
    // Out of its idle sliver at once, so the closed frame read is where the panel rests, not one
    // it passes through on a loaded machine; it moves again for what follows.
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const QRect closed = settled(*panel);
    ASSERT_FALSE(closed.isEmpty());
    setPreferences({{QStringLiteral("reduceMotion"), false}});
    expectHoversLeaveOnlyThePill(*panel, closed, beneath, 3);
}

TEST_F(PanelWindowAppTest, ACompositorThatComesOrGoesAfterTheStartRemakesThePanelForTheDesktopItIsOn)
{
    openEditor();
    const QImage beneath = m_desktop->screenshot();
    ASSERT_FALSE(beneath.isNull());
    // The desktop composites when the program starts: its panel is translucent.
    auto compositor = std::make_unique<X11CompositorStandIn>(m_server.display());
    ASSERT_TRUE(compositor->isOwner());
    startApp(QStringLiteral("simulated"));
    // Out of its idle sliver at once, so the closed frame read is where the panel rests; it moves
    // again for what follows.
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    std::optional<X11Desktop::Window> panel = waitForPanelOfDepth(32);
    ASSERT_TRUE(panel) << "with a compositor the panel is not a translucent window";
    const QRect closed = settled(*panel);
    ASSERT_FALSE(closed.isEmpty());
    setPreferences({{QStringLiteral("reduceMotion"), false}});
    // Opened and closed once, so the window has taken the room of the animation, larger than
    // the pill, whose outside only the compositor kept clear.
    ASSERT_TRUE(openAndClose(*panel, closed));

    // The compositor goes, as one that crashes or that the user turns off: the panel is made
    // anew, opaque and cut to its outline, before any hover asks for a new layout.
    compositor.reset();
    panel = waitForPanelOfDepth(24);
    ASSERT_TRUE(panel) << "the panel stayed translucent once the compositor had gone";
    ASSERT_EQ(settled(*panel), closed) << m_settledSeen;
    // The window manager frames the new window as it maps: the program still knows where it is.
    ASSERT_TRUE(holdsPointerAt(closed.center()));
    expectHoversLeaveOnlyThePill(*panel, closed, beneath, 2);

    // A compositor that starts again blends the panel's outline: translucent once more.
    compositor = std::make_unique<X11CompositorStandIn>(m_server.display());
    ASSERT_TRUE(compositor->isOwner());
    panel = waitForPanelOfDepth(32);
    ASSERT_TRUE(panel) << "the panel stayed opaque once a compositor had started";
    EXPECT_EQ(settled(*panel), closed) << m_settledSeen;
    EXPECT_TRUE(holdsPointerAt(closed.center()));
}

TEST_F(PanelWindowAppTest, WithoutACompositorThePanelsMenuIsDrawnAndItsLastEntryWorks)
{
    openEditor();
    startApp(QStringLiteral("simulated"));
    setPreferences({{QStringLiteral("hideWhenIdle"), false}, {QStringLiteral("reduceMotion"), true}});
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const QRect closed = settled(*panel);
    ASSERT_FALSE(closed.isEmpty());
    // Opened and closed once first, so the window has taken the size it keeps.
    ASSERT_TRUE(openAndClose(*panel, closed));

    const QImage before = settledScreen([&] { return m_desktop->screenshot(); });
    const QPoint onPill(closed.center().x(), closed.top() + 8);
    m_desktop->click(onPill, 3);
    QRect menu;
    const QRect pointer(onPill - QPoint(4, 4), QSize(32, 32));
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        menu = popupPixels(before, m_desktop->screenshot(), pointer);
        return menu.height() > 60 && menu.width() > 60;
    })) << "no menu showed";
    // Its rows show their texts, light on its dark grey: no black box.
    const QImage shot = settledScreen([&] { return m_desktop->screenshot(); }).copy(menu);
    int black = 0;
    int light = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            black += (pixel & 0xFFFFFF) == 0;
            light += qGray(pixel) > 160;
        }
    }
    shot.save(m_root.filePath(QStringLiteral("menu.png")));
    EXPECT_LT(black, shot.width() * shot.height() / 20) << "the menu is black where it should be drawn";
    EXPECT_GT(light, 50) << "the menu shows no text";

    // Its last row, "Settings…", opens the settings window.
    m_desktop->click(QPoint(menu.center().x(), menu.bottom() - 10));
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        return m_session->state().value(QStringLiteral("settingsVisible")).toBool();
    })) << "the last entry did nothing";
}

TEST_F(PanelWindowAppTest, WithoutACompositorThePopoverOfThePanelShowsTheWindowBelowBesideItsOutline)
{
    openEditor();
    startWithPausedTrack();
    const std::optional<X11Desktop::Window> panel = waitForWindow(PanelTitle);
    ASSERT_TRUE(panel);
    const std::optional<QRect> open = openUnderPointer(*panel);
    ASSERT_TRUE(open);

    // The output button of the media panel opens its popover, which hangs below the panel.
    const QImage before = settledScreen([&] { return m_desktop->screenshot(); });
    const QPoint button(open->right() - 31, open->top() + 150);
    m_desktop->click(button);
    QRect popover;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        popover = popupPixels(before, m_desktop->screenshot(), QRect(button - QPoint(4, 4), QSize(32, 32)));
        return popover.height() > 30 && popover.width() > 100 && popover.bottom() > open->bottom() + 4;
    })) << "the output popover did not open";
    const QImage shot = settledScreen([&] { return m_desktop->screenshot(); });
    shot.copy(popover.adjusted(-20, -20, 20, 20)).save(m_root.filePath(QStringLiteral("popover.png")));
    // Its rounded lower corners, and its top edge beside the arrow where it is over the editor,
    // show the editor; its body is drawn.
    constexpr QRgb Cream = 0xFFF0D0;
    const QPoint outside[] = {popover.bottomLeft(), popover.bottomRight(), popover.topRight() + QPoint(-2, 2)};
    for (const QPoint &at : outside) {
        EXPECT_EQ(shot.pixel(at) & 0xFFFFFF, Cream) << "at " << at.x() << ", " << at.y();
    }
    EXPECT_EQ(shot.pixel(popover.center().x(), popover.bottom() - 4) & 0xFFFFFF, 0x1E1E20u);
}
