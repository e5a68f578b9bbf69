#include "PopupPixels.h"
#include "WaylandPanelAppTest.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

// The panel on headless sway under a user's real pointer and keyboard (the compositor's
// virtual-input protocols): a Wayland client hears of the pointer only over its own surfaces, so
// what the panel does is decided by those events alone.

using namespace WaylandPanel;

namespace {

// A paused track (nothing on the panel moves by itself) and two outputs to choose from.
constexpr const char *PausedTrack = R"({
  "audio": {"defaultOutput": 40, "canSelectOutput": true, "devices": [
    {"id": 40, "name": "Desk Speakers", "uid": "DeskSpeakers", "volume": 0.5},
    {"id": 41, "name": "Studio Headphones", "uid": "StudioHeadphones", "volume": 0.5}]},
  "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                    "path": "/Applications/Music.app"}],
  "nowPlaying": {
    "bundleID": "com.apple.Music", "pid": 501, "isPlaying": false,
    "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5, "ElapsedTime": 12,
             "PlaybackRate": 0, "DefaultPlaybackRate": 1, "ContentItemIdentifier": "A1"},
    "commands": ["TogglePlayPause", "NextTrack", "PreviousTrack"]
  }
})";

// The program on sway beside the terminal, which holds the keyboard, with a user's hands.
class SwayPointerSession
{
public:
    explicit SwayPointerSession(WaylandPanelAppTest &test) : m_test(test) { }

    QImage settledShot()
    {
        return settledScreen([this] { return sway.screenshot(); });
    }

    // Whether the terminal wrote `what` (since the last look) within the time.
    bool terminalSaid(const QByteArray &what, int timeoutMs = 20000)
    {
        return AppProcess::waitUntil(
            [&] {
                m_said += m_test.terminal().readAllStandardOutput();
                const qsizetype at = m_said.indexOf(what);
                if (at < 0)
                    return false;
                m_said.remove(0, at + what.size());
                return true;
            },
            timeoutMs);
    }
    // Forgets what the terminal wrote so far.
    void clearTerminal()
    {
        m_test.terminal().readAllStandardOutput();
        m_said.clear();
    }

    HeadlessSway sway;
    VirtualHands hands;
    QSize layout;

private:
    WaylandPanelAppTest &m_test;
    QByteArray m_said;
};

} // namespace

class WaylandPanelPointerTest : public WaylandPanelAppTest
{
protected:
    // Sway, the terminal with the keyboard, the hands resting on the terminal; the program is
    // started by the test.
    bool prepare(SwayPointerSession &session)
    {
        QString why;
        if (!session.sway.start(&why)) {
            ADD_FAILURE() << why.toStdString();
            return false;
        }
        openTerminal(session.sway.clientEnvironment());
        if (!AppProcess::waitUntil([&] { return terminalHasFocus(session.sway.tree()); })) {
            ADD_FAILURE() << "the terminal did not open with the keyboard";
            return false;
        }
        session.layout = session.sway.screenshot().size();
        if (session.layout.isEmpty() || !session.hands.start(session.sway.clientEnvironment(), session.layout)) {
            ADD_FAILURE() << "no hands";
            return false;
        }
        return session.hands.move(away(session));
    }

    // A place on the terminal far from the panel.
    static QPoint away(const SwayPointerSession &session)
    {
        return QPoint(session.layout.width() / 6, session.layout.height() - 80);
    }

    // The panel's frame once the compositor configured it as the state says, expanded or not.
    std::optional<QRect> settledFrame(bool expanded, int timeoutMs = 10000)
    {
        QRect frame;
        const bool settled = AppProcess::waitUntil(
            [&] {
                const QJsonObject state = m_session->state();
                const auto panel = panelEntry(state);
                if (!panel || state.value(QStringLiteral("expanded")).toBool() != expanded)
                    return false;
                frame = frameOf(*panel);
                const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
                return role.value(QStringLiteral("configured")).toBool()
                    && role.value(QStringLiteral("configuredHeight")).toInt() == frame.height();
            },
            timeoutMs);
        return settled ? std::optional<QRect>(frame) : std::nullopt;
    }

    bool expanded() { return m_session->state().value(QStringLiteral("expanded")).toBool(); }

    // The program with a paused track.
    void startWithATrack(SwayPointerSession &session)
    {
        startApp(session.sway.clientEnvironment(), QString(), PausedTrack);
    }

    // The panel opened by the user's hand resting on the pill; its open frame.
    std::optional<QRect> hoverOpen(SwayPointerSession &session, const QRect &pill)
    {
        if (!session.hands.move(pill.center() + QPoint(3, 0)) || !session.hands.move(pill.center()))
            return std::nullopt;
        if (!AppProcess::waitUntil([&] { return expanded(); }, 10000))
            return std::nullopt;
        return settledFrame(true);
    }

    // A control of the open panel, at an offset from its top right corner.
    static QPoint controlOf(const QRect &open, const QPoint &fromTopRight)
    {
        return QPoint(open.right() + 1 + fromTopRight.x(), open.top() + fromTopRight.y());
    }

    // Whether everything that opened since `before` closed again.
    static bool popupsClosed(SwayPointerSession &session, const QImage &before)
    {
        return AppProcess::waitUntil(
            [&] { return popupPixels(before, session.sway.screenshot(), session.hands.pointerArea()).isEmpty(); });
    }

    // What opened under the pointer since `before` (a menu of one entry at least).
    static bool popupOpened(SwayPointerSession &session, const QImage &before, QRect *popup)
    {
        return AppProcess::waitUntil([&] {
            *popup = popupPixels(before, session.sway.screenshot(), session.hands.pointerArea());
            return popup->height() >= 16 && popup->width() > 60;
        });
    }

    // Whether the panel stays open for the whole time.
    bool staysExpanded(int milliseconds)
    {
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < milliseconds) {
            if (!expanded())
                return false;
            QThread::msleep(100);
        }
        return expanded();
    }

    // Whether the panel stays collapsed for the whole time.
    bool staysCollapsed(int milliseconds)
    {
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < milliseconds) {
            if (expanded())
                return false;
            QThread::msleep(100);
        }
        return !expanded();
    }
};

TEST_F(WaylandPanelPointerTest, OnSwayThePanelOpensOnlyWhileThePointerIsOnItAndStaysClosedOnceItLeft)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    // Default hover settings ("Expand on hover" on), with the pointer resting on the terminal.
    startApp(session.sway.clientEnvironment());
    const std::optional<QRect> pill = settledFrame(false);
    ASSERT_TRUE(pill) << "the collapsed panel did not settle" << sawLast();
    EXPECT_TRUE(staysCollapsed(5000)) << "the panel opened without the pointer on it" << sawLast();

    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // A hand's move: the pointer arrives, then rests on the pill.
        ASSERT_TRUE(session.hands.move(pill->center() + QPoint(3, 0)));
        ASSERT_TRUE(session.hands.move(pill->center()));
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); }, 10000))
            << "hovering did not open it" << sawLast();
        // The hover delay is a quarter of a second; a panel that waited for its longest delay
        // (ten seconds) or for a later event would not open within this.
        EXPECT_LT(took.elapsed(), 5000) << "hovering took long to open it";
        RecordProperty("hoverOpenMs", int(took.elapsed()));
        ASSERT_TRUE(settledFrame(true)) << sawLast();

        ASSERT_TRUE(session.hands.move(away(session)));
        ASSERT_TRUE(AppProcess::waitUntil([&] { return !expanded(); }, 10000))
            << "leaving did not close it" << sawLast();
        EXPECT_TRUE(staysCollapsed(3000)) << "the panel opened again after the pointer left" << sawLast();
    }

    // Opened by a click, then a click on the terminal: it closes and stays closed.
    setPreferences({{QStringLiteral("expandOnHover"), false}});
    ASSERT_TRUE(session.hands.click(pill->center()));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); }, 10000)) << "the click did not open it" << sawLast();
    ASSERT_TRUE(settledFrame(true)) << sawLast();
    setPreferences({{QStringLiteral("expandOnHover"), true}});
    ASSERT_TRUE(session.hands.click(away(session)));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !expanded(); }, 10000)) << "the panel stays open" << sawLast();
    EXPECT_TRUE(staysCollapsed(3000)) << "the panel opened again after the click away" << sawLast();
}

TEST_F(WaylandPanelPointerTest, OnSwayWithReduceMotionThePanelClosesEachTimeThePointerLeaves)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    // Reduce motion on (as every test here starts), the pointer resting on the terminal.
    startApp(session.sway.clientEnvironment());
    const std::optional<QRect> pill = settledFrame(false);
    ASSERT_TRUE(pill) << "the collapsed panel did not settle" << sawLast();

    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE(cycle);
        // A hand's path: onto the pill, resting there until the panel opens, over its body, away.
        ASSERT_TRUE(session.hands.move(pill->center() + QPoint(3, 0)));
        ASSERT_TRUE(session.hands.move(pill->center()));
        ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); }, 10000))
            << "hovering did not open it" << sawLast();
        const std::optional<QRect> open = settledFrame(true);
        ASSERT_TRUE(open) << sawLast();
        ASSERT_TRUE(session.hands.move(open->center()));
        ASSERT_TRUE(session.hands.move(QPoint(open->center().x(), open->bottom() - 6)));
        ASSERT_TRUE(session.hands.move(away(session)));
        ASSERT_TRUE(AppProcess::waitUntil([&] { return !expanded(); }, 10000))
            << "leaving did not close it" << sawLast();
        ASSERT_TRUE(settledFrame(false)) << sawLast();
    }
    EXPECT_TRUE(staysCollapsed(3000)) << "the panel opened again after the pointer left" << sawLast();
}

TEST_F(WaylandPanelPointerTest, OnSwayThePanelsMenuIsAPopupOfItsSurfaceAtTheClickThatKeepsTheKeyboard)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    // The pill shows a paused track, which nothing changes while the menu is told apart from the
    // screen before it: a clock there turns its minute at any moment, and the changed digits
    // would count as a menu that never closes.
    startWithATrack(session);
    // Opened by a click alone, so the menu's own pointer does not open the panel.
    setPreferences({{QStringLiteral("expandOnHover"), false}});
    const std::optional<QRect> pill = settledFrame(false);
    ASSERT_TRUE(pill) << sawLast();
    const int windows = windowCount(session.sway.tree());

    QImage before;
    const auto openMenu = [&](QRect *menu) {
        before = session.settledShot();
        ASSERT_TRUE(session.hands.rightClick(pill->center()));
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            *menu = popupPixels(before, session.sway.screenshot(), session.hands.pointerArea());
            return menu->width() > 60 && menu->height() > 60;
        })) << "no menu opened"
            << sawLast();
        *menu = popupPixels(before, session.settledShot(), session.hands.pointerArea());
    };

    QRect menu;
    openMenu(&menu);
    // At the click, below it, and not a window of the compositor.
    EXPECT_LE(std::abs(menu.left() - pill->center().x()), 8) << menu.x() << "," << menu.y();
    EXPECT_GE(menu.top(), pill->center().y() - 4);
    EXPECT_LE(menu.top(), pill->center().y() + 12);
    EXPECT_EQ(windowCount(session.sway.tree()), windows) << "the menu is a window";
    // It has the keyboard: Escape closes it, and the terminal's keyboard comes back.
    session.clearTerminal();
    ASSERT_TRUE(session.hands.key(QStringLiteral("Escape")));
    EXPECT_TRUE(popupsClosed(session, before)) << "Escape did not close the menu" << sawLast();
    EXPECT_FALSE(session.terminalSaid("key", 500)) << "the Escape reached the terminal" << sawLast();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return terminalHasFocus(session.sway.tree()); })) << sawLast();
    ASSERT_TRUE(session.hands.key(QStringLiteral("q")));
    EXPECT_TRUE(session.terminalSaid("key q")) << "the keyboard did not come back to the terminal" << sawLast();
    EXPECT_FALSE(expanded());

    // Its first entry, "Expand", chosen by keyboard.
    openMenu(&menu);
    session.clearTerminal();
    for (const char *key : {"Down", "Return"})
        ASSERT_TRUE(session.hands.key(QString::fromLatin1(key)));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return expanded(); })) << "the first entry did not run" << sawLast();
    EXPECT_FALSE(session.terminalSaid("key", 500)) << "keys typed into the menu reached the terminal" << sawLast();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return terminalHasFocus(session.sway.tree()); })) << sawLast();
    EXPECT_EQ(windowCount(session.sway.tree()), windows);
}

TEST_F(WaylandPanelPointerTest, OnSwayKeysTypedIntoTheOutputListInItsPopoverChooseTheOutputAndReachNoOtherWindow)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    startWithATrack(session);
    const auto output = [&] {
        return m_session->state()
            .value(QStringLiteral("system"))
            .toObject()
            .value(QStringLiteral("outputDevice"))
            .toString();
    };
    ASSERT_TRUE(AppProcess::waitUntil([&] { return output() == QStringLiteral("Desk Speakers"); })) << sawLast();
    run(QStringLiteral("expand"));
    const std::optional<QRect> frame = settledFrame(true);
    ASSERT_TRUE(frame) << sawLast();
    ASSERT_TRUE(session.hands.move(frame->center()));
    const int windows = windowCount(session.sway.tree());

    // The output popover, from its control at the panel's bottom right.
    QImage before = session.settledShot();
    ASSERT_TRUE(session.hands.click(QPoint(frame->right() + 1 - 32, frame->top() + 150)));
    QRect popover;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        popover = popupPixels(before, session.sway.screenshot(), session.hands.pointerArea());
        return popover.width() > 150 && popover.height() > 30;
    })) << "the popover did not open"
        << sawLast();
    popover = popupPixels(before, session.settledShot(), session.hands.pointerArea());

    // Its output list, at the start of its row.
    before = session.settledShot();
    ASSERT_TRUE(session.hands.click(QPoint(popover.left() + 50, popover.center().y())));
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        return popupPixels(before, session.sway.screenshot(), session.hands.pointerArea()).height() > 30;
    })) << "the output list did not open"
        << sawLast();
    session.clearTerminal();
    for (const char *key : {"Down", "Down", "Return"})
        ASSERT_TRUE(session.hands.key(QString::fromLatin1(key)));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return output() == QStringLiteral("Studio Headphones"); }))
        << "the output chosen by keyboard is " << output().toStdString() << sawLast();
    EXPECT_FALSE(session.terminalSaid("key", 500)) << "keys typed into the list reached the terminal" << sawLast();
    EXPECT_EQ(windowCount(session.sway.tree()), windows);

    // A click on the terminal closes what is open, and the terminal has the keyboard again.
    ASSERT_TRUE(session.hands.click(away(session)));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return terminalHasFocus(session.sway.tree()); })) << sawLast();
    ASSERT_TRUE(session.hands.key(QStringLiteral("w")));
    EXPECT_TRUE(session.terminalSaid("key w")) << "the keyboard did not come back to the terminal" << sawLast();
}

TEST_F(WaylandPanelPointerTest, OnSwayThePanelStepsUnderTheFileDialogItOpensUntilTheDialogCloses)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    startApp(session.sway.clientEnvironment());
    const auto layer = [&] {
        const auto panel = panelEntry(m_session->state());
        return panel ? panel->value(QStringLiteral("panelRole")).toObject().value(QStringLiteral("layer")).toString()
                     : QString();
    };
    const auto dialogs = [&] {
        QList<QJsonObject> found;
        collect(session.sway.tree(), QStringLiteral("Add to File Tray"), &found);
        return found;
    };
    setPreferences({{QStringLiteral("enableFileTray"), true}});
    run(QStringLiteral("selectTab"), {{QStringLiteral("tab"), QStringLiteral("files")}});
    const std::optional<QRect> open = settledFrame(true);
    ASSERT_TRUE(open) << sawLast();
    ASSERT_GT(open->height(), 200);
    const QString resting = layer();
    EXPECT_TRUE(resting == QStringLiteral("top") || resting == QStringLiteral("overlay")) << resting.toStdString();

    // "Choose Files…" in the empty tray, clicked by the user's hand.
    ASSERT_TRUE(session.hands.move(open->center()));
    ASSERT_TRUE(session.hands.click(QPoint(open->center().x(), open->top() + 162)));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !dialogs().isEmpty(); }))
        << "the file dialog did not open" << sawLast();
    // No dialog can stand above the top layer: the panel is set aside meanwhile, on its layer.
    const auto aside = [&] {
        const auto panel = panelEntry(m_session->state());
        return panel && panel->value(QStringLiteral("panelRole")).toObject().value(QStringLiteral("aside")).toBool();
    };
    EXPECT_TRUE(AppProcess::waitUntil(aside)) << "the panel stays in place over its dialog" << sawLast();
    EXPECT_EQ(layer(), resting);
    const QJsonObject rect = dialogs().constFirst().value(QStringLiteral("rect")).toObject();
    const QRect dialog(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                       rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
    const QRect shared = dialog & *open;
    if (shared.height() > 20) {
        // Where the two meet the user sees the dialog (light), not the panel (near black).
        EXPECT_TRUE(AppProcess::waitUntil([&] {
            const QImage screen = session.sway.screenshot();
            int light = 0;
            int all = 0;
            for (int y = shared.top(); y <= shared.bottom(); y += 4) {
                for (int x = shared.left(); x <= shared.right(); x += 4) {
                    ++all;
                    light += qGray(screen.pixel(x, y)) > 120 ? 1 : 0;
                }
            }
            return all > 0 && light * 2 > all;
        })) << "the panel covers its dialog"
            << sawLast();
    }

    // Escape closes the dialog, which has the keyboard; the panel is back on its layer.
    ASSERT_TRUE(session.hands.key(QStringLiteral("Escape")));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return dialogs().isEmpty(); })) << "the dialog stays open" << sawLast();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !aside() && layer() == resting; }))
        << "the panel stays aside, or on the " << layer().toStdString() << " layer" << sawLast();
}

TEST_F(WaylandPanelPointerTest, OnSwayAPanelForAnOutputPluggedInLaterIsPlacedAsTheOthersAtOnce)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    // The real screens, a panel on each.
    startApp(session.sway.clientEnvironment(), QString(), R"({"displays": null})");
    setPreferences({{QStringLiteral("showOnAllDisplays"), true}});
    const std::optional<QRect> first = settledFrame(false);
    ASSERT_TRUE(first) << sawLast();

    const auto panels = [&] {
        QList<QRect> frames;
        const QJsonArray windows = m_session->state().value(QStringLiteral("nativeWindows")).toArray();
        for (const QJsonValue &value : windows) {
            const QJsonObject window = value.toObject();
            if (window.value(QStringLiteral("title")).toString() == PanelTitle
                && window.value(QStringLiteral("panelRole")).toObject().value(QStringLiteral("configured")).toBool())
                frames.append(frameOf(window));
        }
        return frames;
    };
    const auto outputRect = [&](const QString &name) {
        for (const QJsonValue &value : session.sway.outputs()) {
            const QJsonObject output = value.toObject();
            if (output.value(QStringLiteral("name")).toString() == name) {
                const QJsonObject r = output.value(QStringLiteral("rect")).toObject();
                return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                             r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
            }
        }
        return QRect();
    };
    const QRect main = outputRect(QStringLiteral("HEADLESS-1"));
    ASSERT_FALSE(main.isEmpty());

    ASSERT_TRUE(session.sway.command(QStringLiteral("create_output")));
    QRect added;
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !(added = outputRect(QStringLiteral("HEADLESS-2"))).isEmpty(); }))
        << sawLast();
    // Centred at the top of the new output, below the same gap as the first, at once, and it
    // stays there once the compositor has shown it on that output.
    QRect placed;
    const auto placedAsTheFirst = [&] {
        placed = QRect();
        const QList<QRect> frames = panels();
        for (const QRect &frame : frames) {
            if (added.contains(frame.center()))
                placed = frame;
        }
        return placed.isValid() && std::abs((placed.left() + placed.right()) - (added.left() + added.right())) <= 2
            && placed.top() - added.top() == first->top() - main.top();
    };
    EXPECT_TRUE(AppProcess::waitUntil(placedAsTheFirst))
        << "the new output's panel is at " << placed.x() << "," << placed.y() << sawLast();
    // Once the compositor shows it on the new output its surface has entered that output (where
    // Qt moves it to the output's corner), and the screen has come to rest after.
    const QPoint centre(added.left() + added.width() / 2, placed.top() + 2);
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        const QImage screen = session.sway.screenshot();
        return screen.valid(centre) && isDark(screen.pixel(centre));
    })) << "no panel drawn at the output's top centre"
        << sawLast();
    const QImage shot = session.settledShot();
    EXPECT_TRUE(placedAsTheFirst()) << "the new output's panel moved to " << placed.x() << "," << placed.y()
                                    << sawLast();
    // As the screen shows it.
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(isDark(shot.pixel(centre))) << "no panel drawn at the output's top centre";
    EXPECT_FALSE(isDark(shot.pixel(added.left() + 3, added.top() + 3))) << "something at the output's corner";

    EXPECT_TRUE(m_session->process().isRunning());
}

TEST_F(WaylandPanelPointerTest, OnSwayAPopupIsDrawnOnlyOnceConfiguredAndGrabsWithTheSerialOfThePressThatOpenedIt)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    // The program's side of the protocol, as Wayland's own debug log gives it.
    QProcessEnvironment debugged = session.sway.clientEnvironment();
    debugged.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    // A paused track on the pill, as the menu is told apart from the screen before it.
    startApp(debugged, QString(), PausedTrack);
    setPreferences({{QStringLiteral("expandOnHover"), false}});
    const std::optional<QRect> pill = settledFrame(false);
    ASSERT_TRUE(pill) << sawLast();
    // The pointer enters the pill first (an enter has a serial of its own), then the press.
    ASSERT_TRUE(session.hands.move(pill->center() + QPoint(4, 0)));
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        return QString::fromLatin1(m_session->process().standardError())
            .contains(QRegularExpression(QStringLiteral(R"(wl_pointer@\d+\.enter\()")));
    })) << "the pointer's enter never reached the program"
        << sawLast();
    const QImage before = session.settledShot();
    ASSERT_TRUE(session.hands.rightClick(pill->center()));
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        return popupPixels(before, session.sway.screenshot(), session.hands.pointerArea()).height() > 60;
    })) << "no menu opened"
        << sawLast();
    ASSERT_TRUE(session.hands.key(QStringLiteral("Escape")));
    ASSERT_TRUE(popupsClosed(session, before)) << sawLast();

    const QString log = QString::fromLatin1(m_session->process().standardError());
    const QRegularExpression made(QStringLiteral(R"(get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))"));
    const QRegularExpressionMatch popup = made.match(log);
    ASSERT_TRUE(popup.hasMatch()) << "no popup was made";
    const qsizetype from = popup.capturedEnd();
    const QString xdg = QStringLiteral("xdg_surface@") + popup.captured(1);
    const QString surface = QStringLiteral("wl_surface@") + popup.captured(2);
    // Its first configure is acknowledged before the first buffer is attached.
    const qsizetype acked = log.indexOf(xdg + QStringLiteral(".ack_configure("), from);
    const qsizetype attached = log.indexOf(surface + QStringLiteral(".attach(wl_buffer"), from);
    ASSERT_GE(acked, 0) << "the configure was never acknowledged";
    ASSERT_GE(attached, 0) << "nothing was drawn";
    EXPECT_LT(acked, attached) << "a buffer came before the configure";

    // The grab's serial is the right button's press, not the enter before it.
    const QRegularExpressionMatch grab =
        QRegularExpression(QStringLiteral(R"(xdg_popup@\d+\.grab\(wl_seat@\d+, (\d+)\))")).match(log, from);
    ASSERT_TRUE(grab.hasMatch()) << "the menu does not grab";
    QString pressSerial;
    QRegularExpressionMatchIterator presses =
        QRegularExpression(QStringLiteral(R"(wl_pointer@\d+\.button\((\d+), \d+, 273, 1\))")).globalMatch(log);
    while (presses.hasNext()) {
        const QRegularExpressionMatch press = presses.next();
        if (press.capturedStart() < grab.capturedStart())
            pressSerial = press.captured(1);
    }
    ASSERT_FALSE(pressSerial.isEmpty()) << "no right button press before the grab";
    EXPECT_EQ(grab.captured(1), pressSerial);
}

TEST_F(WaylandPanelPointerTest, OnSwayAPopupClosedByAClickOutsideLeavesThePanelCollapsed)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    startWithATrack(session);
    const std::optional<QRect> pill = settledFrame(false);
    ASSERT_TRUE(pill) << sawLast();

    struct Case
    {
        const char *name;
        // The control that opens it, from the open panel's top right corner.
        QPoint control;
        // Where the hand passes on its way out: over the popup or over the panel's body.
        bool overThePopup;
    };
    const Case cases[] = {
        {"the output popover", {-32, 150}, true},
        {"the playback menu", {-32, 43}, false},
        {"the notification list", {-64, 189}, true},
        {"the output popover, left over the panel", {-32, 150}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QRect> open = hoverOpen(session, *pill);
        ASSERT_TRUE(open) << "hovering did not open the panel" << sawLast();
        const QImage before = session.settledShot();
        ASSERT_TRUE(session.hands.click(controlOf(*open, c.control)));
        QRect popup;
        ASSERT_TRUE(popupOpened(session, before, &popup)) << "nothing opened" << sawLast();
        popup = popupPixels(before, session.settledShot(), session.hands.pointerArea());

        // The hand's way out, then a click on the terminal.
        const QPoint passing = c.overThePopup && !open->contains(popup.bottomLeft() + QPoint(8, -8))
            ? popup.bottomLeft() + QPoint(8, -8)
            : QPoint(open->left() + 40, open->bottom() - 20);
        ASSERT_TRUE(session.hands.move(passing));
        ASSERT_TRUE(session.hands.move(away(session)));
        ASSERT_TRUE(session.hands.click(away(session)));
        EXPECT_TRUE(popupsClosed(session, before)) << "the click outside did not close it" << sawLast();
        EXPECT_TRUE(AppProcess::waitUntil([&] { return !expanded(); }, 10000))
            << "the panel stays open after the click outside" << sawLast();
        ASSERT_TRUE(settledFrame(false)) << sawLast();
        EXPECT_TRUE(AppProcess::waitUntil([&] { return terminalHasFocus(session.sway.tree()); })) << sawLast();
    }
    EXPECT_TRUE(staysCollapsed(2000)) << "the panel opened again" << sawLast();
}

TEST_F(WaylandPanelPointerTest, OnSwayEscapeInAMenuClosesTheMenuAndLeavesThePanelOpenUnderThePointer)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    SwayPointerSession session(*this);
    ASSERT_TRUE(prepare(session));
    startWithATrack(session);
    const std::optional<QRect> pill = settledFrame(false);
    ASSERT_TRUE(pill) << sawLast();
    const std::optional<QRect> open = hoverOpen(session, *pill);
    ASSERT_TRUE(open) << "hovering did not open the panel" << sawLast();

    struct Case
    {
        const char *name;
        QPoint control;
        bool rightClick;
    };
    const Case cases[] = {
        {"the sections menu", {-32, 189}, false},
        {"the playback menu", {-32, 43}, false},
        {"the output popover", {-32, 150}, false},
        {"the panel's own menu", {-220, 12}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint control = controlOf(*open, c.control);
        // The pointer rests on the open panel.
        ASSERT_TRUE(session.hands.move(control + QPoint(0, 4)));
        const QImage before = session.settledShot();
        ASSERT_TRUE(c.rightClick ? session.hands.rightClick(control) : session.hands.click(control));
        QRect popup;
        ASSERT_TRUE(popupOpened(session, before, &popup)) << "nothing opened" << sawLast();
        session.clearTerminal();
        ASSERT_TRUE(session.hands.key(QStringLiteral("Escape")));
        EXPECT_TRUE(popupsClosed(session, before)) << "Escape did not close it" << sawLast();
        // Longer than the collapse delay: the pointer still on it, the panel stays open.
        EXPECT_TRUE(staysExpanded(2000)) << "Escape in it closed the panel" << sawLast();
        EXPECT_FALSE(session.terminalSaid("key", 200)) << "the Escape reached the terminal" << sawLast();
        ASSERT_TRUE(expanded());
    }
}
