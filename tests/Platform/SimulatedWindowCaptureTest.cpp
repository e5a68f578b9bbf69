/*
 * Checks the simulated window capture: how it lists this process's windows and how a JSON scenario
 * changes its faults. The fixture registers the capture with a scenario, so a document passed to
 * apply() ends up in capture().faults(). Listings answer through a callback that runs on virtual
 * time, so a test must advance the clock before it looks at the answer.
 */
#include "Platform/Simulated/SimulatedWindowCapture.h"

#include "Platform/Simulated/SimulationScenario.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class SimulatedWindowCaptureTest : public ::testing::Test
{
protected:
    SimulatedWindowCaptureTest() { m_capture.registerScenarioMember(m_scenario); }
    SimulatedWindowCapture &capture() { return m_capture; }
    bool apply(const char *json) { return m_scenario.apply(QByteArray(json), QStringLiteral("test")); }

    // Declaration order matters: the capture is built on the clock, and the scenario's report
    // callback appends to the list. Each is built after what it uses and destroyed before it.
    VirtualTime time;
    QStringList reports;
    SimulationScenario m_scenario{[this](const QString &message) { reports.append(message); }};
    SimulatedWindowCapture m_capture{time};
};

} // namespace

TEST_F(SimulatedWindowCaptureTest, ListsOnlyThisProcesssShownWindowsLater)
{
    QWindow window;
    window.setGeometry(10, 20, 300, 40);
    window.show();

    // The outer optional tells whether the callback ran, the inner one whether it brought a list.
    std::optional<std::optional<QList<WindowCapture::Window>>> answer;
    ScheduledTask task = capture().currentProcessWindows([&](const auto &windows) { answer = windows; });
    EXPECT_FALSE(answer) << "the listing comes later on the main thread";
    time.runPending();
    ASSERT_TRUE(answer && *answer);
    const auto found = std::find_if((*answer)->cbegin(), (*answer)->cend(),
                                    [&](const WindowCapture::Window &w) { return w.windowID == window.winId(); });
    ASSERT_NE(found, (*answer)->cend());
    EXPECT_EQ(found->processID, QCoreApplication::applicationPid());
    // Only sizes are compared, so the window's final position does not matter.
    EXPECT_EQ(found->frame.size(), QSizeF(300, 40));
    EXPECT_EQ(capture().filter(*found).contentRect.size(), QSizeF(300, 40));
    EXPECT_EQ(capture().filter(*found).pointPixelScale, static_cast<float>(window.devicePixelRatio()));
}

TEST_F(SimulatedWindowCaptureTest, TheScenarioSetsAndClearsFaults)
{
    ASSERT_TRUE(apply(R"({"windowCapture": {"dropWindows": true, "pixelScale": 2,
        "reportedSize": {"width": 400, "height": 80}, "imageSize": {"width": 5, "height": 6}, "stall": true}})"));
    SimulatedWindowCapture::Faults expected;
    expected.dropWindows = true;
    expected.pixelScale = 2;
    expected.reportedSize = QSizeF(400, 80);
    expected.imageSize = QSize(5, 6);
    expected.stall = true;
    EXPECT_EQ(capture().faults(), expected);

    // A stalled compositor never answers.
    bool answered = false;
    ScheduledTask task = capture().currentProcessWindows([&](const auto &) { answered = true; });
    time.advance(std::chrono::seconds(30));
    EXPECT_FALSE(answered);

    // null clears an optional fault and false switches the stall off. dropWindows and reportedSize
    // are left out, so they stay true and 400 by 80.
    ASSERT_TRUE(apply(R"({"windowCapture": {"pixelScale": null, "imageSize": null, "stall": false}})"));
    expected.pixelScale.reset();
    expected.imageSize.reset();
    expected.stall = false;
    EXPECT_EQ(capture().faults(), expected) << "a member left out keeps its value";

    // A list for the object, a number for a flag, a zero width and a string for a number: each is
    // refused and must leave the faults as they were.
    for (const char *bad : {R"({"windowCapture": []})", R"({"windowCapture": {"stall": 1}})",
                            R"({"windowCapture": {"reportedSize": {"width": 0, "height": 5}}})",
                            R"({"windowCapture": {"pixelScale": "2"}})"})
        EXPECT_FALSE(apply(bad)) << bad;
    EXPECT_EQ(capture().faults(), expected);
}
