/*
 * Checks which indicators a system snapshot and the preferences produce, and how the row widget
 * turns them into child widgets. The static itemsFor is tested first as a plain function of state
 * and preferences. A row built from fixed values is then fed new snapshots, and a last row is
 * bound to a panel over a live controller. The tests start from one snapshot in which each
 * condition holds and switch off what they need, so a missing item can be traced to one change.
 */
#include "Ui/System/SystemIndicators.h"

#include "Services/System/SystemController.h"
#include "Store/StoreSystemPanel.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/System/BatteryMark.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using Kind = SystemIndicators::ItemKind;

namespace {

// Every indicator's condition holds.
SystemState busyState()
{
    SystemState state;
    state.isLocked = true;
    state.focusAvailable = true;
    state.focusEnabled = true;
    state.bluetoothDevices = QStringList{QStringLiteral("A"), QStringLiteral("B")};
    state.audioOutputIsBluetooth = true;
    state.hasBattery = true;
    state.batteryAvailable = true;
    // Later expectations depend on this value together with isCharging being false: the symbol
    // battery.25percent, the label "Battery 18 percent" and the orange tint in the rendered row.
    state.batteryPercent = 18;
    state.isCharging = false;
    return state;
}

// Reduces items to their kinds, so one list comparison checks presence, order and duplicates
// together.
QList<Kind> kinds(const QList<SystemIndicators::Item> &items)
{
    QList<Kind> result;
    for (const auto &item : items)
        result.append(item.kind);
    return result;
}

// The row's item widgets, in layout order.
QList<QWidget *> rowWidgets(const SystemIndicators &row)
{
    QList<QWidget *> widgets;
    for (int i = 0; i < row.layout()->count(); ++i)
        widgets.append(row.layout()->itemAt(i)->widget());
    return widgets;
}

} // namespace

TEST(SystemIndicatorsTest, ItemsAppearInOrderOnlyWhileTheirConditionsHold)
{
    // Default preferences enable the three optional indicators, as the four-item expectation below
    // relies on.
    const Preferences on;
    Preferences off;
    off.enableFocus = false;
    off.enableBluetooth = false;
    off.enableBattery = false;

    EXPECT_EQ(kinds(SystemIndicators::itemsFor(busyState(), on)),
              (QList<Kind>{Kind::lock, Kind::focus, Kind::bluetooth, Kind::battery}));
    // The lock needs no preference.
    EXPECT_EQ(kinds(SystemIndicators::itemsFor(busyState(), off)), QList<Kind>{Kind::lock});
    EXPECT_TRUE(SystemIndicators::itemsFor(SystemState(), on).isEmpty());

    const struct
    {
        // The name goes into SCOPED_TRACE, so a failure inside the loop says which condition was
        // being switched off.
        const char *name;
        void (*change)(SystemState &);
        QList<Kind> expected;
    } cases[] = {
        {"unlocked", [](SystemState &s) { s.isLocked = false; }, {Kind::focus, Kind::bluetooth, Kind::battery}},
        {"focus unreadable",
         [](SystemState &s) { s.focusAvailable = false; },
         {Kind::lock, Kind::bluetooth, Kind::battery}},
        {"focus off", [](SystemState &s) { s.focusEnabled = false; }, {Kind::lock, Kind::bluetooth, Kind::battery}},
        {"no devices", [](SystemState &s) { s.bluetoothDevices.clear(); }, {Kind::lock, Kind::focus, Kind::battery}},
        {"no battery", [](SystemState &s) { s.hasBattery = false; }, {Kind::lock, Kind::focus, Kind::bluetooth}},
        {"battery unreadable",
         [](SystemState &s) { s.batteryAvailable = false; },
         {Kind::lock, Kind::focus, Kind::bluetooth}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh snapshot for each case keeps changes from adding up: after "unlocked", the next
        // case starts locked again.
        SystemState state = busyState();
        c.change(state);
        EXPECT_EQ(kinds(SystemIndicators::itemsFor(state, on)), c.expected);
    }

    // The unary plus turns each captureless lambda into a function pointer. Without it the three
    // lambdas have three different types and the braced list could not be deduced.
    for (void (*disable)(Preferences &) :
         {+[](Preferences &p) { p.enableFocus = false; }, +[](Preferences &p) { p.enableBluetooth = false; },
          +[](Preferences &p) { p.enableBattery = false; }}) {
        Preferences preferences;
        disable(preferences);
        // One of four items goes for each disabled preference. The lock stays, so the result is
        // three rather than two.
        EXPECT_EQ(SystemIndicators::itemsFor(busyState(), preferences).size(), 3);
    }
}

TEST(SystemIndicatorsTest, ItemsCarryTheirSymbolsLabelsAndHelp)
{
    SystemState state = busyState();
    const QList<SystemIndicators::Item> items = SystemIndicators::itemsFor(state, Preferences());
    // A fatal check, because the indexes up to 3 below would run past a shorter list.
    ASSERT_EQ(items.size(), 4);

    EXPECT_EQ(items[0].symbol, QStringLiteral("lock.fill"));
    EXPECT_EQ(items[0].accessibleLabel, QStringLiteral("Screen locked"));
    // The lock has a label for assistive technology but no hover help, unlike the other three
    // items.
    EXPECT_TRUE(items[0].help.isEmpty());

    EXPECT_EQ(items[1].symbol, QStringLiteral("moon.fill"));
    EXPECT_EQ(items[1].accessibleLabel, QStringLiteral("Do Not Disturb is on"));
    EXPECT_EQ(items[1].help, QStringLiteral("Do Not Disturb is on"));

    EXPECT_EQ(items[2].symbol, QStringLiteral("headphones"));
    // The label adds "Connected: " to the joined device names, while the help holds the names
    // alone.
    EXPECT_EQ(items[2].accessibleLabel, QStringLiteral("Connected: A, B"));
    EXPECT_EQ(items[2].help, QStringLiteral("A, B"));

    EXPECT_EQ(items[3].symbol, QStringLiteral("battery.25percent"));
    EXPECT_EQ(items[3].accessibleLabel, QStringLiteral("Battery 18 percent"));
    EXPECT_EQ(items[3].help, QStringLiteral("Battery: 18%"));

    // Only the audio route changes here. The devices are still connected, so Bluetooth keeps index
    // 2 and just its symbol differs.
    state.audioOutputIsBluetooth = false;
    EXPECT_EQ(SystemIndicators::itemsFor(state, Preferences())[2].symbol,
              QStringLiteral("dot.radiowaves.left.and.right"));
}

TEST(SystemIndicatorsTest, RowShowsTheItemsAndFollowsNewSnapshots)
{
    SystemIndicators row(busyState(), Preferences());
    // These pointers are kept to compare widget identity after setState further down, so the row
    // must not be rebuilt in between.
    QList<QWidget *> widgets = rowWidgets(row);
    ASSERT_EQ(widgets.size(), 4);
    EXPECT_EQ(row.layout()->spacing(), 8);
    EXPECT_EQ(widgets[0]->accessibleName(), QStringLiteral("Screen locked"));
    EXPECT_TRUE(widgets[0]->toolTip().isEmpty());
    EXPECT_EQ(widgets[1]->toolTip(), QStringLiteral("Do Not Disturb is on"));
    EXPECT_EQ(widgets[2]->accessibleName(), QStringLiteral("Connected: A, B"));
    EXPECT_EQ(widgets[2]->toolTip(), QStringLiteral("A, B"));

    // The header's battery mark never shows the percentage and keeps its own colours.
    auto *battery = qobject_cast<BatteryMark *>(widgets[3]);
    ASSERT_NE(battery, nullptr);
    EXPECT_FALSE(battery->showPercent());
    EXPECT_EQ(battery->percent(), 18);

    auto *moon = qobject_cast<SymbolLabel *>(widgets[1]);
    ASSERT_NE(moon, nullptr);
    EXPECT_EQ(moon->color(), NotchStyle::systemIndigo());
    EXPECT_EQ(qobject_cast<SymbolLabel *>(widgets[0])->color(), NotchStyle::secondary());

    const QImage image = ViewRendering::renderOnPanel(row, row.sizeHint());
    // The geometry is in the row's own coordinates, which match the image because the row is
    // rendered at its size hint. The threshold asks for clearly visible tint without fixing an
    // exact pixel count, which would vary with antialiasing.
    EXPECT_GT(ViewRendering::tintCount(image, widgets[1]->geometry(), NotchStyle::systemIndigo()), 5);
    EXPECT_GT(ViewRendering::tintCount(image, widgets[3]->geometry(), NotchStyle::systemOrange()), 5);

    // A new snapshot rebuilds the row; an unchanged one keeps its widgets.
    SystemState state = busyState();
    // The state equals the one the row was built from. Comparing pointers shows that the same
    // widgets stay in place, not merely that equal ones were built.
    row.setState(state);
    EXPECT_EQ(rowWidgets(row), widgets);
    state.isLocked = false;
    state.isCharging = true;
    row.setState(state);
    // The list must be fetched again, because the old pointers refer to widgets the rebuild has
    // removed. With the lock gone, battery moves from index 3 to index 2.
    widgets = rowWidgets(row);
    ASSERT_EQ(widgets.size(), 3);
    EXPECT_EQ(widgets[2]->accessibleName(), QStringLiteral("Battery 18 percent, charging"));

    Preferences preferences;
    preferences.enableBluetooth = false;
    row.setPreferences(preferences);
    // The preferences apply to the state set last. It is still unlocked, so dropping Bluetooth
    // leaves focus and battery.
    EXPECT_EQ(kinds(row.items()), (QList<Kind>{Kind::focus, Kind::battery}));
    EXPECT_EQ(rowWidgets(row).size(), 2);

    row.setState(SystemState());
    EXPECT_EQ(rowWidgets(row).size(), 0);
    // Searches children recursively, so widgets taken out of the layout but still parented to the
    // row would fail here. No event loop runs first, so the children must already be gone when
    // setState returns.
    EXPECT_TRUE(row.findChildren<QWidget *>().isEmpty()) << "removed items are deleted";
}

TEST(SystemIndicatorsTest, DeviceNamesInHoverHelpAreShownAsWritten)
{
    SystemState state = busyState();
    // One name looks like a tag and the other contains an ampersand, the two cases where rich text
    // would change what is shown.
    state.bluetoothDevices = QStringList{QStringLiteral("<b>Buds</b>"), QStringLiteral("Pad & Pen")};
    SystemIndicators row(state, Preferences());
    QWidget *bluetooth = rowWidgets(row).at(2);
    // The accessible name is compared unescaped: only the tooltip goes through markup handling.
    EXPECT_EQ(bluetooth->accessibleName(), QStringLiteral("Connected: <b>Buds</b>, Pad & Pen"));

    // A tooltip that looks like markup would be rendered as markup: it is escaped instead, so the
    // text a user sees is the names themselves.
    QTextDocument shown;
    // Parsing the tooltip as HTML and reading it back as plain text tests what the user sees,
    // without fixing how the escaping is spelled.
    shown.setHtml(bluetooth->toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<b>Buds</b>, Pad & Pen"));
}

TEST(SystemIndicatorsTest, FollowsTheSnapshotsTheSystemControllerPublishes)
{
    // Declared before the controller, which takes references to both clock and platform. Locals
    // are destroyed in reverse order, so these outlive it.
    VirtualTime time;
    FakePlatform host;
    host.session.session = SessionInfo{true, true, true};
    // Held by pointer so the test can destroy controller and panel while the row still exists.
    auto system = std::make_unique<SystemController>(time, time, host.platform());
    auto panel = std::make_unique<StoreSystemPanel>(*system);
    Preferences preferences;
    // Differs from the defaults, so the preferences comparison below shows that the row kept what
    // it was given.
    preferences.enableFocus = false;

    SystemIndicators row(*panel, preferences);
    EXPECT_TRUE(row.items().isEmpty()) << "nothing is known before the controller reads";

    system->start(true);
    ASSERT_TRUE(system->state().isLocked);
    EXPECT_EQ(kinds(row.items()), QList<Kind>{Kind::lock});
    EXPECT_EQ(row.preferences(), preferences);

    // Only the third flag changes, and with it isLocked. The session value is replaced before the
    // announcement, so a read triggered by it finds the unlocked session.
    host.session.session = SessionInfo{true, true, false};
    host.session.announceLock(false);
    time.advance(std::chrono::seconds(1));
    ASSERT_FALSE(system->state().isLocked);
    EXPECT_TRUE(row.items().isEmpty());
    EXPECT_EQ(row.state(), system->state());

    // The row outlives a panel and controller that go away first.
    panel.reset();
    // The panel goes first because it was built on a reference to this controller.
    system.reset();
    row.setState(busyState());
    // Focus is enabled in the snapshot but stays out, because the preferences given at
    // construction still apply after the panel is gone.
    EXPECT_EQ(kinds(row.items()), (QList<Kind>{Kind::lock, Kind::bluetooth, Kind::battery}));
}
