/*
 * Checks the row of small status symbols, from the choice of items to the widgets that show them.
 * itemsFor turns a SystemState and the preferences into an ordered list of items, and the row lays
 * out one widget for each of them. The early tests call itemsFor directly with conditions switched
 * off; the later ones read the row's layout after setState, setPreferences or a snapshot published
 * by a SystemController through a StoreSystemPanel. busyState is the common starting point, in
 * which lock, focus, Bluetooth and battery all show.
 */
#include "Ui/System/MivoSystemIndicators.h"

#include "Services/System/SystemController.h"
#include "Store/StoreSystemPanel.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoSymbolLabel.h"
#include "Ui/System/MivoBatteryMark.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using Kind = MivoSystemIndicators::ItemKind;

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
    // Off the charger, 18 percent is low enough for the orange that the row's picture is searched
    // for.
    state.batteryPercent = 18;
    state.isCharging = false;
    return state;
}

// Cuts items down to their kinds, so that a comparison covers presence and order and leaves the
// texts to their own test.
QList<Kind> kinds(const QList<MivoSystemIndicators::Item> &items)
{
    QList<Kind> result;
    for (const auto &item : items)
        result.append(item.kind);
    return result;
}

// The row's item widgets, in layout order.
QList<QWidget *> rowWidgets(const MivoSystemIndicators &row)
{
    QList<QWidget *> widgets;
    // itemAt leaves the item in the layout, where takeAt would remove it, so looking at the row
    // does not change it.
    for (int i = 0; i < row.layout()->count(); ++i)
        widgets.append(row.layout()->itemAt(i)->widget());
    return widgets;
}

} // namespace

TEST(MivoSystemIndicatorsTest, ItemsAppearInOrderOnlyWhileTheirConditionsHold)
{
    const MivoPreferences on;
    MivoPreferences off;
    off.enableFocus = false;
    off.enableBluetooth = false;
    off.enableBattery = false;

    EXPECT_EQ(kinds(MivoSystemIndicators::itemsFor(busyState(), on)),
              (QList<Kind>{Kind::lock, Kind::focus, Kind::bluetooth, Kind::battery}));
    // The lock needs no preference.
    EXPECT_EQ(kinds(MivoSystemIndicators::itemsFor(busyState(), off)), QList<Kind>{Kind::lock});
    EXPECT_TRUE(MivoSystemIndicators::itemsFor(SystemState(), on).isEmpty());

    // Each case alters one field of busyState and names the kinds that remain, still in the same
    // order. The lambdas capture nothing and therefore convert to plain function pointers.
    const struct
    {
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
        SystemState state = busyState();
        c.change(state);
        EXPECT_EQ(kinds(MivoSystemIndicators::itemsFor(state, on)), c.expected);
    }

    // Every lambda has a type of its own, and a braced list in a range-for needs one common type;
    // the unary plus turns each into a function pointer.
    for (void (*disable)(MivoPreferences &) :
         {+[](MivoPreferences &p) { p.enableFocus = false; }, +[](MivoPreferences &p) { p.enableBluetooth = false; },
          +[](MivoPreferences &p) { p.enableBattery = false; }}) {
        MivoPreferences preferences;
        disable(preferences);
        EXPECT_EQ(MivoSystemIndicators::itemsFor(busyState(), preferences).size(), 3);
    }
}

TEST(MivoSystemIndicatorsTest, ItemsCarryTheirSymbolsLabelsAndHelp)
{
    SystemState state = busyState();
    const QList<MivoSystemIndicators::Item> items = MivoSystemIndicators::itemsFor(state, MivoPreferences());
    ASSERT_EQ(items.size(), 4);

    EXPECT_EQ(items[0].symbol, QStringLiteral("lock.fill"));
    EXPECT_EQ(items[0].accessibleLabel, QStringLiteral("Screen locked"));
    EXPECT_TRUE(items[0].help.isEmpty());

    EXPECT_EQ(items[1].symbol, QStringLiteral("moon.fill"));
    EXPECT_EQ(items[1].accessibleLabel, QStringLiteral("Do Not Disturb is on"));
    EXPECT_EQ(items[1].help, QStringLiteral("Do Not Disturb is on"));

    EXPECT_EQ(items[2].symbol, QStringLiteral("headphones"));
    // The spoken label carries a "Connected:" prefix, while the hover help gives the bare names.
    EXPECT_EQ(items[2].accessibleLabel, QStringLiteral("Connected: A, B"));
    EXPECT_EQ(items[2].help, QStringLiteral("A, B"));

    EXPECT_EQ(items[3].symbol, QStringLiteral("battery.25percent"));
    EXPECT_EQ(items[3].accessibleLabel, QStringLiteral("Battery 18 percent"));
    EXPECT_EQ(items[3].help, QStringLiteral("Battery: 18%"));

    // Index 2 is still Bluetooth, since the audio route changes the item's symbol and not whether
    // it appears.
    state.audioOutputIsBluetooth = false;
    EXPECT_EQ(MivoSystemIndicators::itemsFor(state, MivoPreferences())[2].symbol,
              QStringLiteral("dot.radiowaves.left.and.right"));
}

TEST(MivoSystemIndicatorsTest, RowShowsTheItemsAndFollowsNewSnapshots)
{
    MivoSystemIndicators row(busyState(), MivoPreferences());
    QList<QWidget *> widgets = rowWidgets(row);
    ASSERT_EQ(widgets.size(), 4);
    EXPECT_EQ(row.layout()->spacing(), 8);
    EXPECT_EQ(widgets[0]->accessibleName(), QStringLiteral("Screen locked"));
    EXPECT_TRUE(widgets[0]->toolTip().isEmpty());
    EXPECT_EQ(widgets[1]->toolTip(), QStringLiteral("Do Not Disturb is on"));
    EXPECT_EQ(widgets[2]->accessibleName(), QStringLiteral("Connected: A, B"));
    EXPECT_EQ(widgets[2]->toolTip(), QStringLiteral("A, B"));

    // The header's battery mark never shows the percentage and keeps its own colours.
    auto *battery = qobject_cast<MivoBatteryMark *>(widgets[3]);
    ASSERT_NE(battery, nullptr);
    EXPECT_FALSE(battery->showPercent());
    EXPECT_EQ(battery->percent(), 18);

    auto *moon = qobject_cast<MivoSymbolLabel *>(widgets[1]);
    ASSERT_NE(moon, nullptr);
    EXPECT_EQ(moon->color(), MivoNotchStyle::systemIndigo());
    EXPECT_EQ(qobject_cast<MivoSymbolLabel *>(widgets[0])->color(), MivoNotchStyle::secondary());

    const QImage image = ViewRendering::renderOnPanel(row, row.sizeHint());
    // The widgets' geometry is in the row's coordinates, so it picks out one item's part of the
    // row's picture.
    EXPECT_GT(ViewRendering::tintCount(image, widgets[1]->geometry(), MivoNotchStyle::systemIndigo()), 5);
    EXPECT_GT(ViewRendering::tintCount(image, widgets[3]->geometry(), MivoNotchStyle::systemOrange()), 5);

    // A new snapshot rebuilds the row; an unchanged one keeps its widgets.
    SystemState state = busyState();
    row.setState(state);
    // The lists hold pointers, so equality means the very same widgets. busyState returns a fresh
    // object each time, so the row must recognise the state by its value.
    EXPECT_EQ(rowWidgets(row), widgets);
    state.isLocked = false;
    state.isCharging = true;
    row.setState(state);
    // The old pointers may not be used after a rebuild, so the list is read again. With the lock
    // gone the battery moves from index 3 to 2.
    widgets = rowWidgets(row);
    ASSERT_EQ(widgets.size(), 3);
    EXPECT_EQ(widgets[2]->accessibleName(), QStringLiteral("Battery 18 percent, charging"));

    MivoPreferences preferences;
    preferences.enableBluetooth = false;
    row.setPreferences(preferences);
    // setPreferences works on the state set last: the lock is still off, Bluetooth now goes too,
    // and two items of four are left.
    EXPECT_EQ(kinds(row.items()), (QList<Kind>{Kind::focus, Kind::battery}));
    EXPECT_EQ(rowWidgets(row).size(), 2);

    row.setState(SystemState());
    EXPECT_EQ(rowWidgets(row).size(), 0);
    // The event loop has not run since the change, so a widget merely queued with deleteLater
    // would still be found here.
    EXPECT_TRUE(row.findChildren<QWidget *>().isEmpty()) << "removed items are deleted";
}

TEST(MivoSystemIndicatorsTest, DeviceNamesInHoverHelpAreShownAsWritten)
{
    SystemState state = busyState();
    state.bluetoothDevices = QStringList{QStringLiteral("<b>Buds</b>"), QStringLiteral("Pad & Pen")};
    MivoSystemIndicators row(state, MivoPreferences());
    QWidget *bluetooth = rowWidgets(row).at(2);
    EXPECT_EQ(bluetooth->accessibleName(), QStringLiteral("Connected: <b>Buds</b>, Pad & Pen"));

    // A tooltip that looks like markup would be rendered as markup: it is escaped instead, so the
    // text a user sees is the names themselves.
    QTextDocument shown;
    // QTextDocument reads the tooltip as rich text and hands back what a user would see, which
    // tests the result without fixing how it is escaped.
    shown.setHtml(bluetooth->toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<b>Buds</b>, Pad & Pen"));
}

TEST(MivoSystemIndicatorsTest, FollowsTheSnapshotsTheSystemControllerPublishes)
{
    VirtualTime time;
    FakePlatform host;
    host.session.session = SessionInfo{true, true, true};
    auto system = std::make_unique<SystemController>(time, time, host.platform());
    auto panel = std::make_unique<StoreSystemPanel>(*system);
    MivoPreferences preferences;
    // Keeps a focus item out of the lists expected below, whatever the fake host reports about it.
    preferences.enableFocus = false;

    MivoSystemIndicators row(*panel, preferences);
    EXPECT_TRUE(row.items().isEmpty()) << "nothing is known before the controller reads";

    system->start(true);
    ASSERT_TRUE(system->state().isLocked);
    EXPECT_EQ(kinds(row.items()), QList<Kind>{Kind::lock});
    EXPECT_EQ(row.preferences(), preferences);

    // The session's new values are in place before the change is announced, so a read prompted by
    // the announcement finds the unlocked screen. Advancing the clock by a second leaves room for
    // work the controller may put off.
    host.session.session = SessionInfo{true, true, false};
    host.session.announceLock(false);
    time.advance(std::chrono::seconds(1));
    ASSERT_FALSE(system->state().isLocked);
    EXPECT_TRUE(row.items().isEmpty());
    EXPECT_EQ(row.state(), system->state());

    // The row outlives a panel and controller that go away first.
    panel.reset();
    system.reset();
    // busyState has focus on, yet the focus item is missing: the row still applies the preferences
    // it was built with.
    row.setState(busyState());
    EXPECT_EQ(kinds(row.items()), (QList<Kind>{Kind::lock, Kind::bluetooth, Kind::battery}));
}
