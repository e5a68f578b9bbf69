/*
 * Checks the sound output picker and the OutputControls row around it against simulated audio
 * hardware. The fixture links a virtual clock, a host, a SystemController and the StoreSystemPanel
 * the views are given; user input travels down that chain to the hardware, and readings come back
 * up it to the views. After a direct change to the hardware, the tests call system.read so that
 * the views learn of it. Write counts tell a change by the user from one merely displayed. Menu
 * rows and odd levels are checked on static functions with a hand-made SystemState.
 */
#include "Ui/System/OutputControls.h"

#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/System/SystemController.h"
#include "Store/StoreSystemPanel.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Common/IconButton.h"
#include "Ui/System/AudioOutputPicker.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

using Row = AudioOutputPicker::Row;

namespace {

using Device = SimulatedAudioHardware::Device;

Device output(quint32 id, const QString &name, const QString &uid, AudioTransport transport = Device().transport)
{
    Device device;
    device.id = id;
    device.name = name;
    device.uid = uid;
    device.transport = transport;
    return device;
}

// Starts each test with two outputs, the speakers (51) as the default and Bluetooth AirPods (73),
// and with the controller already started, so a view built in a test finds a known state.
class OutputControlsTest : public ::testing::Test
{
protected:
    OutputControlsTest()
    {
        SimulatedAudioHardware::State audio;
        audio.devices = {
            output(51, QStringLiteral("MacBook Pro Speakers"), QStringLiteral("BuiltIn")),
            output(73, QStringLiteral("AirPods Pro"), QStringLiteral("AirPods"), AudioTransport::bluetooth)};
        audio.defaultOutput = 51;
        host.audio().setState(audio);
        // The hardware must have its devices before the controller starts, and runPending then
        // lets work already due on the virtual clock finish, so that a test does not begin halfway
        // through a start.
        system.start(false);
        time.runPending();
    }

    // Changes the first device, which is the default output. The hardware's state is edited as a
    // copy and set as a whole, then the controller is asked to read audio again, so that its
    // published state is current when the function returns.
    void changeDevice(const std::function<void(Device &)> &change)
    {
        SimulatedAudioHardware::State audio = host.audio().state();
        change(audio.devices[0]);
        host.audio().setState(audio);
        system.read(SystemController::Audio, false);
    }

    // The order matters: each member is built from ones above it, and destruction runs the other
    // way, so the panel goes before the controller and the clock last.
    VirtualTime time;
    SimulatedHost host{time};
    SystemController system{time, time, host.platform()};
    // What the views are given: the store's panel over the controller.
    StoreSystemPanel systemPanel{system};
};

QAction *actionNamed(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A separator is written as "---", so that a divider in an unexpected place shows up in the
// compared list.
QStringList actionTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

} // namespace

TEST(AudioOutputPickerRows, MenuContentFollowsTheStateAndTheList)
{
    const QList<AudioOutputState> outputs{{51, QStringLiteral("Speakers"), QStringLiteral("a"), false},
                                          {73, QStringLiteral("AirPods"), QStringLiteral("b"), true}};
    SystemState state;
    state.outputDeviceID = 73;
    state.canSelectOutputDevice = true;

    // No outputs: one line, the controller's explanation or the fixed text.
    EXPECT_EQ(AudioOutputPicker::rowsFor(state, {}),
              (QList<Row>{{Row::Kind::text, QStringLiteral("No audio output is available"), {}, {}, false, {}}}));
    state.capabilityMessages.insert(QStringLiteral("audioOutputs"), QStringLiteral("The sound server is unavailable."));
    // value(0) on an empty list returns a default Row, so a missing line fails the comparison
    // instead of indexing past the end.
    EXPECT_EQ(AudioOutputPicker::rowsFor(state, {}).value(0).text, QStringLiteral("The sound server is unavailable."));
    state.capabilityMessages.clear();

    // The current output shows the check mark and reads "Selected"; the other its own image.
    const QList<Row> rows = AudioOutputPicker::rowsFor(state, outputs);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0],
              (Row{Row::Kind::output, QStringLiteral("Speakers"), QStringLiteral("speaker.wave.2"), 51u, true, {}}));
    EXPECT_EQ(rows[1],
              (Row{Row::Kind::output, QStringLiteral("AirPods"), QStringLiteral("checkmark"), 73u, true,
                   QStringLiteral("Selected")}));
    state.outputDeviceID = std::nullopt;
    EXPECT_EQ(AudioOutputPicker::rowsFor(state, outputs)[1].symbol, QStringLiteral("headphones"));

    // Selection impossible: every row disabled, then a divider and the explanation.
    state.canSelectOutputDevice = false;
    const QList<Row> locked = AudioOutputPicker::rowsFor(state, outputs);
    ASSERT_EQ(locked.size(), 4);
    EXPECT_FALSE(locked[0].enabled);
    EXPECT_FALSE(locked[1].enabled);
    EXPECT_EQ(locked[2].kind, Row::Kind::divider);
    EXPECT_EQ(locked[3].text, QStringLiteral("Audio output selection is unavailable"));
}

TEST_F(OutputControlsTest, PickerListsTheSimulatedOutputsAndSwitchesTheDefault)
{
    AudioOutputPicker picker(systemPanel);
    EXPECT_EQ(picker.labelText(), QStringLiteral("MacBook Pro Speakers"));
    EXPECT_EQ(picker.labelSymbol(), QStringLiteral("speaker.wave.2.fill"));
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("Sound output"));
    EXPECT_EQ(picker.accessibleDescription(), QStringLiteral("MacBook Pro Speakers"));
    EXPECT_EQ(picker.toolTip(), QStringLiteral("Choose an audio output"));

    // The menu is not opened here, so it is filled by hand before its actions are read.
    picker.rebuildMenu();
    // The hardware was given the speakers first, so the order checked here is not simply that of
    // its device list.
    EXPECT_EQ(actionTexts(*picker.menu()), (QStringList{"AirPods Pro", "MacBook Pro Speakers"}))
        << "in the controller's order";
    EXPECT_EQ(actionNamed(*picker.menu(), QStringLiteral("MacBook Pro Speakers"))->property("symbol").toString(),
              QStringLiteral("checkmark"));
    EXPECT_EQ(actionNamed(*picker.menu(), QStringLiteral("AirPods Pro"))->property("symbol").toString(),
              QStringLiteral("headphones"));

    // One click goes all the way: the hardware's default becomes 73, the controller's state
    // follows, and the picker's label changes, with no clock advance or explicit read in between.
    actionNamed(*picker.menu(), QStringLiteral("AirPods Pro"))->trigger();
    EXPECT_EQ(host.audio().state().defaultOutput, 73u);
    EXPECT_EQ(system.state().outputDeviceID, std::optional<quint32>(73));
    EXPECT_EQ(picker.labelText(), QStringLiteral("AirPods Pro"));
    EXPECT_EQ(picker.labelSymbol(), QStringLiteral("headphones"));
    picker.rebuildMenu();
    QAction *current = actionNamed(*picker.menu(), QStringLiteral("AirPods Pro"));
    EXPECT_EQ(current->property("symbol").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(current->property("accessibleValue").toString(), QStringLiteral("Selected"));
    EXPECT_FALSE(picker.selectionError());
}

TEST_F(OutputControlsTest, AnOutputReplacedWhileTheMenuWasOpenIsNotSwitchedTo)
{
    // The off-screen platform remarks on the alert's window; that is not what is tested.
    ExpectQtMessage platformNotice(QStringLiteral("does not support propagateSizeHints"), 0);
    QWidget window;
    auto *picker = new AudioOutputPicker(systemPanel, &window);
    picker->rebuildMenu();
    // Taken from the menu before the hardware changes, so it still stands for the AirPods that
    // were listed then.
    QAction *airPods = actionNamed(*picker->menu(), QStringLiteral("AirPods Pro"));
    ASSERT_TRUE(airPods);

    // Same id, another device behind it.
    SimulatedAudioHardware::State audio = host.audio().state();
    // The id stays 73 while the uid changes, so a check of the id alone would let the switch
    // through.
    audio.devices[1].uid = QStringLiteral("Other");
    host.audio().setState(audio);
    system.read(SystemController::Audio, false);
    // The baseline is taken after the replacement, so the equality below speaks for the trigger
    // alone: the choice is refused before anything is written.
    const int writes = host.audio().writeCount();

    airPods->trigger();
    EXPECT_EQ(host.audio().writeCount(), writes);
    EXPECT_EQ(host.audio().state().defaultOutput, 51u);
    ASSERT_TRUE(picker->selectionError());
    EXPECT_EQ(*picker->selectionError(),
              QStringLiteral("That output disconnected. Open the output menu and choose an available device."));
    ASSERT_TRUE(picker->alert());
    EXPECT_EQ(picker->alert()->text(), QStringLiteral("Audio output unavailable"));
    EXPECT_EQ(picker->alert()->informativeText(), *picker->selectionError());

    // "OK" clears it for good.
    picker->alert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(picker->selectionError());
}

TEST_F(OutputControlsTest, APickerComingOnScreenAsksForAFreshRead)
{
    // Recording begins before the picker exists, so the two samples belong to the two shows; a
    // further read on construction or hiding would raise the count.
    ASSERT_TRUE(system.beginAudioRefreshAcceptance());
    AudioOutputPicker picker(systemPanel);
    picker.show();
    picker.hide();
    picker.show();
    const auto samples = system.endAudioRefreshAcceptance();
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 2);
    EXPECT_EQ(samples->at(0).caller, SystemController::AudioRefreshCaller::nativePicker);
}

TEST_F(OutputControlsTest, NoOutputNamedReadsAsSoundOutput)
{
    host.audio().setState(SimulatedAudioHardware::State());
    system.read(SystemController::Audio, false);
    AudioOutputPicker picker(systemPanel);
    EXPECT_EQ(picker.labelText(), QStringLiteral("Sound output"));
    EXPECT_EQ(picker.accessibleDescription(), QStringLiteral("No output connected"));
    picker.rebuildMenu();
    ASSERT_EQ(picker.menu()->actions().size(), 1);
    EXPECT_FALSE(picker.menu()->actions()[0]->isEnabled());
}

TEST_F(OutputControlsTest, SliderWritesTheUsersChangesAndNeverItsOwnUpdates)
{
    OutputControls row(systemPanel, false);
    QSlider *slider = row.volumeSlider();
    ASSERT_TRUE(slider);
    // The slider counts thousandths of full volume, so 500 is 50 percent.
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(slider->accessibleDescription(), QStringLiteral("50 percent"));
    EXPECT_EQ(slider->toolTip(), QStringLiteral("Output volume"));
    EXPECT_EQ(slider->width(), 98);

    // A change the controller publishes moves the slider without writing.
    const int writes = host.audio().writeCount();
    changeDevice([](Device &d) { d.volume = 0.257f; });
    // 0.257 becomes 257 on the slider, while the description drops the fraction of 25.7 percent
    // and reads 25, not 26.
    EXPECT_EQ(slider->value(), 257);
    EXPECT_EQ(slider->accessibleDescription(), QStringLiteral("25 percent"));
    EXPECT_EQ(host.audio().writeCount(), writes);

    // Dragging writes every value the slider reports, each absolute with no expected device.
    slider->setSliderDown(true);
    for (int value : {300, 550, 800})
        slider->setValue(value);
    slider->setSliderDown(false);
    // At least three, one for each value set; the check leaves room for a further write on
    // release.
    EXPECT_GE(host.audio().writeCount(), writes + 3);
    EXPECT_FLOAT_EQ(*host.audio().state().devices[0].volume, 0.8f);
    EXPECT_EQ(slider->value(), 800);

    // The keyboard moves it too.
    slider->setFocus();
    // Home goes to the slider's minimum. The volume is then 0 but the device is not muted, so the
    // symbol is slashed while the label still offers "Mute".
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_FLOAT_EQ(*host.audio().state().devices[0].volume, 0.0f);
    EXPECT_EQ(row.muteButton()->symbol(), QStringLiteral("speaker.slash.fill")) << "silent at 0";
    EXPECT_EQ(row.muteButton()->label(), QStringLiteral("Mute"));
}

TEST_F(OutputControlsTest, MuteButtonAndUnsettableOrUnreadableVolume)
{
    // The second argument picks the narrower layout: a slider of 56 instead of 98, and a picker no
    // wider than 85.
    OutputControls row(systemPanel, true);
    EXPECT_EQ(row.volumeSlider()->width(), 56);
    EXPECT_LE(row.picker()->maximumWidth(), 85);

    const int writes = host.audio().writeCount();
    row.muteButton()->click();
    EXPECT_EQ(host.audio().writeCount(), writes + 1) << "one mute write";
    EXPECT_EQ(host.audio().state().devices[0].muted, std::optional<bool>(true));
    EXPECT_EQ(row.muteButton()->symbol(), QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(row.muteButton()->label(), QStringLiteral("Unmute"));

    changeDevice([](Device &d) {
        d.muteSettable = false;
        d.volumeSettable = false;
        d.volume = 1.4f;
    });
    EXPECT_FALSE(row.muteButton()->isEnabled());
    EXPECT_EQ(row.muteButton()->label(), QStringLiteral("Unmute")) << "disabled, not changed";
    ASSERT_TRUE(row.volumeSlider());
    EXPECT_FALSE(row.volumeSlider()->isEnabled());
    EXPECT_EQ(row.volumeSlider()->toolTip(), QStringLiteral("Use the output device’s own volume controls."));

    // The device's own volume and the per-channel ones both go. With no level to show, the label
    // takes the slider's place and volumeSlider() returns null, so a slider pointer should not be
    // kept across a change.
    changeDevice([](Device &d) {
        d.volume = std::nullopt;
        d.channelVolumes.clear();
    });
    EXPECT_FALSE(row.volumeSlider());
    ASSERT_TRUE(row.unavailableLabel());
    EXPECT_EQ(row.unavailableLabel()->text(), QStringLiteral("Unavailable"));
    EXPECT_EQ(row.unavailableLabel()->toolTip(), QStringLiteral("Use the output device’s own volume controls."));
}

TEST(OutputControlsLevels, OutOfRangeAndNotANumber)
{
    SystemState state;
    state.volume = 1.3;
    EXPECT_EQ(OutputControls::volumeDescription(state), QStringLiteral("100 percent"));
    // NaN compares false with any bound, so ordinary limiting can let it through; it has to come
    // out as level 0.
    state.volume = std::nan("");
    EXPECT_EQ(OutputControls::sliderLevel(state), 0.0);
    EXPECT_EQ(OutputControls::volumeDescription(state), QStringLiteral("0 percent"));
    // A volume of zero normally brings the slashed speaker. With volumeAvailable false the number
    // means nothing, and the ordinary symbol stays.
    state.volume = 0;
    state.volumeAvailable = false;
    EXPECT_EQ(OutputControls::muteSymbol(state), QStringLiteral("speaker.wave.2.fill"))
        << "an unreadable volume is no silence";
}

TEST_F(OutputControlsTest, RowDrawsOnThePanel)
{
    // Inside the panel's black body, as the output popover shows it.
    QWidget panel;
    QPalette black = panel.palette();
    black.setColor(QPalette::Window, Qt::black);
    panel.setPalette(black);
    panel.setAutoFillBackground(true);
    auto *row = new OutputControls(systemPanel, false, &panel);
    // The row covers x 14 to 315 and y 14 to 37 of a 330 by 52 panel, leaving a margin of 14 on
    // each side.
    row->setGeometry(14, 14, 302, 24);
    const QImage image = ViewRendering::renderOnPanel(panel, QSize(330, 52));
    // geometry() is relative to the row, and the picture is of the panel, so the rectangles are
    // shifted by the row's position, (14, 14).
    const QRect picker = row->picker()->geometry().translated(row->pos());
    const QRect slider = row->volumeSlider()->geometry().translated(row->pos());
    EXPECT_GT(ViewRendering::inkCount(image, picker), 40) << "the output's name and symbol show";
    EXPECT_GT(ViewRendering::inkCount(image, slider), 40) << "the slider shows";
    EXPECT_EQ(ViewRendering::inkCount(image, QRect(0, 0, 330, 12)), 0) << "nothing outside the row";
    if (qEnvironmentVariableIsSet("TESSARYN_SCREENSHOT_DIR"))
        image.save(qEnvironmentVariable("TESSARYN_SCREENSHOT_DIR") + QStringLiteral("/output-controls.png"));
}
