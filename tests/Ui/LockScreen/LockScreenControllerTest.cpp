/*
 * Checks when the lock screen's widget panels exist, on which displays and with what shape. A test
 * changes the simulated session, workspace, displays or preferences; the change reaches
 * LockScreenController through the store, and the test then reads the panels, which are keyed by
 * display id. Lock changes need the simulated clock to advance before they count, while
 * preferences, display changes and sleep are expected to act within the call. The frame
 * calculation is tested on its own, without a store. The store has to be running before the
 * controller is built and must outlive it.
 */
#include "Ui/LockScreen/LockScreenController.h"

#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/System/SystemController.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Store/StoreFixture.h"
#include "TestSupport/Ui/LockScreenPreferences.h"
#include "Ui/Common/Compositor.h"
#include "Ui/LockScreen/LockScreenView.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString BuiltInUUID = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString ExternalUUID = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");

// The visible frame equals the full frame, so no menu bar or dock area plays a part in the
// expected positions.
DisplayDescription display(quint32 id, const QString &uuid, bool builtIn, const QRectF &frame, double scale)
{
    DisplayDescription d;
    d.id = id;
    d.uuid = uuid;
    d.name = builtIn ? QStringLiteral("Built-in Display") : QStringLiteral("Studio Display");
    d.isBuiltIn = builtIn;
    d.frame = frame;
    d.visibleFrame = frame;
    d.scale = scale;
    return d;
}

// Provides a running store with two displays and a controller that is built but not started, so a
// test can change the host first and choose when the controller begins to listen.
class LockScreenControllerTest : public StoreFixture
{
protected:
    LockScreenControllerTest() : platformNotices(QStringLiteral("does not support (propagateSizeHints|raise)"), 0)
    {
        makeDataDirectory();
        makeStore();
        // The external display stands to the right of the built-in one with their top edges level,
        // so its x coordinates begin at 1512. The scales differ, 2 and 1, which matters for how
        // frames are rounded.
        m_host.displays().setScreens({display(1, BuiltInUUID, true, QRectF(0, 0, 1512, 982), 2),
                                      display(2, ExternalUUID, false, QRectF(1512, 0, 1920, 1080), 1)},
                                     1);
        m_store->setPreferences(lockScreenShowingPreferences());
        m_store->start();
        m_time.advance(1s);
        // The layout is the widget's width, its height, and the height of its centre as a share of
        // the screen, measured from the bottom edge.
        controller = std::make_unique<LockScreenController>(LockScreenController::Layout{460, 250, 0.55}, *m_store);
    }

    ~LockScreenControllerTest() override
    {
        // The controller works on the store, so it goes first; stopping the store beforehand would
        // leave it reacting to the shutdown.
        controller.reset();
        m_store->stop();
    }

    // Sets the host's lock flag, then moves the clock on a second so that the store's system state
    // takes it over. Checking panels without that step would test the old state.
    void lock(bool locked)
    {
        m_host.session().setScreenLocked(locked);
        m_time.advance(1s);
    }

    // Besides listing the ids, this fails the test if a panel is kept in the map but hidden.
    // Comparisons with {1, 2} rely on the map's order of iteration.
    QList<quint32> shownDisplays() const
    {
        QList<quint32> ids;
        for (auto it = controller->panels().cbegin(); it != controller->panels().cend(); ++it) {
            EXPECT_TRUE(it.value()->isVisible());
            ids.append(it.key());
        }
        return ids;
    }

    // The off-screen platform has no window manager to pass hints or stacking to, and says so.
    ExpectQtMessage platformNotices;
    std::unique_ptr<LockScreenController> controller;
};

} // namespace

TEST(LockScreenControllerFrameTest, FramesAreFlippedAboutThePrimaryScreen)
{
    const QRectF primary(0, 0, 1512, 982);
    // 415 points above the bottom and 250.5 tall, in Qt's top-down coordinates.
    const std::optional<QRectF> builtIn = LockScreenController::widgetFrame(
        {460, 250, 0.55}, display(1, BuiltInUUID, true, primary, 2), primary);
    ASSERT_TRUE(builtIn);
    // The centre lies at 982 * 0.55 = 540.1 from the bottom, so the edges are at 415.1 and 665.1.
    // At scale 2 they move outward to half points, 415 and 665.5, which gives the height of 250.5
    // and a top of 982 - 665.5 = 316.5.
    EXPECT_EQ(*builtIn, QRectF(526, 316.5, 460, 250.5));

    // A taller screen beside it, top-aligned: the widget keeps its place within that screen.
    const std::optional<QRectF> external = LockScreenController::widgetFrame(
        {460, 250, 0.55}, display(2, ExternalUUID, false, QRectF(1512, 0, 1920, 1080), 1), primary);
    ASSERT_TRUE(external);
    const double centre = 1080 * 0.55;
    // The middle of the external screen less half the widget's width, 2242. Vertically the centre
    // is at 594 of this screen's own 1080 points, so the lower edge is 469 above its bottom.
    EXPECT_DOUBLE_EQ(external->x(), 1512 + 960 - 230);
    EXPECT_DOUBLE_EQ(1080 - external->bottom(), std::floor(centre - 125));

    // A screen only 383 points wide gets no frame at all rather than a narrower one, so a caller
    // has to handle the empty optional.
    EXPECT_FALSE(LockScreenController::widgetFrame({460, 250, 0.55},
                                                   display(3, QString(), false, QRectF(0, 0, 383, 982), 1), primary));
}

TEST_F(LockScreenControllerTest, LockingShowsOnePanelAndUnlockingRemovesIt)
{
    controller->start();
    EXPECT_TRUE(controller->isStarted());
    EXPECT_TRUE(controller->sessionActive());
    EXPECT_TRUE(controller->panels().isEmpty());

    lock(true);
    ASSERT_TRUE(m_store->system().state().isLocked);
    EXPECT_EQ(shownDisplays(), QList<quint32>{1});
    LockPanel *panel = controller->panels().value(1);
    // Window geometry is in whole pixels: 316.5 goes down to 316 and the height grows to 251, so
    // the bottom edge stays at 567.
    EXPECT_EQ(panel->geometry(), QRect(526, 316, 460, 251));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Tessaryn widgets"));
    // Without this flag the window system could give the panel the keyboard focus while the screen
    // is locked.
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_NE(panel->content(), nullptr);

    lock(false);
    EXPECT_TRUE(controller->panels().isEmpty());

    lock(true);
    EXPECT_EQ(shownDisplays(), QList<quint32>{1});
    controller->stop();
    EXPECT_TRUE(controller->panels().isEmpty());
    EXPECT_FALSE(controller->sessionActive());
    // Stopped: locking again shows nothing, until started again.
    lock(false);
    lock(true);
    EXPECT_TRUE(controller->panels().isEmpty());
    // The lock happened while the controller was stopped. Starting must pick up the present state,
    // since no further lock change arrives to trigger it.
    controller->start();
    EXPECT_EQ(shownDisplays(), QList<quint32>{1});
}

TEST_F(LockScreenControllerTest, WithoutACompositorThePanelIsCutToItsRoundedSurface)
{
    Compositor::Shaping shaping = Compositor::Shaping::mask;
    // The probe captures shaping by reference, so assigning the variable later changes the answer
    // without installing a new probe.
    Compositor::setProbe([&shaping] { return shaping; });
    QList<QRegion> input;
    Compositor::setInputRegionHook([&input](QWidget *, const QRegion &region) { input.append(region); });
    {
        // The off-screen platform keeps the mask on the widget but cannot apply it.
        const ExpectQtMessage unsupported(QStringLiteral("This plugin does not support setting window masks"));
        controller->start();
        lock(true);
        LockPanel *panel = controller->panels().value(1);
        ASSERT_NE(panel, nullptr);
        // The sample points below depend on this size: (459, 250) is the last pixel of a 460 by
        // 251 panel.
        ASSERT_EQ(panel->size(), QSize(460, 251));
        const QRegion mask = panel->mask();
        EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "square corners would show black";
        EXPECT_FALSE(mask.contains(QPoint(459, 250)));
        EXPECT_FALSE(mask.contains(QPoint(3, 3)));
        EXPECT_TRUE(mask.contains(QPoint(230, 125)));
        EXPECT_TRUE(mask.contains(QPoint(230, 1))) << "the straight edges stay";
        EXPECT_TRUE(mask.contains(QPoint(1, 125)));
        QWidget *surface = panel->content()->surface();
        // The surface's rectangle is mapped into panel coordinates because the mask is expressed
        // in them; the mask has to reach exactly as far as the card.
        EXPECT_EQ(mask.boundingRect(), QRect(surface->mapTo(panel, QPoint(0, 0)), surface->size()));

        // With a compositor the corners blend; only input is cut to the card.
        shaping = Compositor::Shaping::translucent;
        // The height must differ from the current 251, since Qt sends no resize event for an
        // unchanged size and the panel would keep its old mask.
        panel->resize(460, 250);
        EXPECT_TRUE(panel->mask().isEmpty());
        ASSERT_FALSE(input.isEmpty());
        EXPECT_FALSE(input.last().contains(QPoint(0, 0)));
        EXPECT_TRUE(input.last().contains(QPoint(230, 125)));
        lock(false);
    }
    // Passing null drops the lambdas while the locals they refer to still exist.
    Compositor::setInputRegionHook(nullptr);
    Compositor::setProbe(nullptr);
}

TEST_F(LockScreenControllerTest, ADesktopWhoseLockScreenCoversEveryWindowGetsNoWidgets)
{
    m_host.session().setShowsWindowsAboveLockScreen(false);
    controller->start();
    lock(true);
    // Makes sure the lock did reach the store; otherwise the empty panels below would prove
    // nothing about the desktop's refusal.
    ASSERT_TRUE(m_store->system().state().isLocked);
    EXPECT_TRUE(controller->panels().isEmpty());
    // Preferences and display changes while locked reconcile again and still show nothing.
    m_host.displays().setScreens({display(1, BuiltInUUID, true, QRectF(0, 0, 1512, 982), 2)}, 1);
    m_store->setPreferences(lockScreenShowingPreferences());
    controller->refreshLayout();
    EXPECT_TRUE(controller->panels().isEmpty());

    // The same lock on a desktop that allows it shows the widget.
    m_host.session().setShowsWindowsAboveLockScreen(true);
    // The screen has stayed locked all along, so a layout refresh alone has to bring the panel up,
    // with no new lock.
    controller->refreshLayout();
    EXPECT_EQ(shownDisplays(), QList<quint32>{1});
}

TEST_F(LockScreenControllerTest, PreferencesGateTheWidgets)
{
    controller->start();
    lock(true);
    ASSERT_EQ(controller->panels().size(), 1);

    Preferences preferences = lockScreenShowingPreferences();
    preferences.showOnLockScreen = false;
    m_store->setPreferences(preferences);
    EXPECT_TRUE(controller->panels().isEmpty());

    preferences = lockScreenShowingPreferences();
    // The lock-screen switch is on again, but with all six features off there is nothing to show
    // and no panel may appear. Focus alone, turned on next, is enough to bring it back.
    preferences.enableMedia = preferences.enableCalendar = preferences.enableWeather = false;
    preferences.enableBattery = preferences.enableFocus = preferences.enableBluetooth = false;
    m_store->setPreferences(preferences);
    EXPECT_TRUE(controller->panels().isEmpty());

    preferences.enableFocus = true;
    m_store->setPreferences(preferences);
    EXPECT_EQ(controller->panels().size(), 1);

    // The lock-screen switch alone is not enough without the private interfaces.
    preferences.enablePrivateAPIs = false;
    m_store->setPreferences(preferences);
    EXPECT_TRUE(controller->panels().isEmpty());
}

TEST_F(LockScreenControllerTest, SleepAndSessionSwitchesRemoveThePanelsAtOnce)
{
    controller->start();
    lock(true);
    ASSERT_EQ(controller->panels().size(), 1);

    // The clock is deliberately not advanced before the checks, so removal has to happen within
    // the notification itself.
    m_host.workspace().setScreensAsleep(true);
    EXPECT_TRUE(controller->screensAsleep());
    EXPECT_TRUE(controller->panels().isEmpty());
    m_host.workspace().setScreensAsleep(false);
    EXPECT_FALSE(controller->screensAsleep());
    EXPECT_EQ(controller->panels().size(), 1);

    m_host.workspace().setSystemAsleep(true);
    EXPECT_TRUE(controller->panels().isEmpty());
    m_host.workspace().setSystemAsleep(false);
    m_time.advance(1s); // the system controller reads the lock state again after waking
    EXPECT_EQ(controller->panels().size(), 1);

    // Switching to another user: gone at once, back on return while still locked.
    SessionInfo away{false, true, true};
    // The first field says whether this session is the active one and the last is its lock flag.
    // The flag stays true here, so the panels go because of the switch and not because of an
    // unlock.
    m_host.session().setSession(away);
    EXPECT_FALSE(controller->sessionActive());
    EXPECT_TRUE(controller->panels().isEmpty());
    m_host.session().setSession(SessionInfo{true, true, true});
    m_time.advance(1s);
    EXPECT_TRUE(controller->sessionActive());
    EXPECT_EQ(controller->panels().size(), 1);
}

TEST_F(LockScreenControllerTest, PanelsFollowTheDisplayChoiceAndTheScreens)
{
    controller->start();
    lock(true);
    EXPECT_EQ(shownDisplays(), QList<quint32>{1});

    Preferences preferences = lockScreenShowingPreferences();
    preferences.showOnAllDisplays = true;
    m_store->setPreferences(preferences);
    EXPECT_EQ(shownDisplays(), (QList<quint32>{1, 2}));
    // Kept to compare by address later: a display that stays chosen must keep the same panel
    // object, not receive a new one.
    LockPanel *external = controller->panels().value(2);

    preferences.showOnAllDisplays = false;
    preferences.preferBuiltInDisplay = false;
    preferences.selectedDisplayUUID = ExternalUUID;
    m_store->setPreferences(preferences);
    // Display 1 loses its panel and display 2 keeps its own, so an update removes only what is no
    // longer wanted.
    EXPECT_EQ(shownDisplays(), QList<quint32>{2});
    EXPECT_EQ(controller->panels().value(2), external) << "the external display keeps its panel";
    EXPECT_TRUE(controller->panels().value(2)->geometry().intersects(QRect(1512, 0, 1920, 1080)));

    // The chosen display shrinks below the band: its widget goes; back to full size, it returns.
    m_host.displays().setScreens({display(1, BuiltInUUID, true, QRectF(0, 0, 1512, 982), 2),
                                  display(2, ExternalUUID, false, QRectF(1512, 0, 800, 440), 1)},
                                 1);
    // The card would still fit into 440 points, from 117 to 367 above the bottom, so the refusal
    // comes from a minimum screen size. The widget also does not move to the built-in display,
    // which is not the chosen one.
    EXPECT_TRUE(controller->panels().isEmpty());
    m_host.displays().setScreens({display(1, BuiltInUUID, true, QRectF(0, 0, 1512, 982), 2),
                                  display(2, ExternalUUID, false, QRectF(1512, 0, 1920, 1080), 1)},
                                 1);
    EXPECT_EQ(shownDisplays(), QList<quint32>{2});
}

TEST_F(LockScreenControllerTest, UnknownLockStateCountsAsUnlocked)
{
    controller->start();
    lock(true);
    ASSERT_EQ(controller->panels().size(), 1);
    // Away to another session and back to one that reports no lock flag: the lock is no longer
    // confirmed, so the screen counts as unlocked.
    m_host.session().setSession(SessionInfo{false, true, true});
    m_time.advance(1s);
    // The empty lock flag means "not reported", which differs from false. The earlier true must
    // not be carried over from before the switch.
    m_host.session().setSession(SessionInfo{true, true, std::nullopt});
    m_time.advance(1s);
    // The session counts as active again, so the missing panels can be put down to the unknown
    // lock state alone.
    EXPECT_TRUE(controller->sessionActive());
    EXPECT_FALSE(m_store->system().state().lockStateKnown);
    EXPECT_TRUE(controller->panels().isEmpty());
}
