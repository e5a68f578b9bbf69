/*
 * Drives a hardware key controller through a simulated host and checks who ends up handling each
 * key. A delivered event reaches the controller through its key tap; it either consumes the event
 * and has SystemController change the volume, mute or brightness, or passes it on. A passed key is
 * handled by the simulated system, which steps the level itself and counts an indicator, so device
 * levels and indicator counts together show which side acted. The fixture's controller,
 * SystemController and tests share one host and one virtual clock. Keys are served only after
 * start(true), with both permissions granted and a tap that could be created, attached and
 * enabled.
 */
#include "Services/System/HardwareKeyController.h"

#include "Platform/Displays.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedDisplayBrightness.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedHardwareKeys.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/System/SystemController.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/ForwardingAudioHardware.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Key = HardwareKeyController::MediaKey;
using Press = HardwareKeyController::PressDisposition;
using Disposition = HardwareKeys::Disposition;

// Flag bits carried by key events: Shift asks for a step of 1/64 instead of 1/16, and Command
// leaves the key to the system.
constexpr quint64 Shift = 0x20000;
constexpr quint64 Command = 0x100000;

// Builds the whole status sentence around the names of the served controls, so the comparisons
// check the exact wording.
QString activeText(const QString &names)
{
    return QStringLiteral("System HUD replacement is active for ") + names
        + QStringLiteral(". Other hardware keys and unsupported controls keep the desktop's usual behaviour.");
}

class HardwareKeyControllerTest : public ::testing::Test
{
protected:
    // Screens, permissions and the HUD callback are in place before the system starts, and
    // runPending finishes queued work so that a test begins settled. The key controller is left
    // off; tests start it themselves.
    HardwareKeyControllerTest()
    {
        DisplayDescription screen;
        // The brightness tests look the level up under this id, and the name comes back as the
        // subtitle of the brightness HUD.
        screen.id = 4;
        screen.name = QStringLiteral("Built-in Retina Display");
        screen.isBuiltIn = true;
        screen.frame = QRectF(0, 0, 1512, 982);
        screen.visibleFrame = screen.frame;
        host.displays().setScreens({screen}, 4);
        grant(true, true);
        system.onHUD = [this](const HUD &hud) { huds.append(hud); };
        system.start(true);
        time.runPending();
    }

    // Changes the host only. The controller notices at its next start, access request or tap
    // timeout, as the tests below rely on.
    void grant(bool accessibility, bool inputMonitoring)
    {
        host.accessibility().setTrusted(accessibility);
        host.keys().setInputMonitoring(inputMonitoring);
    }

    // Sets the device directly, then has the SystemController read it so that its state agrees.
    // The HUD list is cleared last, so a HUD caused by the read is not counted as the result of a
    // key.
    void setVolume(float volume, bool muted = false)
    {
        SimulatedAudioHardware::State state = host.audio().state();
        state.devices[0].volume = volume;
        state.devices[0].muted = muted;
        host.audio().setState(state);
        system.read(SystemController::Audio, false);
        huds.clear();
    }

    // Dereferences an optional, so the first device must have a volume.
    float deviceVolume() { return *host.audio().state().devices[0].volume; }
    // Sends a key-down and its key-up; true means the controller consumed the key.
    bool press(Key key, quint64 flags = 0) { return host.keys().press(int(key), flags); }

    // Declaration order matters: the host needs the clock, the system needs both, and the key
    // controller needs the system and the host. Destruction runs the other way.
    VirtualTime time;
    SimulatedHost host{time};
    SystemController system{time, time, host.platform()};
    HardwareKeyController keys{system, host.platform()};
    QList<HUD> huds;
};

} // namespace

TEST_F(HardwareKeyControllerTest, StartsOffWithBothKeyGroupsAllowed)
{
    EXPECT_EQ(keys.status(), QStringLiteral("System HUD replacement is off."));
    EXPECT_FALSE(keys.available());
    EXPECT_TRUE(keys.volumeEnabled());
    EXPECT_TRUE(keys.brightnessEnabled());
    EXPECT_FALSE(keys.isEnabled());
    // Constructing the controller must not take the keys; a tap appears only after start(true).
    EXPECT_EQ(host.keys().liveTaps(), 0);
}

TEST_F(HardwareKeyControllerTest, VolumeUpIsServedConsumedAndRaisesTheVolumeHUD)
{
    keys.start(true);
    ASSERT_TRUE(keys.hasTap());
    EXPECT_TRUE(keys.available());
    EXPECT_EQ(keys.status(), activeText(QStringLiteral("volume, mute, brightness")));
    setVolume(0.5f);

    EXPECT_TRUE(press(Key::soundUp));
    // One plain step is 1/16: 0.5 + 0.0625 = 0.5625.
    EXPECT_FLOAT_EQ(deviceVolume(), 0.5625f);
    EXPECT_EQ(host.keys().systemIndicators(), 0) << "the system's own indicator never showed";
    EXPECT_TRUE(host.keys().systemHandled().isEmpty()) << "the key-up was consumed too";
    ASSERT_EQ(huds.size(), 1);
    EXPECT_EQ(huds[0].kind, HUDKind::volume);
    EXPECT_EQ(huds[0].title, QStringLiteral("Volume"));
    EXPECT_NEAR(*huds[0].value, 0.5625, 1e-6);
    EXPECT_EQ(huds[0].origin, QStringLiteral("app"));

    // Shift takes the fine step; volume down goes the other way.
    EXPECT_TRUE(press(Key::soundDown, Shift));
    // The fine step is 1/64: 0.5625 - 0.015625 = 0.546875.
    EXPECT_FLOAT_EQ(deviceVolume(), 0.546875f);
}

TEST_F(HardwareKeyControllerTest, APressThatMovesNothingRaisesTheControllersOwnHUD)
{
    keys.start(true);
    // Already at the top, so the step up is capped and the level stays the same. The key is still
    // consumed.
    setVolume(1.0f);
    EXPECT_TRUE(press(Key::soundUp));
    EXPECT_FLOAT_EQ(deviceVolume(), 1.0f);
    ASSERT_EQ(huds.size(), 1) << "the system raises nothing for an unmoved level; the key controller does";
    EXPECT_EQ(huds[0].title, QStringLiteral("Volume"));
    EXPECT_EQ(huds[0].symbol, QStringLiteral("speaker.wave.2.fill"));
    EXPECT_DOUBLE_EQ(*huds[0].value, 1.0);
    EXPECT_EQ(huds[0].createdAt, time.now());

    SimulatedDisplayBrightness::State levels = host.brightness().state();
    // Display 4 is put at the bottom, so a step down cannot move it.
    levels.levels = {{4, 0.0}};
    host.brightness().setState(levels);
    // Drops the volume HUD, leaving the count below to brightness alone.
    huds.clear();
    EXPECT_TRUE(press(Key::brightnessDown));
    ASSERT_EQ(huds.size(), 1);
    EXPECT_EQ(huds[0].kind, HUDKind::brightness);
    EXPECT_EQ(huds[0].subtitle, QStringLiteral("Built-in Retina Display"));
    EXPECT_DOUBLE_EQ(*huds[0].value, 0.0);
}

TEST_F(HardwareKeyControllerTest, BrightnessStepsAndMuteTogglesOnceWhileHeld)
{
    keys.start(true);
    EXPECT_TRUE(press(Key::brightnessDown, Shift));
    // The simulated display starts at 0.75, so a fine step down gives 0.734375. The plain step up
    // that follows gives 0.796875.
    EXPECT_NEAR(*host.brightness().level(4), 0.75 - 1.0 / 64, 1e-6);
    EXPECT_TRUE(press(Key::brightnessUp));
    EXPECT_NEAR(*host.brightness().level(4), 0.75 - 1.0 / 64 + 1.0 / 16, 1e-6);

    // Holding volume up steps on every repeat.
    setVolume(0.5f);
    // Unlike press, deliver sends a single event, which lets a test hold a key. The arguments are
    // the key code, whether it is down, and whether it is a repeat.
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(0, true)));
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(0, true, true)));
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(0, true, true)));
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(0, false)));
    // The key-down and two repeats make three steps, 0.5 + 3/16 = 0.6875; the key-up adds none.
    EXPECT_FLOAT_EQ(deviceVolume(), 0.6875f);

    // Holding mute toggles once and swallows the repeats.
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(7, true)));
    // A swallowed repeat still counts as consumed, otherwise the system would act on it as well.
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(7, true, true)));
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(7, true, true)));
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(7, false)));
    EXPECT_EQ(host.audio().state().devices[0].muted, std::optional<bool>(true));
    // The state kept by the SystemController has to agree with the device after the toggle.
    EXPECT_TRUE(system.state().isMuted);
    EXPECT_EQ(host.keys().systemIndicators(), 0);
}

TEST_F(HardwareKeyControllerTest, KeysPassThroughWhileTheTapIsOffOrTheirGroupIsOff)
{
    setVolume(0.5f);
    // Replacement off: no tap, the system steps and shows its own indicator.
    EXPECT_FALSE(press(Key::soundUp));
    EXPECT_EQ(host.keys().systemIndicators(), 1);
    EXPECT_FLOAT_EQ(deviceVolume(), 0.5625f);

    keys.start(true);
    // The tests follow each setter with categoryChanged, here true after the volume group and
    // false after the brightness group, before they look at the status.
    keys.setVolumeEnabled(false);
    keys.categoryChanged(true);
    EXPECT_EQ(keys.status(), activeText(QStringLiteral("brightness")));
    EXPECT_FALSE(press(Key::soundUp));
    EXPECT_FALSE(press(Key::mute));
    // One indicator from the press before the start, plus one each for volume up and mute, which
    // both belong to the volume group.
    EXPECT_EQ(host.keys().systemIndicators(), 3);
    EXPECT_TRUE(press(Key::brightnessUp)) << "the other group is still served";

    keys.setBrightnessEnabled(false);
    keys.categoryChanged(false);
    EXPECT_FALSE(keys.available());
    EXPECT_EQ(keys.status(),
              QStringLiteral("System HUD replacement is inactive: both volume and brightness HUD categories are "
                             "disabled. Hardware keys keep the desktop's usual behaviour."));
    EXPECT_FALSE(press(Key::brightnessUp));

    keys.stop();
    // Stopping must release the tap, not just ignore its events.
    EXPECT_EQ(host.keys().liveTaps(), 0);
    EXPECT_EQ(keys.status(), HardwareKeyController::offText());
}

TEST_F(HardwareKeyControllerTest, ModifiersInvalidStatesAndUnknownKeysPass)
{
    keys.start(true);
    setVolume(0.5f);
    // Baseline for counting writes made through the controller. The steps the simulated system
    // takes on its own do not add to it.
    const int writes = host.audio().writeCount();
    // Command keeps the key's system meaning, and its key-up follows it.
    EXPECT_FALSE(host.keys().deliver(KeyTapEvent::specialKey(0, true, false, Command)));
    // The decision made at key-down is kept until the key-up, so that both halves of a press go
    // the same way.
    EXPECT_EQ(keys.pressDisposition(Key::soundUp), Press::passthrough);
    EXPECT_FALSE(host.keys().deliver(KeyTapEvent::specialKey(0, false, false, Command)));
    // The key-up removes the record; an empty optional means no press is pending.
    EXPECT_FALSE(keys.pressDisposition(Key::soundUp));

    // A key-up without a key-down, a repeat of a passed press, a key it does not know, a repeat
    // byte above 1 and a state that is neither down nor up all pass.
    EXPECT_FALSE(host.keys().deliver(KeyTapEvent::specialKey(1, false)));
    EXPECT_FALSE(host.keys().deliver(KeyTapEvent::specialKey(1, true, true)));
    EXPECT_FALSE(host.keys().deliver(KeyTapEvent::specialKey(16, true)));
    KeyTapEvent repeated = KeyTapEvent::specialKey(0, true);
    // The lowest byte of data1 holds the repeat value, and this turns it from 0 into 2.
    repeated.data1 |= 2;
    EXPECT_FALSE(host.keys().deliver(repeated));
    KeyTapEvent odd = KeyTapEvent::specialKey(0, true);
    // Key code in the upper 16 bits, key state in the second byte, repeat in the lowest. The code
    // is still volume up; only the state is unusual.
    odd.data1 = (0 << 16) | (0x0C << 8);
    EXPECT_FALSE(host.keys().deliver(odd));
    KeyTapEvent otherSubtype = KeyTapEvent::specialKey(0, true);
    otherSubtype.subtype = 7;
    EXPECT_FALSE(host.keys().deliver(otherSubtype));
    EXPECT_EQ(host.audio().writeCount(), writes) << "nothing was served";
    // Two steps up and one down leave a net 1/16 above 0.5.
    EXPECT_FLOAT_EQ(deviceVolume(), 0.5625f) << "the system stepped up twice and down once on its own";
}

TEST_F(HardwareKeyControllerTest, RefusedAndFailedWrites)
{
    keys.start(true);
    setVolume(0.5f);

    // A device that cannot be set is not served: the key passes to the system.
    SimulatedAudioHardware::State audio = host.audio().state();
    audio.devices[0].volumeSettable = false;
    host.audio().setState(audio);
    EXPECT_FALSE(press(Key::soundUp));
    // The passed key-down was recorded as well, so its key-up had something to clear.
    EXPECT_EQ(keys.pressDisposition(Key::soundUp), std::nullopt) << "the key-up cleared the record";

    // A write the device rejects is still consumed; its message becomes the status until the
    // next submitted write, and presses pass while the system reports it.
    audio.devices[0].volumeSettable = true;
    audio.devices[0].writeStatus = 1852797029; // 'nope'
    host.audio().setState(audio);
    // Lets the SystemController see the device as settable again, so that the next press gets as
    // far as the write.
    system.read(SystemController::Audio, false);
    // The key-down is consumed although the write fails, so the system does not step in its place.
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(0, true)));
    ASSERT_TRUE(system.lastError());
    // The status repeats the message of the failed write word for word.
    EXPECT_EQ(keys.status(), *system.lastError());
    EXPECT_FALSE(keys.available());
    // The standing error wins over the consumed key-down: this key-up is not held back to match
    // it.
    EXPECT_FALSE(host.keys().deliver(KeyTapEvent::specialKey(0, false))) << "a key-up while an error stands passes";
    EXPECT_FALSE(press(Key::soundDown));

    // A category change forgets the failure; the standing error pauses replacement.
    keys.categoryChanged(false);
    EXPECT_EQ(keys.status(),
              QStringLiteral("System HUD replacement is paused while the system service reports an error. Hardware "
                             "keys keep the desktop's usual behaviour."));
}

TEST_F(HardwareKeyControllerTest, AnOutputChangeBetweenReadAndWriteHandsTheKeyToTheSystem)
{
    // The default output answers the key's read, then another device answers the write's read.
    class SwitchingAudio final : public ForwardingAudioHardware
    {
    public:
        using ForwardingAudioHardware::ForwardingAudioHardware;
        // Returns a reference to a member, so the changed copy outlives the call. The members it
        // updates are mutable because the interface method is const.
        const AudioOutputs &outputs() const override
        {
            switched = ForwardingAudioHardware::outputs();
            // Calls made before arming are not counted, because the && stops early. After arming,
            // the first call reports the real default and later ones report the other device.
            if (armed && ++defaultReads > 1) {
                for (const AudioOutput &output : std::as_const(switched.outputs)) {
                    if (output.id == switchTo)
                        switched.defaultOutput = output;
                }
            }
            return switched;
        }

        bool armed = false;
        quint32 switchTo = 0;
        mutable int defaultReads = 0;
        mutable AudioOutputs switched;
    };

    SimulatedAudioHardware::State audio = host.audio().state();
    SimulatedAudioHardware::Device second = audio.devices[0];
    // A separate id and uid make the copy a different device; it keeps the first one's volume of
    // 0.5.
    second.id = audio.devices[0].id + 1;
    second.uid = QStringLiteral("second-output");
    second.name = QStringLiteral("USB Speakers");
    audio.devices.append(second);
    host.audio().setState(audio);

    SwitchingAudio switching(host.audio());
    switching.switchTo = second.id;
    // Only the audio pointer of this copy is replaced, so keys, displays and permissions still
    // come from the same host.
    Platform platform = host.platform();
    platform.audio = &switching;
    SystemController switchingSystem(time, time, platform);
    switchingSystem.start(false);
    HardwareKeyController switchingKeys(switchingSystem, platform);
    // Leaves the fixture's controller without a tap, so that the event below is decided by
    // switchingKeys.
    keys.stop();
    switchingKeys.start(true);
    ASSERT_TRUE(switchingKeys.available());

    // Armed only after the start, so that the reads made while starting do not use up the first
    // answer.
    switching.armed = true;
    EXPECT_FALSE(host.keys().deliver(KeyTapEvent::specialKey(0, true)));
    // The key-down is recorded as passed, so its key-up would follow it to the system.
    EXPECT_EQ(switchingKeys.pressDisposition(Key::soundUp), Press::passthrough);
    EXPECT_FLOAT_EQ(host.audio().state().devices[1].volume.value_or(-1), 0.5f) << "nothing was written";
    // The system changes the host's real default, the first device, because the switched answer
    // exists only inside SwitchingAudio.
    EXPECT_FLOAT_EQ(deviceVolume(), 0.5f + 1.0f / 16) << "the system stepped its own default output";
    EXPECT_EQ(host.keys().systemIndicators(), 1);
}

TEST_F(HardwareKeyControllerTest, PermissionRequestEntriesDoNotHoldTheKeys)
{
    // A declined Bluetooth request stays in lastError until a later request; it says nothing
    // about the keys, which stay served.
    keys.start(true);
    setVolume(0.5f);
    host.applyScenario(R"({"bluetooth": {"authorization": "denied"}})");
    system.requestBluetoothAccess();
    // The refusal arrives as queued work, so lastError is set only once that has run.
    time.runPending();
    ASSERT_TRUE(system.lastError());
    // Availability follows hardwareError, not lastError, so the two have to be kept apart.
    EXPECT_FALSE(system.hardwareError());
    EXPECT_TRUE(keys.available());
    EXPECT_TRUE(press(Key::soundUp));
    EXPECT_EQ(keys.status(), activeText(QStringLiteral("volume, mute, brightness")));
}

TEST_F(HardwareKeyControllerTest, PermissionsAndTapFailures)
{
    // Each row turns off one condition and leaves the others on, in the order of the fields: the
    // two permissions, then creating, attaching and enabling the tap.
    struct Case
    {
        const char *name;
        bool accessibility;
        bool inputMonitoring;
        bool creates;
        bool attaches;
        bool enables;
        QString status;
    };
    const QList<Case> cases{
        {"no accessibility", false, true, true, true, true, HardwareKeyController::accessibilityRequiredText()},
        {"no input monitoring", true, false, true, true, true, HardwareKeyController::inputMonitoringRequiredText()},
        {"tap refused", true, true, false, true, true,
         QStringLiteral("System HUD replacement is unavailable: the window system did not let Tessaryn take the "
                        "media keys. Another program may hold them; close it, then try again.")},
        {"no source", true, true, true, false, true,
         QStringLiteral("System HUD replacement is unavailable: its main-run-loop source could not be created.")},
        {"stays disabled", true, true, true, true, false,
         QStringLiteral("System HUD replacement is unavailable: the window system left the media-key grab disabled.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous row left behind before the host's answers change.
        keys.stop();
        grant(c.accessibility, c.inputMonitoring);
        SimulatedHardwareKeys::State state = host.keys().state();
        state.tapCreates = c.creates;
        state.tapAttaches = c.attaches;
        state.tapEnables = c.enables;
        host.keys().setState(state);
        keys.start(true);
        // isEnabled reports that replacement was asked for and stays true through a failure;
        // hasTap and available report whether it works.
        EXPECT_TRUE(keys.isEnabled());
        EXPECT_FALSE(keys.hasTap());
        EXPECT_FALSE(keys.available());
        EXPECT_EQ(keys.status(), c.status);
        // Also covers the rows where a tap was created but could not be attached or enabled: it
        // must be released, not left live.
        EXPECT_EQ(host.keys().liveTaps(), 0);
        EXPECT_FALSE(press(Key::soundUp));
    }
}

TEST_F(HardwareKeyControllerTest, GrantActionAsksForWhatIsMissingThenStarts)
{
    // Takes back the permissions that the fixture granted.
    grant(false, false);
    host.accessibility().setPromptAnswer(SimulatedAccessibility::PromptAnswer::grant);
    SimulatedHardwareKeys::State state = host.keys().state();
    state.grantsInputMonitoringOnRequest = true;
    host.keys().setState(state);
    keys.requestAccessAndStart();
    EXPECT_EQ(host.accessibility().promptCount(), 1);
    EXPECT_EQ(host.keys().inputMonitoringRequests(), 0) << "Input Monitoring waits for the trust answer";
    EXPECT_FALSE(keys.available());
    EXPECT_EQ(keys.status(), HardwareKeyController::accessibilityRequiredText());

    // The user allows Tessaryn; the next grant action asks for Input Monitoring and starts.
    time.runPending();
    // Accessibility is now trusted, so this call moves on to Input Monitoring, which is granted at
    // once, and the tap starts in the same call.
    keys.requestAccessAndStart();
    EXPECT_EQ(host.accessibility().promptCount(), 1);
    EXPECT_EQ(host.keys().inputMonitoringRequests(), 1);
    EXPECT_TRUE(keys.available());

    // Nothing more is asked once both are granted.
    keys.requestAccessAndStart();
    EXPECT_EQ(host.accessibility().promptCount(), 1);
    EXPECT_EQ(host.keys().inputMonitoringRequests(), 1);
    EXPECT_EQ(host.keys().liveTaps(), 1) << "a live, enabled tap is kept";
}

TEST_F(HardwareKeyControllerTest, TheSystemSwitchingTheTapOff)
{
    keys.start(true);
    // A timeout re-enables the tap and forgets pending presses.
    EXPECT_TRUE(host.keys().deliver(KeyTapEvent::specialKey(0, true)));
    host.keys().disableTaps(KeyTapEvent::Kind::disabledByTimeout);
    // The key-down above has no key-up yet; after the timeout its record must be gone, and the
    // next press is judged afresh.
    EXPECT_FALSE(keys.pressDisposition(Key::soundUp));
    EXPECT_TRUE(keys.available());
    EXPECT_TRUE(press(Key::soundUp));

    // A timeout that finds Input Monitoring gone removes the tap.
    grant(true, false);
    // The timeout checks the permission again before the tap is turned back on.
    host.keys().disableTaps(KeyTapEvent::Kind::disabledByTimeout);
    EXPECT_FALSE(keys.hasTap());
    EXPECT_EQ(keys.status(), HardwareKeyController::inputMonitoringRequiredText());

    // User input: the tap goes until a new start.
    grant(true, true);
    keys.start(true);
    ASSERT_TRUE(keys.hasTap());
    // Both permissions are granted here, so it is the kind of event alone that keeps the tap from
    // being re-enabled.
    host.keys().disableTaps(KeyTapEvent::Kind::disabledByUserInput);
    EXPECT_FALSE(keys.hasTap());
    EXPECT_EQ(
        keys.status(),
        QStringLiteral("The window system disabled system HUD replacement. Turn replacement off and on to retry."));
    EXPECT_FALSE(press(Key::soundUp));
    // A plain start(true) is enough to take a new tap, without a stop first.
    keys.start(true);
    EXPECT_TRUE(press(Key::soundUp));
}

TEST_F(HardwareKeyControllerTest, EventsFromAnotherThreadAndAfterTheControllerPass)
{
    // Holds the tap's handler outside the controller, so the test can call it from another thread
    // and after the controller is destroyed.
    std::optional<HardwareKeys::Handler> handler;
    struct CapturingKeys final : HardwareKeys
    {
        bool preflightListenEventAccess() const override { return true; }
        bool requestListenEventAccess() override { return true; }
        std::unique_ptr<ActiveKeyTap> createActiveTap(Handler h) override
        {
            *captured = std::move(h);
            // A minimal tap that remembers its enabled state. It has to report true after
            // setEnabled(true), because a tap that stays disabled makes the start fail.
            struct Tap final : ActiveKeyTap
            {
                bool attachToMainLoop() override { return true; }
                void setEnabled(bool e) override { enabled = e; }
                bool isEnabled() const override { return enabled; }
                bool isValid() const override { return true; }
                bool enabled = false;
            };
            return std::make_unique<Tap>();
        }
        // Must point at the test's optional before a controller starts, since createActiveTap
        // writes through it.
        std::optional<Handler> *captured = nullptr;
    } capturing;
    capturing.captured = &handler;
    Platform platform = host.platform();
    platform.keys = &capturing;
    setVolume(0.5f);
    // Held by pointer so that it can be destroyed before the handler.
    auto other = std::make_unique<HardwareKeyController>(system, platform);
    other->start(true);
    ASSERT_TRUE(handler);
    // Shows that the handler does consume on this thread, so the passes below come from the thread
    // and the destroyed controller.
    EXPECT_EQ((*handler)(KeyTapEvent::specialKey(0, true)), Disposition::consume);

    // Starts as consume, so reading pass afterwards proves that the thread ran the handler and got
    // that answer.
    Disposition fromThread = Disposition::consume;
    // A repeat of a consumed volume press would be consumed on the controller's own thread.
    QThread *thread = QThread::create([&] { fromThread = (*handler)(KeyTapEvent::specialKey(0, true, true)); });
    thread->start();
    // The result may be read and the thread deleted only after it has finished.
    thread->wait();
    delete thread;
    EXPECT_EQ(fromThread, Disposition::pass);

    other.reset();
    // The handler outlives its controller and has to answer without it, leaving the key to the
    // system.
    EXPECT_EQ((*handler)(KeyTapEvent::specialKey(0, true)), Disposition::pass);
}

// Uses its own clock and FakePlatform instead of the fixture, so no permission has been granted
// and no screen set up.
TEST(HardwareKeyControllerWithoutKeyServiceTest, AsksForAccessibility)
{
    VirtualTime time;
    FakePlatform host;
    SystemController system(time, time, host.platform());
    HardwareKeyController keys(system, host.platform());
    keys.start(true);
    EXPECT_EQ(keys.status(), HardwareKeyController::accessibilityRequiredText());
    // Asking for access must return normally here and still leave the keys unserved.
    keys.requestAccessAndStart();
    EXPECT_FALSE(keys.available());
}

TEST_F(HardwareKeyControllerTest, WithNothingToServeTheSwitchIsNamedOnlyWhereTheHostOffersIt)
{
    // No settable volume or mute, and the brightness keys' group off: nothing is served.
    SimulatedAudioHardware::State audio = host.audio().state();
    audio.devices[0].volumeSettable = false;
    // Volume and mute are switched off separately, because either one alone would leave the volume
    // group something to serve.
    audio.devices[0].muteSettable = false;
    host.audio().setState(audio);
    system.read(SystemController::Audio, false);
    keys.setBrightnessEnabled(false);
    for (const bool offered : {true, false}) {
        // Decides whether the status may mention the private integrations switch; the rest of the
        // message begins the same either way.
        host.status().privateIntegrations = offered;
        keys.start(true);
        keys.categoryChanged(false);
        EXPECT_FALSE(keys.available());
        EXPECT_TRUE(keys.status().startsWith(QLatin1StringView("System HUD replacement is unavailable: no readable")))
            << keys.status().toStdString();
        // Comparing with offered checks both directions: the hint has to appear when the switch
        // exists and be absent when it does not.
        EXPECT_EQ(keys.status().contains(QLatin1StringView("private integrations")), offered)
            << keys.status().toStdString();
        // Turns replacement off again, so the second pass starts from the off state and builds its
        // status anew.
        keys.start(false);
    }
}
