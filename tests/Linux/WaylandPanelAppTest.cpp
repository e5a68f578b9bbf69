#include "WaylandPanelAppTest.h"

#include "PopupPixels.h"
#include "X11Desktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The built program's panel on real Wayland compositors, seen from outside as the compositor
// and the screen show it: on sway (which offers the layer shell) a layer surface at the top
// centre that is never a window of the tree and never takes the keyboard; on GNOME's mutter
// (which offers none) the X11 dock through XWayland.

using namespace WaylandPanel;

TEST_F(WaylandPanelAppTest, OnSwayThePanelIsALayerSurfaceAtTheTopCentreThatNeverTakesTheKeyboard)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    HeadlessSway sway;
    QString why;
    ASSERT_TRUE(sway.start(&why)) << why.toStdString();
    startApp(sway.clientEnvironment());

    // The program chose the native platform for the layer shell and says so.
    std::optional<QJsonObject> panel;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        panel = panelEntry(m_session->state());
        return panel
            && panel->value(QStringLiteral("panelRole")).toObject().value(QStringLiteral("configured")).toBool();
    })) << "no configured panel in the state"
        << sawLast();
    const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
    EXPECT_EQ(role.value(QStringLiteral("role")).toString(), QStringLiteral("layer-shell"));
    EXPECT_TRUE(role.value(QStringLiteral("reason")).toString().contains(QLatin1StringView("layer shell")))
        << role.value(QStringLiteral("reason")).toString().toStdString();
    EXPECT_EQ(role.value(QStringLiteral("keyboard")).toString(), QStringLiteral("none"));

    enum class Arrangement { alone, beside, underFullScreen };
    enum class State { collapsed, expanded, hud };
    for (const Arrangement arrangement : {Arrangement::alone, Arrangement::beside, Arrangement::underFullScreen}) {
        if (arrangement == Arrangement::beside) {
            openTerminal(sway.clientEnvironment());
            ASSERT_TRUE(AppProcess::waitUntil([&] { return terminalHasFocus(sway.tree()); }))
                << "the terminal did not open with the keyboard" << sawLast();
        } else if (arrangement == Arrangement::underFullScreen) {
            ASSERT_TRUE(sway.command(QStringLiteral("[title=\"Terminal\"] fullscreen enable")));
        }
        for (const bool overlay : {false, true}) {
            // Hidden in full-screen applications: the top layer, which full-screen windows cover.
            setPreferences({{QStringLiteral("hideInFullscreen"), !overlay}});
            // A HUD shows on the collapsed panel.
            for (const State state : {State::expanded, State::collapsed, State::hud}) {
                const std::string cell = "arrangement " + std::to_string(int(arrangement)) + ", "
                    + (overlay ? "overlay" : "top") + ", state " + std::to_string(int(state));
                SCOPED_TRACE(cell);
                if (state == State::collapsed)
                    run(QStringLiteral("collapse"));
                else if (state == State::expanded)
                    run(QStringLiteral("expand"));
                else
                    run(QStringLiteral("hud.preview"), {{QStringLiteral("kind"), QStringLiteral("volume")}});
                // Settled: the compositor configured the size the program gave its window.
                ASSERT_TRUE(AppProcess::waitUntil(
                    [&] {
                        const QJsonObject now = m_session->state();
                        panel = panelEntry(now);
                        if (!panel)
                            return false;
                        const QJsonObject r = panel->value(QStringLiteral("panelRole")).toObject();
                        const QRect frame = frameOf(*panel);
                        const bool expanded = now.value(QStringLiteral("expanded")).toBool();
                        return expanded == (state == State::expanded)
                            && (state != State::hud || !now.value(QStringLiteral("hud")).isNull())
                            && r.value(QStringLiteral("layer")).toString()
                            == (overlay ? QStringLiteral("overlay") : QStringLiteral("top"))
                            && r.value(QStringLiteral("configuredWidth")).toInt() == frame.width()
                            && r.value(QStringLiteral("configuredHeight")).toInt() == frame.height();
                    },
                    10000))
                    << "the panel did not settle" << sawLast();
                const QRect frame = frameOf(*panel);

                // Not a window of the tree, and the terminal keeps the keyboard.
                const QJsonObject tree = sway.tree();
                QList<QJsonObject> panels;
                collect(tree, PanelTitle, &panels);
                EXPECT_TRUE(panels.isEmpty()) << "the panel is a window of the tree";
                if (arrangement != Arrangement::alone) {
                    const auto focused = focusedNode(tree);
                    ASSERT_TRUE(focused);
                    EXPECT_EQ(focused->value(QStringLiteral("name")).toString(), TerminalTitle);
                }

                // What the screen shows at the top centre, just below the top edge.
                const QImage shot = sway.screenshot();
                ASSERT_FALSE(shot.isNull());
                EXPECT_LE(std::abs((frame.left() + frame.right()) - (shot.width() - 1)), 2) << "not centred";
                const QPoint probe(frame.center().x(), frame.top() + 2);
                const QRgb seen = shot.pixel(probe) & 0xFFFFFF;
                if (arrangement == Arrangement::underFullScreen && !overlay) {
                    EXPECT_EQ(seen, Cream) << "the top layer shows above a full-screen window";
                } else {
                    EXPECT_TRUE(isDark(seen)) << "not the panel's pixels: " << std::hex << seen;
                }
                // The gap above it shows what is beneath.
                if (frame.top() >= 4) {
                    EXPECT_FALSE(isDark(shot.pixel(frame.center().x(), frame.top() - 3)))
                        << "the panel is not at its gap below the top edge";
                }
            }
        }
    }
}

TEST_F(WaylandPanelAppTest, OnGnomesCompositorThePanelIsTheX11DockThroughXWayland)
{
    if (!need<HeadlessMutter>())
        GTEST_SKIP() << m_skip.toStdString();
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus();
    ASSERT_TRUE(bus);
    HeadlessMutter mutter;
    QString why;
    ASSERT_TRUE(mutter.start(bus->address, &why)) << why.toStdString();
    const QProcessEnvironment environment = mutter.clientEnvironment();
    // This process reaches the X server as the program does.
    qputenv("XAUTHORITY", environment.value(QStringLiteral("XAUTHORITY")).toUtf8());
    X11Desktop desktop(mutter.x11Display());
    ASSERT_TRUE(desktop.isConnected());

    // A maximised window that the user works in.
    const X11Desktop::Window editor = desktop.openWindow(QStringLiteral("Editor"), QRect(100, 120, 500, 300));
    desktop.maximise(editor);
    desktop.activate(editor);
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        return desktop.activeWindow() == editor
            && desktop.atomsOf(editor, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"));
    })) << "mutter did not maximise and activate the editor"
        << sawLast();

    startApp(environment);
    std::optional<QJsonObject> panel;
    std::optional<X11Desktop::Window> window;
    // The panel where the program asked, as an X11 dock.
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        panel = panelEntry(m_session->state());
        window = desktop.client(PanelTitle);
        return panel && window && desktop.isViewable(*window) && desktop.geometry(*window) == frameOf(*panel);
    })) << "the dock is not at the asked place"
        << sawLast();
    const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
    EXPECT_EQ(role.value(QStringLiteral("role")).toString(), QStringLiteral("x11-dock"));
    // (On a machine loaded enough, mutter may not list its globals within the time-out: the
    // choice is XWayland all the same.)
    const QString reason = role.value(QStringLiteral("reason")).toString();
    EXPECT_TRUE(
        reason.contains(QLatin1StringView("XWayland"))
        && (reason.contains(QLatin1StringView("no layer shell")) || reason.contains(QLatin1StringView("did not list"))))
        << reason.toStdString();
    EXPECT_EQ(desktop.atomsOf(*window, "_NET_WM_WINDOW_TYPE"), QStringList{QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")});
    const QRect screen = desktop.screen();
    const QRect placed = desktop.geometry(*window);
    EXPECT_LT(placed.top(), 20) << "not at the top edge";
    EXPECT_LE(std::abs((placed.left() + placed.right()) - (screen.width() - 1)), 2) << "not centred";

    // Above the maximised editor, which stays the active window as the panel opens and closes.
    const auto above = [&] {
        const QList<X11Desktop::Window> order = desktop.stacking();
        return order.contains(*window) && order.contains(editor) && order.indexOf(*window) > order.indexOf(editor);
    };
    EXPECT_TRUE(above()) << ::testing::PrintToString(desktop.stacking());
    EXPECT_EQ(desktop.activeWindow(), editor);
    run(QStringLiteral("expand"));
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        panel = panelEntry(m_session->state());
        return panel && frameOf(*panel).height() > placed.height() && desktop.geometry(*window) == frameOf(*panel);
    })) << "the dock did not take the open panel's size"
        << sawLast();
    EXPECT_TRUE(above());
    EXPECT_EQ(desktop.activeWindow(), editor);
    run(QStringLiteral("collapse"));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return desktop.geometry(*window).height() == placed.height(); }))
        << sawLast();
    EXPECT_EQ(desktop.activeWindow(), editor);
}

TEST_F(WaylandPanelAppTest, APanelHiddenAndShownAgainIsALayerSurfaceEachTime)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    HeadlessSway sway;
    ASSERT_TRUE(startSwayWithTerminal(sway));

    // A panel window placed off the centre (400 to 800 of 1280), as the program's start sets up
    // Qt for the layer shell.
    QProcess probe;
    QProcessEnvironment environment = sway.clientEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT"), QStringLiteral("1"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TESSARYN_PANEL_PROBE), QStringList());
    QByteArray said;
    const auto hears = [&](const QByteArray &line) {
        return AppProcess::waitUntil([&] {
            said += probe.readAllStandardOutput();
            return said.contains(QByteArray(line + '\n'));
        });
    };
    const auto shows = [&](bool panel) {
        return AppProcess::waitUntil(
            [&] {
                const QImage shot = sway.screenshot();
                // Inside the panel's left part (its label), and beside it.
                return !shot.isNull() && isDark(shot.pixel(420, 4)) == panel
                    && (shot.pixel(380, 4) & 0xFFFFFF) == Cream;
            },
            5000);
    };
    ASSERT_TRUE(hears("ready")) << probe.readAllStandardError().toStdString() << sawLast();
    EXPECT_TRUE(shows(true)) << "the panel is not where it was placed" << sawLast();
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        said.clear();
        probe.write("hide\n");
        ASSERT_TRUE(hears("hidden")) << sawLast();
        EXPECT_TRUE(shows(false)) << "the hidden panel still shows" << sawLast();
        said.clear();
        probe.write("show\n");
        ASSERT_TRUE(hears("shown")) << sawLast();
        EXPECT_TRUE(shows(true)) << "the panel shown again is not on screen" << sawLast();
        QList<QJsonObject> panels;
        collect(sway.tree(), PanelTitle, &panels);
        EXPECT_TRUE(panels.isEmpty()) << "the panel is a window of the tree";
        const auto focused = focusedNode(sway.tree());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->value(QStringLiteral("name")).toString(), TerminalTitle);
    }
    probe.kill();
    probe.waitForFinished(5000);
}

TEST_F(WaylandPanelAppTest, AUsersChoiceOfWaylandStillGivesTheLayerShell)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    HeadlessSway sway;
    ASSERT_TRUE(startSwayWithTerminal(sway));

    // Common advice on sway and similar desktops, alone or with X11 after it.
    for (const QString &chosen : {QStringLiteral("wayland"), QStringLiteral("wayland;xcb")}) {
        SCOPED_TRACE(chosen.toStdString());
        startApp(sway.clientEnvironment(), chosen);
        run(QStringLiteral("expand"));
        std::optional<QJsonObject> panel;
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            const QJsonObject state = m_session->state();
            panel = panelEntry(state);
            return panel && state.value(QStringLiteral("expanded")).toBool()
                && panel->value(QStringLiteral("panelRole")).toObject().value(QStringLiteral("configured")).toBool();
        })) << "no configured panel in the state"
            << sawLast();
        const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
        EXPECT_EQ(role.value(QStringLiteral("role")).toString(), QStringLiteral("layer-shell"));
        const QString reason = role.value(QStringLiteral("reason")).toString();
        EXPECT_TRUE(reason.contains(QLatin1StringView("QT_QPA_PLATFORM"))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1StringView("offers the layer shell"))) << reason.toStdString();
        // Neither a window of the tree nor one with the keyboard, and drawn at the top centre.
        QList<QJsonObject> panels;
        const QJsonObject tree = sway.tree();
        collect(tree, PanelTitle, &panels);
        EXPECT_TRUE(panels.isEmpty()) << "the panel is a window of the tree";
        const auto focused = focusedNode(tree);
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->value(QStringLiteral("name")).toString(), TerminalTitle);
        const QRect frame = frameOf(*panel);
        EXPECT_TRUE(AppProcess::waitUntil(
            [&] {
                const QImage shot = sway.screenshot();
                return !shot.isNull() && isDark(shot.pixel(frame.center().x(), frame.top() + 2));
            },
            5000))
            << "the open panel is not drawn at the top centre" << sawLast();
        m_session.reset();
    }
}

TEST_F(WaylandPanelAppTest, ACompositorThatNeverAnswersEndsTheStartWithAnErrorUnlessX11StandsIn)
{
    ASSERT_TRUE(m_root.isValid());
    // A socket that takes connections (the kernel queues them) and never answers: a hung
    // compositor.
    const QString socketPath = m_root.filePath(QStringLiteral("wayland-silent"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening, 16), 0);
    const auto closeSocket = qScopeGuard([listening] { ::close(listening); });

    // No X server to use instead: the start ends within the probe's time-out and says why.
    {
        AppProcess app(m_root.filePath(QStringLiteral("alone")));
        app.environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
        app.environment().insert(QStringLiteral("WAYLAND_DISPLAY"), socketPath);
        app.setDataDirectory(m_root.filePath(QStringLiteral("alone/private")));
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(app.run({}, 15000)) << "the program still waits on the compositor";
        // The probe waits two seconds; the rest is the start of a (sanitized) build on a busy machine.
        EXPECT_LT(took.elapsed(), 12000);
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 1);
        const QString said = QString::fromUtf8(app.standardError());
        EXPECT_TRUE(said.startsWith(QLatin1StringView("Tessaryn could not start.\n"))) << said.toStdString();
        EXPECT_TRUE(said.contains(socketPath) && said.contains(QLatin1StringView("no X server"))) << said.toStdString();
    }

    // With an X server the panel is the X11 dock there.
    if (!X11TestServer::available()) {
        if (DesktopPeers::required())
            ADD_FAILURE() << "Xvfb is missing";
        return;
    }
    X11TestServer server;
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    m_session = std::make_unique<ControlSession>(m_root.path());
    QProcessEnvironment &environment = m_session->process().environment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socketPath);
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    std::optional<QJsonObject> panel;
    ASSERT_TRUE(AppProcess::waitUntil([&] { return (panel = panelEntry(m_session->state())).has_value(); }))
        << sawLast();
    const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
    EXPECT_EQ(role.value(QStringLiteral("role")).toString(), QStringLiteral("x11-dock"));
    EXPECT_TRUE(role.value(QStringLiteral("reason")).toString().contains(QLatin1StringView("did not list")))
        << role.value(QStringLiteral("reason")).toString().toStdString();
}

TEST_F(WaylandPanelAppTest, ASocketThatDoesNotExistWithoutAnXServerEndsTheStartWithTheProgramsMessage)
{
    ASSERT_TRUE(m_root.isValid());
    // A session variable left from a desktop that has since restarted.
    AppProcess app(m_root.filePath(QStringLiteral("stale")));
    app.environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.environment().remove(QStringLiteral("DISPLAY"));
    app.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.path());
    app.environment().insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("no-such-socket"));
    app.setDataDirectory(m_root.filePath(QStringLiteral("stale/private")));
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(app.run({QStringLiteral("--no-onboarding")}, 15000)) << "the program did not end";
    // What a start of a sanitized build costs on a loaded machine; what ended it, the words below say.
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_EQ(app.exitCode(), 1);
    const QString said = QString::fromUtf8(app.standardError());
    EXPECT_TRUE(said.startsWith(QLatin1StringView("Tessaryn could not start.\nNo compositor answers at ")
                                + m_root.filePath(QStringLiteral("no-such-socket"))))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1StringView("no X server"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1StringView("Reinstalling"))) << said.toStdString();
}

TEST_F(WaylandPanelAppTest, TheStateGivesThePanelWhereAndHowLargeTheScreenShowsItWhileItAnimates)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    HeadlessSway sway;
    // The terminal alone fills the output: the panel's black stands out against its cream.
    ASSERT_TRUE(startSwayWithTerminal(sway));
    // The program's side of the protocol, as Wayland's own debug log gives it: the sizes the
    // compositor configures.
    startApp(loggingProtocol(sway.clientEnvironment()));
    const QRegularExpression configureEvent(
        QStringLiteral(R"(zwlr_layer_surface_v1@\d+\.configure\(\d+, (\d+), (\d+)\))"));
    qsizetype read = 0;
    QSize lastConfigure;
    const auto lastConfigured = [&] {
        // Whole lines only, each once: the program's standard error so far.
        const QByteArray written = m_session->process().standardError();
        const qsizetype end = written.lastIndexOf('\n') + 1;
        QRegularExpressionMatchIterator it = configureEvent.globalMatch(
            QString::fromLatin1(written.mid(read, std::max<qsizetype>(0, end - read))));
        read = std::max(read, end);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            lastConfigure = QSize(match.captured(1).toInt(), match.captured(2).toInt());
        }
        return lastConfigure;
    };
    // Expands and collapses animate, as a user sees them.
    setPreferences({{QStringLiteral("reduceMotion"), false}});

    // The bounds of the dark pixels in the upper part of the screen: the panel.
    const auto drawn = [&] {
        const QImage shot = sway.screenshot().convertToFormat(QImage::Format_RGB32);
        QRect bounds;
        for (int y = 0; y < std::min(shot.height(), 400); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x) {
                if (isDark(row[x]))
                    bounds |= QRect(x, y, 1, 1);
            }
        }
        return bounds;
    };
    const auto near = [](const QRect &a, const QRect &b) {
        return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1
            && std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
    };
    enum class State { expanded, collapsed, hud };
    for (const State state : {State::expanded, State::collapsed, State::hud, State::expanded, State::collapsed}) {
        SCOPED_TRACE(int(state));
        if (state == State::expanded)
            run(QStringLiteral("expand"));
        else if (state == State::collapsed)
            run(QStringLiteral("collapse"));
        else
            run(QStringLiteral("hud.preview"), {{QStringLiteral("kind"), QStringLiteral("volume")}});
        // Once it rests, the state and the screen agree on the panel's place and size, and the
        // compositor configured the size the panel asked for.
        QRect stated;
        QRect seen;
        QSize configured;
        QSize logged;
        const bool agree = AppProcess::waitUntil(
            [&] {
                const QJsonObject now = m_session->state();
                const std::optional<QJsonObject> panel = panelEntry(now);
                if (!panel || now.value(QStringLiteral("expanded")).toBool() != (state == State::expanded)
                    || (state == State::hud && now.value(QStringLiteral("hud")).isNull()))
                    return false;
                const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
                stated = frameOf(*panel);
                configured = QSize(role.value(QStringLiteral("configuredWidth")).toInt(),
                                   role.value(QStringLiteral("configuredHeight")).toInt());
                seen = drawn();
                logged = lastConfigured();
                // The surface holds the panel; at rest after an animation it may keep the room
                // of the animation, transparent and passing clicks outside the panel.
                return near(stated, seen) && configured == logged && configured.width() >= stated.width()
                    && configured.height() >= stated.height();
            },
            10000);
        EXPECT_TRUE(agree) << "the state says " << stated.x() << "," << stated.y() << " " << stated.width() << "x"
                           << stated.height() << " (configured " << configured.width() << "x" << configured.height()
                           << ", last configure in the log " << logged.width() << "x" << logged.height()
                           << "), the screen shows " << seen.x() << "," << seen.y() << " " << seen.width() << "x"
                           << seen.height() << sawLast();
    }
    expectEachSizeWithItsFrame();
}

TEST_F(WaylandPanelAppTest, OnSwayWhatOpensFromThePanelIsAPopupOfItsLayerSurfaceUnderItsControl)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    HeadlessSway sway;
    QString why;
    ASSERT_TRUE(sway.start(&why)) << why.toStdString();
    openTerminal(sway.clientEnvironment());
    const auto terminalFocused = [&] { return terminalHasFocus(sway.tree()); };
    ASSERT_TRUE(AppProcess::waitUntil(terminalFocused)) << "the terminal did not open with the keyboard" << sawLast();
    // A paused track, so that nothing in the panel moves while the screen is compared.
    startApp(sway.clientEnvironment(), QString(), R"({
      "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                        "path": "/Applications/Music.app"}],
      "nowPlaying": {
        "bundleID": "com.apple.Music", "pid": 501, "isPlaying": false,
        "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5, "ElapsedTime": 12,
                 "PlaybackRate": 0, "DefaultPlaybackRate": 1, "ContentItemIdentifier": "A1"},
        "commands": ["TogglePlayPause", "NextTrack", "PreviousTrack",
                     {"command": "ChangePlaybackRateCommand", "enabled": true,
                      "options": {"kMRMediaRemoteCommandInfoSupportedPlaybackRates": [0.5, 1, 1.5, 2]}}]
      }
    })");
    const QSize layout = sway.screenshot().size();
    ASSERT_FALSE(layout.isEmpty());
    VirtualHands hands;
    ASSERT_TRUE(hands.start(sway.clientEnvironment(), layout));
    const int windows = windowCount(sway.tree());
    const auto terminalSaid = [&](const QByteArray &what, int timeoutMs = 20000) {
        QByteArray said;
        return AppProcess::waitUntil(
            [&] {
                said += m_terminal->readAllStandardOutput();
                return said.contains(what);
            },
            timeoutMs);
    };
    // A place on the terminal far from the panel.
    const QPoint away(layout.width() / 6, layout.height() - 80);

    // The expanded panel on the media tab, settled, with the pointer resting on it.
    QRect frame;
    const auto expand = [&] {
        run(QStringLiteral("expand"));
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            const QJsonObject state = m_session->state();
            const auto panel = panelEntry(state);
            if (!panel || !state.value(QStringLiteral("expanded")).toBool())
                return false;
            frame = frameOf(*panel);
            const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
            return role.value(QStringLiteral("configuredHeight")).toInt() == frame.height() && frame.height() > 150;
        })) << "the panel did not open"
            << sawLast();
        ASSERT_TRUE(hands.move(frame.center()));
        // Open under the pointer as the program heard it from the compositor: from then on the
        // pointer holds the panel open, whatever the previous case's leave had set going.
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            const QJsonObject state = m_session->state();
            const auto panel = panelEntry(state);
            const QJsonObject rule = panel ? panel->value(QStringLiteral("pointer")).toObject() : QJsonObject();
            return state.value(QStringLiteral("expanded")).toBool() && rule.value(QStringLiteral("reported")).toBool()
                && rule.value(QStringLiteral("over")).toString() == QStringLiteral("panel");
        })) << "the program did not hear the pointer on the open panel"
            << sawLast();
    };
    // The screen once it has stopped changing.
    const auto settledShot = [&] { return settledScreen([&] { return sway.screenshot(); }); };

    // A popover from which a menu opens (the output list) takes the keyboard as a menu does:
    // sway moves none to the menu once the popover's grab has started.
    enum class Kind { popover, menu, popoverWithMenu };
    struct Case
    {
        const char *name;
        Kind kind;
        // The control, from the open panel's top right corner.
        QPoint fromTopRight;
    };
    const Case cases[] = {
        {"the output popover", Kind::popoverWithMenu, {-32, 150}},
        {"the notification list", Kind::popover, {-64, 189}},
        {"the playback actions menu", Kind::menu, {-32, 43}},
        {"the sections menu", Kind::menu, {-32, 189}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expand();
        const QPoint control(frame.right() + 1 + c.fromTopRight.x(), frame.top() + c.fromTopRight.y());
        const QImage before = settledShot();
        ASSERT_TRUE(hands.click(control));
        QRect popup;
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            popup = popupPixels(before, sway.screenshot(), hands.pointerArea());
            return popup.width() > 60 && popup.height() > 30;
        })) << "nothing opened"
            << sawLast();
        popup = popupPixels(before, settledShot(), hands.pointerArea());
        // Under its control, as on X11; not a window of the compositor.
        EXPECT_GE(popup.top(), control.y() - 4) << "above its control";
        EXPECT_LE(popup.top(), control.y() + 30) << "far below its control";
        EXPECT_TRUE(popup.left() <= control.x() + 8 && popup.right() >= control.x() - 8)
            << "beside its control: " << popup.x() << "," << popup.y() << " " << popup.width() << "x" << popup.height();
        EXPECT_EQ(windowCount(sway.tree()), windows) << "a new window";

        if (c.kind == Kind::popover) {
            // The terminal kept the keyboard: what is typed lands there.
            EXPECT_TRUE(terminalFocused());
            ASSERT_TRUE(hands.key(QStringLiteral("q")));
            EXPECT_TRUE(terminalSaid("key q")) << "the terminal lost the keyboard" << sawLast();
        } else {
            // The menu (or popover) has it: typing reaches it, not the terminal.
            ASSERT_TRUE(hands.key(QStringLiteral("Down")));
            EXPECT_FALSE(terminalSaid("key", 500)) << "the terminal still has the keyboard" << sawLast();
        }

        // A click on the terminal closes it.
        ASSERT_TRUE(hands.click(away));
        EXPECT_TRUE(AppProcess::waitUntil([&] {
            return popupPixels(before, sway.screenshot(), hands.pointerArea()).isEmpty();
        })) << "the click on the terminal did not close it"
            << sawLast();
        EXPECT_EQ(windowCount(sway.tree()), windows);
        EXPECT_TRUE(AppProcess::waitUntil(terminalFocused))
            << "the terminal did not get the keyboard back" << sawLast();
        ASSERT_TRUE(hands.key(QStringLiteral("w")));
        EXPECT_TRUE(terminalSaid("key w")) << "the keyboard did not come back to the terminal" << sawLast();
        // The program holds no click: the next one reaches the terminal.
        ASSERT_TRUE(hands.click(away));
        EXPECT_TRUE(terminalSaid("press")) << "the click did not reach the terminal" << sawLast();
    }

    // Chosen by keyboard: the second section, and the keyboard goes back to the terminal.
    expand();
    ASSERT_EQ(m_session->state().value(QStringLiteral("visibleTab")).toString(), QStringLiteral("media"));
    QImage before = settledShot();
    ASSERT_TRUE(hands.click(QPoint(frame.right() - 31, frame.top() + 189)));
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        return popupPixels(before, sway.screenshot(), hands.pointerArea()).height() > 30;
    })) << sawLast();
    for (const char *key : {"Down", "Down", "Return"})
        ASSERT_TRUE(hands.key(QString::fromLatin1(key)));
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        return m_session->state().value(QStringLiteral("visibleTab")).toString() == QStringLiteral("calendar");
    })) << "the entry chosen by keyboard did not run"
        << sawLast();
    EXPECT_TRUE(AppProcess::waitUntil(terminalFocused)) << sawLast();
    ASSERT_TRUE(hands.key(QStringLiteral("e")));
    EXPECT_TRUE(terminalSaid("key e")) << "the keyboard did not come back to the terminal" << sawLast();

    // Chosen by pointer, through a submenu: the playback speed.
    run(QStringLiteral("selectTab"), {{QStringLiteral("tab"), QStringLiteral("media")}});
    expand();
    before = settledShot();
    ASSERT_TRUE(hands.click(QPoint(frame.right() - 31, frame.top() + 43)));
    QRect menu;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        menu = popupPixels(before, sway.screenshot(), hands.pointerArea());
        return menu.height() > 30;
    })) << sawLast();
    menu = popupPixels(before, settledShot(), hands.pointerArea());
    // "Playback Speed", the first entry, opens its submenu beside the menu.
    before = settledShot();
    // A hand's move: the pointer arrives, then moves on the entry.
    const auto moveOnto = [&](const QPoint &at) { return hands.move(at - QPoint(2, 1)) && hands.move(at); };
    ASSERT_TRUE(moveOnto(QPoint(menu.center().x(), menu.top() + 10)));
    QRect submenu;
    const bool opened = AppProcess::waitUntil([&] {
        submenu = popupPixels(before, sway.screenshot(), hands.pointerArea());
        return submenu.height() > 60;
    });
    ASSERT_TRUE(opened) << "the submenu did not open" << sawLast();
    submenu = popupPixels(before, settledShot(), hands.pointerArea());
    EXPECT_TRUE(submenu.left() >= menu.right() - 8 || submenu.right() <= menu.left() + 8) << "not beside the menu";
    EXPECT_EQ(windowCount(sway.tree()), windows);
    // Its fourth entry, "2×".
    const QPoint twice(submenu.center().x(), submenu.top() + 10 + 3 * 22);
    ASSERT_TRUE(moveOnto(twice));
    ASSERT_TRUE(hands.click(twice));
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        return m_session->state()
                   .value(QStringLiteral("media"))
                   .toObject()
                   .value(QStringLiteral("playbackSpeed"))
                   .toDouble()
            == 2.0;
    })) << "the entry chosen by pointer did not run"
        << sawLast();
    EXPECT_TRUE(AppProcess::waitUntil(terminalFocused)) << sawLast();
    EXPECT_EQ(windowCount(sway.tree()), windows);
}

void WaylandPanelAppTest::chooseFilesAndComeBack(const Desk &desk)
{
    // In the folder the dialog opens in, the program's working folder.
    QFile chosen(m_root.filePath(QStringLiteral("quarterly")));
    ASSERT_TRUE(chosen.open(QIODevice::WriteOnly));
    chosen.write("figures\n");
    chosen.close();
    setPreferences({{QStringLiteral("enableFileTray"), true}});

    const auto dialogOpen = [&] {
        const QJsonArray windows = m_session->state().value(QStringLiteral("nativeWindows")).toArray();
        return std::any_of(windows.begin(), windows.end(), [](const QJsonValue &window) {
            return window.toObject().value(QStringLiteral("title")).toString() == QStringLiteral("Add to File Tray");
        });
    };
    const auto layer = [&] {
        const auto panel = panelEntry(m_session->state());
        return panel ? panel->value(QStringLiteral("panelRole")).toObject().value(QStringLiteral("layer")).toString()
                     : QString();
    };
    // The share of the frame's pixels (on a grid) that are the panel's black.
    const auto darkShare = [&](const QRect &frame) {
        const QImage screen = desk.screenshot();
        int dark = 0;
        int all = 0;
        for (int y = frame.top() + 1; y < frame.bottom(); y += 4) {
            for (int x = frame.left() + 1; x < frame.right(); x += 4) {
                ++all;
                dark += screen.valid(x, y) && isDark(screen.pixel(x, y)) ? 1 : 0;
            }
        }
        return all > 0 ? double(dark) / all : 0.0;
    };
    // The screen shows the panel at this frame's size: mostly black inside, the terminal just
    // below its bottom edge.
    const auto shownAt = [&](const QRect &frame) {
        const QImage screen = desk.screenshot();
        const QPoint below(frame.center().x(), frame.bottom() + 4);
        return screen.valid(below) && !isDark(screen.pixel(below)) && darkShare(frame) > 0.6;
    };
    // Open or closed as asked (either, when none is asked), at the size the compositor
    // configured, or shows where it configures none.
    const auto settled = [&](std::optional<bool> expanded) -> std::optional<QRect> {
        QRect frame;
        const bool done = AppProcess::waitUntil([&] {
            const QJsonObject state = m_session->state();
            const auto panel = panelEntry(state);
            if (!panel || (expanded && state.value(QStringLiteral("expanded")).toBool() != *expanded) || dialogOpen())
                return false;
            frame = frameOf(*panel);
            const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
            if (!role.value(QStringLiteral("configured")).toBool())
                return false;
            return desk.configuresEverySize ? role.value(QStringLiteral("configuredHeight")).toInt() == frame.height()
                                            : shownAt(frame);
        });
        return done ? std::optional<QRect>(frame) : std::nullopt;
    };
    // Drawn: mostly the panel's black (its texts and controls are the rest).
    const auto drawn = [&](const QRect &frame) {
        return AppProcess::waitUntil([&] { return darkShare(frame) > 0.6; });
    };

    enum class Ending { escape, chosenFile };
    for (const Ending ending : {Ending::escape, Ending::chosenFile}) {
        SCOPED_TRACE(ending == Ending::escape ? "Escape" : "a chosen file");
        run(QStringLiteral("selectTab"), {{QStringLiteral("tab"), QStringLiteral("files")}});
        const std::optional<QRect> open = settled(true);
        ASSERT_TRUE(open) << "the panel did not open on the Files view" << sawLast();
        ASSERT_GT(open->height(), 200);
        const QString resting = layer();
        ASSERT_TRUE(drawn(*open)) << "the open panel is not on the screen: " << darkShare(*open) << sawLast();

        // "Choose Files…" in the empty tray, clicked by the user's hand.
        ASSERT_TRUE(desk.move(open->center()));
        ASSERT_TRUE(desk.click(QPoint(open->center().x(), open->top() + 162)));
        ASSERT_TRUE(AppProcess::waitUntil(dialogOpen)) << "the file dialog did not open" << sawLast();
        // The panel is set aside: wherever the dialog stands, the panel covers nothing.
        EXPECT_TRUE(AppProcess::waitUntil([&] { return darkShare(*open) < 0.2; }))
            << "the panel stays on the screen over its dialog: " << darkShare(*open) << sawLast();

        if (ending == Ending::escape) {
            ASSERT_TRUE(desk.key(QStringLiteral("Escape")));
        } else {
            ASSERT_TRUE(desk.type(QStringLiteral("quarterly")));
            // The first Return may only take the completion the dialog offers.
            for (int i = 0; i < 3 && dialogOpen(); ++i) {
                ASSERT_TRUE(desk.key(QStringLiteral("Return")));
                AppProcess::waitUntil([&] { return !dialogOpen(); }, 2000);
            }
        }
        ASSERT_TRUE(AppProcess::waitUntil([&] { return !dialogOpen(); })) << "the dialog stays open" << sawLast();
        EXPECT_TRUE(AppProcess::waitUntil([&] { return layer() == resting; }))
            << "the panel is on the " << layer().toStdString() << " layer" << sawLast();
        if (ending == Ending::chosenFile) {
            EXPECT_TRUE(AppProcess::waitUntil([&] {
                const QJsonArray files = m_session->state().value(QStringLiteral("files")).toArray();
                return files.size() == 1
                    && files.at(0)
                           .toObject()
                           .value(QStringLiteral("url"))
                           .toString()
                           .endsWith(QLatin1StringView("/quarterly"));
            })) << "the chosen file is not in the tray"
                << sawLast();
        }

        // Back where it was: open or closed as the pointer has it, drawn at its place.
        std::optional<QRect> back = settled(std::nullopt);
        ASSERT_TRUE(back) << "the panel did not settle after its dialog" << sawLast();
        EXPECT_TRUE(drawn(*back)) << "the panel is not drawn after its dialog: " << darkShare(*back) << sawLast();

        // Closed, then opened by the pointer alone.
        const QPoint away(open->left() - 200, open->bottom() + 200);
        ASSERT_TRUE(desk.move(away));
        // The pointer rule heard it leave (or never heard it come back after the dialog).
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            const auto panel = panelEntry(m_session->state());
            return panel
                && !panel->value(QStringLiteral("pointer")).toObject().value(QStringLiteral("holds")).toBool(true);
        })) << "the panel still holds the pointer that went away"
            << sawLast();
        run(QStringLiteral("collapse"));
        const std::optional<QRect> pill = settled(false);
        ASSERT_TRUE(pill) << "the panel did not close" << sawLast();
        EXPECT_TRUE(drawn(*pill)) << "the closed panel is not drawn: " << darkShare(*pill) << sawLast();
        // As a user's pointer arrives: up from the terminal below through a few motion events, the
        // last ones over the panel (a compositor picks the surface under the pointer as it moves).
        for (int step = 5; step >= 0; --step)
            ASSERT_TRUE(desk.move(pill->center() + QPoint(step, step * 8)));
        back = settled(true);
        ASSERT_TRUE(back) << "the panel did not open on hover" << sawLast();
        EXPECT_TRUE(drawn(*back)) << "the panel opened on hover is not drawn: " << darkShare(*back) << sawLast();
    }
    expectEachSizeWithItsFrame();
}

TEST_F(WaylandPanelAppTest, OnSwayThePanelMakesWayForItsFileDialogAndIsDrawnAndHoveredAgainAfterIt)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    HeadlessSway sway;
    ASSERT_TRUE(startSwayWithTerminal(sway));
    VirtualHands hands;
    ASSERT_TRUE(hands.start(sway.clientEnvironment(), sway.screenshot().size()));
    startApp(loggingProtocol(sway.clientEnvironment()));
    chooseFilesAndComeBack({[&] { return sway.screenshot(); }, [&](const QPoint &at) { return hands.move(at); },
                            [&](const QPoint &at) { return hands.click(at); },
                            [&](const QString &name) { return hands.key(name); },
                            [&](const QString &letters) {
                                for (const QChar letter : letters) {
                                    if (!hands.key(QString(letter)))
                                        return false;
                                }
                                return true;
                            },
                            true});
}

TEST_F(WaylandPanelAppTest, OnKWinThePanelMakesWayForItsFileDialogAndIsDrawnAndHoveredAgainAfterIt)
{
    if (!need<NestedKWin>())
        GTEST_SKIP() << m_skip.toStdString();
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus();
    ASSERT_TRUE(bus);
    NestedKWin kwin;
    QString why;
    ASSERT_TRUE(kwin.start(bus->address, &why)) << why.toStdString();
    // The terminal fills the screen: the panel's black stands out against its cream.
    openTerminal(kwin.clientEnvironment(), true);
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        const QImage screen = kwin.screenshot();
        return !screen.isNull() && (screen.pixel(screen.width() / 2, screen.height() / 2) & 0xFFFFFF) == Cream
            && (screen.pixel(screen.width() / 2, 4) & 0xFFFFFF) == Cream;
    })) << "the terminal does not fill the screen"
        << sawLast();
    startApp(loggingProtocol(kwin.clientEnvironment()));
    chooseFilesAndComeBack({[&] { return kwin.screenshot(); }, [&](const QPoint &at) { return kwin.move(at); },
                            [&](const QPoint &at) { return kwin.click(at); },
                            [&](const QString &name) { return kwin.key(name); },
                            [&](const QString &letters) { return kwin.type(letters); }, false});
}

TEST_F(WaylandPanelAppTest, OnSwayEachOfTwoMirroredOutputsShowsItsOwnPanelUnderItsOwnDisplayId)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    HeadlessSway sway;
    QString why;
    ASSERT_TRUE(sway.start(&why)) << why.toStdString();
    // Both outputs cream, the second at the first one's place: the same picture on both.
    ASSERT_TRUE(sway.command(QStringLiteral("output * bg #fff0d0 solid_color")));
    ASSERT_TRUE(sway.command(QStringLiteral("create_output")));
    ASSERT_TRUE(sway.command(QStringLiteral("output HEADLESS-1 position 0 0")));
    ASSERT_TRUE(sway.command(QStringLiteral("output HEADLESS-2 mode 1280x720 position 0 0")));
    const QStringList outputs{QStringLiteral("HEADLESS-1"), QStringLiteral("HEADLESS-2")};
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        QList<QRect> rects;
        for (const QJsonValue &value : sway.outputs()) {
            const QJsonObject r = value.toObject().value(QStringLiteral("rect")).toObject();
            rects.append(QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                               r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt()));
        }
        return rects.size() == 2 && rects.at(0) == rects.at(1);
    })) << "sway did not mirror the outputs"
        << sawLast();

    // The real screens, a panel on each.
    startApp(sway.clientEnvironment(), QString(), R"({"displays": null})");
    setPreferences({{QStringLiteral("showOnAllDisplays"), true}});
    QList<QJsonObject> panels;
    QList<qint64> selected;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        const QJsonObject state = m_session->state();
        panels.clear();
        for (const QJsonValue &value : state.value(QStringLiteral("nativeWindows")).toArray()) {
            const QJsonObject window = value.toObject();
            if (window.value(QStringLiteral("title")).toString() == PanelTitle
                && window.value(QStringLiteral("panelRole")).toObject().value(QStringLiteral("configured")).toBool())
                panels.append(window);
        }
        selected.clear();
        for (const QJsonValue &id : state.value(QStringLiteral("displaySelection"))
                                        .toObject()
                                        .value(QStringLiteral("selectedDisplayIDs"))
                                        .toArray())
            selected.append(id.toInteger());
        return panels.size() == 2 && selected.size() == 2;
    })) << "no two panels"
        << sawLast();

    // Each entry carries its own display's id.
    QList<qint64> carried;
    for (const QJsonObject &panel : panels)
        carried.append(panel.value(QStringLiteral("displayID")).toInteger());
    std::sort(carried.begin(), carried.end());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(carried, selected);
    // And each output shows a panel at its top centre.
    for (const QString &output : outputs) {
        SCOPED_TRACE(output.toStdString());
        const QRect frame = frameOf(panels.constFirst());
        EXPECT_TRUE(AppProcess::waitUntil([&] {
            const QImage shot = sway.screenshot(output);
            return !shot.isNull() && isDark(shot.pixel(frame.center().x(), frame.top() + 2))
                && (shot.pixel(frame.left() - 20, frame.top() + 2) & 0xFFFFFF) == Cream;
        })) << "no panel drawn on this output"
            << sawLast();
    }
}
