/*
 * Sends the system rows of the command table, volume, mute, output and brightness, to a store over
 * simulated audio hardware and displays. SetUp() installs two outputs before the store starts;
 * run() dispatches an action with JSON text, and state() shows what the system controller then
 * reports. Tests that need other hardware change the simulation and refresh the controller, since
 * it works from its last reading. The answers fall into kinds the tests keep apart: invalid for
 * bad parameters, rejected for a request the current hardware cannot take, and failed for a write
 * that was tried and went wrong.
 */
#include "Control/DevelopmentCommands.h"
#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Services/System/SystemController.h"
#include "Store/Store.h"
#include "TestSupport/JsonBody.h"
#include "TestSupport/Store/StoreFixture.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ControlError = DevelopmentCommands::ControlError;
using Device = SimulatedAudioHardware::Device;

// The uid follows from the id, so device 40 is "UID-40", the spelling the JSON in the tests relies
// on.
Device output(quint32 id, const QString &name)
{
    Device device;
    device.id = id;
    device.name = name;
    device.uid = QStringLiteral("UID-%1").arg(id);
    return device;
}

class SystemCommandsTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The simulation's state is read, edited and set back whole, which keeps its other values.
        // It happens before startStore() so that the first reading finds both devices.
        SimulatedAudioHardware::State audio = m_host.audio().state();
        // Speakers must stay first: later edits reach the default output as devices[0].
        audio.devices = {output(40, QStringLiteral("Speakers")), output(41, QStringLiteral("Display"))};
        audio.defaultOutput = 40;
        m_host.audio().setState(audio);
        startStore();
        commands = std::make_unique<DevelopmentCommands>(*m_store, nullptr);
    }

    std::optional<ControlError> run(const char *action, const char *json = "{}")
    {
        return commands->dispatch(QString::fromLatin1(action), jsonBody(json));
    }
    // Applies a change on top of the present simulated state, so edits add up over a test. The
    // refresh makes the controller read the result; without it the commands would be judged by the
    // earlier capabilities.
    void editAudio(const std::function<void(SimulatedAudioHardware::State &)> &change)
    {
        SimulatedAudioHardware::State audio = m_host.audio().state();
        change(audio);
        m_host.audio().setState(audio);
        m_store->system().refresh();
    }
    const SystemState &state() const { return m_store->system().state(); }

    std::unique_ptr<DevelopmentCommands> commands;
};

} // namespace

TEST_F(SystemCommandsTest, ParametersAreCheckedInOrder)
{
    const QString volumeRange = QStringLiteral("Volume must be between zero and one.");
    const QString identity = QStringLiteral(
        "A small relative volume change and expected output identity are required.");
    struct Case
    {
        const char *action;
        const char *json;
        QString error;
    };
    // Values sit just beyond a limit or have the wrong type. A delta of 0.26 is refused where the
    // next test's 0.25 is accepted, and 4294967296 is one more than a 32-bit unsigned id can hold.
    // For adjustVolume a missing delta or id is reported by name, while a fractional or negative
    // id, or a missing or non-text uid, gets the shared identity message. The output row has a
    // single message for a string, a fraction and an id out of range.
    const std::vector<Case> cases{
        {"system.volume", R"({"value":1.01})", volumeRange},
        {"system.volume", R"({"value":-0.1})", volumeRange},
        {"system.volume", R"({"value":"0.5"})", QStringLiteral("value must be a finite number.")},
        {"system.volume", R"({"value":true})", QStringLiteral("value must be a finite number.")},
        {"system.adjustVolume", R"({"delta":0.26,"id":40,"uid":"UID-40"})", identity},
        {"system.adjustVolume", R"({"delta":0.1,"id":3.5,"uid":"UID-40"})", identity},
        {"system.adjustVolume", R"({"delta":0.1,"id":-1,"uid":"UID-40"})", identity},
        {"system.adjustVolume", R"({"delta":0.1,"id":40})", identity},
        {"system.adjustVolume", R"({"delta":0.1,"id":40,"uid":7})", identity},
        {"system.adjustVolume", R"({"id":40,"uid":"UID-40"})", QStringLiteral("delta must be a finite number.")},
        {"system.adjustVolume", R"({"delta":0.1,"uid":"UID-40"})", QStringLiteral("id must be a finite number.")},
        {"system.output", R"({"id":4294967296})", QStringLiteral("Invalid output device.")},
        {"system.output", R"({"id":"40"})", QStringLiteral("Invalid output device.")},
        {"system.output", R"({"id":40.5})", QStringLiteral("Invalid output device.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.action, c.json), ControlError::invalid(c.error)) << c.action << " " << c.json;
    EXPECT_DOUBLE_EQ(state().volume, 0.5) << "a refused command changes nothing";
}

TEST_F(SystemCommandsTest, WritesGoThroughTheSystemController)
{
    // The upper end of the range is allowed. From there the step of -0.25 gives 1.0 - 0.25 = 0.75,
    // and it is accepted because its id and uid name the current output.
    EXPECT_EQ(run("system.volume", R"({"value":1})"), std::nullopt);
    EXPECT_DOUBLE_EQ(state().volume, 1.0);
    EXPECT_EQ(run("system.adjustVolume", R"({"delta":-0.25,"id":40,"uid":"UID-40"})"), std::nullopt);
    EXPECT_DOUBLE_EQ(state().volume, 0.75);
    // Device 41 exists and its uid is right, but it is not the current output yet, so the step is
    // refused instead of being applied to whichever device is the default.
    EXPECT_EQ(run("system.adjustVolume", R"({"delta":-0.25,"id":41,"uid":"UID-41"})"),
              ControlError::rejected(QStringLiteral("Audio target changed. No write was submitted.")));
    EXPECT_EQ(run("system.mute"), std::nullopt);
    EXPECT_TRUE(state().isMuted);
    EXPECT_EQ(run("system.output", R"({"id":41})"), std::nullopt);
    EXPECT_EQ(state().outputDevice, QStringLiteral("Display"));
    // 99 is a valid id that no device has, hence rejected, where the malformed ids of the previous
    // test were invalid.
    EXPECT_EQ(run("system.output", R"({"id":99})"),
              ControlError::rejected(QStringLiteral("That output device is unavailable.")));
    EXPECT_EQ(run("system.refresh"), std::nullopt);
}

TEST_F(SystemCommandsTest, CapabilitiesAndFailedWrites)
{
    // Takes the controls away from the default output and also locks the choice of output, so the
    // refusals below come from capabilities and not from parameters.
    editAudio([](SimulatedAudioHardware::State &audio) {
        audio.canSelectOutput = false;
        audio.devices[0].volumeSettable = false;
        audio.devices[0].muteSettable = false;
    });
    EXPECT_EQ(run("system.volume", R"({"value":0.5})"),
              ControlError::rejected(QStringLiteral("The current output has no writable volume control.")));
    EXPECT_EQ(run("system.mute"),
              ControlError::rejected(QStringLiteral("The current output has no writable mute control.")));
    EXPECT_EQ(run("system.output", R"({"id":40})"), std::nullopt) << "the current default needs no change";
    EXPECT_EQ(run("system.output", R"({"id":41})"),
              ControlError::rejected(QStringLiteral("The default output cannot be changed.")));
    // The relative step makes no capability test: the write itself refuses.
    EXPECT_EQ(run("system.adjustVolume", R"({"delta":0.1,"id":40,"uid":"UID-40"})"),
              ControlError::rejected(QStringLiteral("The output does not expose a writable volume control.")));

    // The volume is writable again, so the command passes the capability test and the failure
    // comes from the write, which now returns -50. The choice of output stays locked from the
    // first edit.
    editAudio([](SimulatedAudioHardware::State &audio) {
        audio.devices[0].volumeSettable = true;
        audio.devices[0].writeStatus = -50;
    });
    // Failed, not rejected, because a write was attempted. The answer wraps the controller's own
    // error, which lastError() gives by itself below.
    EXPECT_EQ(run("system.volume", R"({"value":0.5})"),
              ControlError::failed(QStringLiteral("The system write failed: Could not set output volume: -50. It may "
                                                  "have partially applied; read state before retrying.")));
    EXPECT_EQ(m_store->system().lastError(), QStringLiteral("Could not set output volume: -50."));
}

TEST_F(SystemCommandsTest, Brightness)
{
    // No display has a brightness control yet, and still the range and the type are reported
    // first; only a valid value reaches the test for a display.
    EXPECT_EQ(run("system.brightness", R"({"value":1.5})"),
              ControlError::invalid(QStringLiteral("Brightness must be between zero and one.")));
    EXPECT_EQ(run("system.brightness", R"({"value":null})"),
              ControlError::invalid(QStringLiteral("value must be a finite number.")));
    EXPECT_EQ(run("system.brightness", R"({"value":0.5})"),
              ControlError::rejected(QStringLiteral("No active display has a writable brightness control.")))
        << "no display here reports a level";

    DisplayDescription builtIn;
    builtIn.id = 1;
    builtIn.name = QStringLiteral("Built-in Retina Display");
    builtIn.isBuiltIn = true;
    builtIn.frame = builtIn.visibleFrame = QRectF(0, 0, 1512, 982);
    // The display is added while the store is running, so the controller has to be refreshed
    // before it reports the brightness as settable.
    m_host.displays().setScreens({builtIn}, 1);
    m_store->system().refresh();
    ASSERT_TRUE(state().canSetBrightness);
    EXPECT_EQ(run("system.brightness", R"({"value":0.4})"), std::nullopt);
    EXPECT_NEAR(state().brightness, 0.4, 1e-6);
}
