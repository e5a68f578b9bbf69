/*
 * Sends simulated media key presses through event taps and checks who gets to see them. A tap has
 * to be created with both permissions granted, then attached and enabled, before a press reaches
 * its callback. The callback's answer decides the rest: a consumed event stops there, while a
 * passed one goes on to the listen-only tap and to the simulated system, which counts an indicator
 * and changes the volume. A second test feeds rejected documents to one host and expects its key
 * state to stay as it was.
 */
#include "Platform/Simulated/SimulatedHardwareKeys.h"

#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedDisplayBrightness.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

namespace {

struct Recorded
{
    QList<KeyTapEvent> events;
    // The tap callback reads this on each event, so changing it later switches the live tap from
    // consuming to passing without creating a new one.
    HardwareKeys::Disposition answer = HardwareKeys::Disposition::consume;
};

} // namespace

TEST(SimulatedHardwareKeysTest, ScenarioSetsPermissionsAndPressesKeysThroughTheTaps)
{
    VirtualTime time;
    QStringList reports;
    SimulatedHost::Options options;
    options.report = [&](const QString &message) { reports.append(message); };
    SimulatedHost host(time, options);
    SimulatedHardwareKeys &keys = host.keys();
    EXPECT_FALSE(keys.preflightListenEventAccess()) << "nothing is granted at first";
    EXPECT_EQ(keys.createActiveTap([](const KeyTapEvent &) { return HardwareKeys::Disposition::pass; }), nullptr);

    ASSERT_TRUE(host.applyScenario(R"({"keys": {"inputMonitoring": true}})"));
    EXPECT_EQ(keys.createActiveTap([](const KeyTapEvent &) { return HardwareKeys::Disposition::pass; }), nullptr)
        << "a tap also needs Accessibility trust, which is the accessibility service's";
    ASSERT_TRUE(host.applyScenario(R"({"accessibility": {"trusted": true}})"));
    EXPECT_TRUE(host.brightness().preflightListenEventAccess()) << "one Input Monitoring permission serves both taps";

    // The callback keeps a reference to this object, so it is declared ahead of the tap and
    // destroyed after it.
    Recorded recorded;
    std::unique_ptr<ActiveKeyTap> tap = keys.createActiveTap([&](const KeyTapEvent &event) {
        recorded.events.append(event);
        return recorded.answer;
    });
    ASSERT_TRUE(tap);
    ASSERT_TRUE(tap->attachToMainLoop());
    EXPECT_FALSE(keys.press(0)) << "a disabled tap sees no keys";
    EXPECT_TRUE(recorded.events.isEmpty());
    EXPECT_EQ(keys.systemIndicators(), 1) << "the system handled it";
    tap->setEnabled(true);

    QList<KeyTapEvent> listened;
    std::unique_ptr<KeyEventTap> listenOnly = host.brightness().createListenOnlyTap(
        [&](const KeyTapEvent &event) { listened.append(event); });
    ASSERT_TRUE(listenOnly && listenOnly->attachToMainLoop());
    listenOnly->setEnabled(true);

    ASSERT_TRUE(host.applyScenario(R"({"keys": {"press": ["mute",
        {"key": "brightnessDown", "phase": "repeat", "modifiers": ["shift", "command"]}]}})"));
    // Two presses give three events: mute arrives as a key down (0x0A) and a key up (0x0B), while
    // the entry with a repeat phase gives a single event with the repeat flag set.
    ASSERT_EQ(recorded.events.size(), 3);
    EXPECT_EQ(recorded.events[0].keyCode(), 7);
    EXPECT_EQ(recorded.events[0].keyState(), 0x0A);
    EXPECT_EQ(recorded.events[1].keyState(), 0x0B);
    EXPECT_EQ(recorded.events[2].keyCode(), 3);
    EXPECT_EQ(recorded.events[2].repeatFlag(), 1);
    // Shift is 0x20000 and command is 0x100000, so both held together give 0x120000.
    EXPECT_EQ(recorded.events[2].flags, quint64(0x120000));
    EXPECT_TRUE(listened.isEmpty()) << "consumed events reach no later tap";
    // Still 1 from the press made while the tap was disabled, because a consumed key does not get
    // as far as the system.
    EXPECT_EQ(keys.systemIndicators(), 1);

    // Passed on: the listen-only taps see it and the system steps the output itself.
    recorded.answer = HardwareKeys::Disposition::pass;
    const float before = *host.audio().state().devices[0].volume;
    EXPECT_FALSE(keys.press(1));
    EXPECT_EQ(listened.size(), 2);
    // One press moves the volume by a sixteenth of the full range, so 0.5 would become 0.4375.
    EXPECT_FLOAT_EQ(*host.audio().state().devices[0].volume, before - 1.0f / 16);
    EXPECT_EQ(keys.systemIndicators(), 2);

    keys.disableTaps(KeyTapEvent::Kind::disabledByTimeout);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_EQ(recorded.events.last().kind, KeyTapEvent::Kind::disabledByTimeout) << "the tap is told why";
    tap.reset();
    // The listen-only tap is still held here, so this count does not include it.
    EXPECT_EQ(keys.liveTaps(), 0);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST(SimulatedHardwareKeysTest, MalformedKeysMembersChangeNothing)
{
    VirtualTime time;
    QStringList reports;
    SimulatedHost::Options options;
    options.report = [&](const QString &message) { reports.append(message); };
    SimulatedHost host(time, options);
    // Five entries pair a valid inputMonitoring with one bad member, and the last puts a valid
    // tapCreates ahead of a bad one. Applying members as they are read would leave the permission
    // granted or tapCreates false, and the checks in the loop would show it.
    const char *documents[] = {
        R"({"keys": []})",
        R"({"keys": {"inputMonitoring": true, "press": ["volumeUp"]}})",
        R"({"keys": {"inputMonitoring": true, "press": [{"key": "mute", "phase": "hold"}]}})",
        R"({"keys": {"inputMonitoring": true, "press": [{"key": "mute", "modifiers": ["hyper"]}]}})",
        R"({"keys": {"inputMonitoring": true, "press": [3]}})",
        R"({"keys": {"inputMonitoring": true, "disableTaps": "sleep"}})",
        R"({"keys": {"inputMonitoring": "yes"}})",
        R"({"keys": {"tapCreates": false, "inputMonitoring": null}})",
    };
    for (const char *document : documents) {
        SCOPED_TRACE(document);
        EXPECT_FALSE(host.applyScenario(document));
        EXPECT_FALSE(host.keys().preflightListenEventAccess());
        EXPECT_TRUE(host.keys().state().tapCreates);
        EXPECT_EQ(host.keys().systemIndicators(), 0);
    }
    // The total comes to one report for each rejected document, eight in all.
    EXPECT_EQ(reports.size(), int(std::size(documents)));
}
