/*
 * Captures the notch panel's own window through a simulated compositor and checks every kind of
 * ending. A capture has two stages: making it can already fail, and running it ends with PNG
 * bytes, a failure, or the error of the caller's own check. The steps run as queued work, which
 * the tests drive by hand, so the window, the session or the compositor can be changed in between.
 */
#include "Ui/Control/OwnedWindowCapture.h"

#include "NotchPanelFixture.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedWindowCapture.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

using Failure = OwnedWindowCapture::Failure;
using ControlError = DevelopmentServer::ControlError;
using Faults = SimulatedWindowCapture::Faults;

// The expanded notch panel of a started store, captured through the simulated compositor.
class OwnedWindowCaptureTest : public NotchPanelFixture
{
protected:
    void SetUp() override
    {
        m_host.session().setSession(SessionInfo{true, true, false});
        startPanel();
        // The idle sliver's hosted view is hidden and cannot be captured, so the tests start from
        // the expanded panel.
        m_store->expand();
        settle();
    }

    std::variant<std::shared_ptr<OwnedWindowCapture>, Failure> make()
    {
        // Uses this fixture's compositor instead of the host's, so its faults and its counts
        // belong to the test alone.
        return OwnedWindowCapture::make(panel(), &m_capture, &m_host.session());
    }

    // Makes and runs one capture to its end; none when it never ended.
    std::optional<OwnedWindowCapture::Result> capture(OwnedWindowCapture::Validate validate = {})
    {
        auto made = make();
        // A failure to make the capture is returned like one from running it, so a test reads both
        // stages through the same result.
        if (const auto *failure = std::get_if<Failure>(&made))
            return *failure;
        std::optional<OwnedWindowCapture::Result> result;
        // The callback refers to `result` and the capture is held by `made`; both outlive the loop
        // that runs the steps.
        ScheduledTask task = std::get<0>(made)->png(std::move(validate), [&](const OwnedWindowCapture::Result &r) {
            EXPECT_FALSE(result.has_value()) << "one ending per capture";
            result = r;
        });
        // Runs due work without moving the clock. The bound lets a capture that does not end come
        // back as none.
        for (int turn = 0; turn < 10 && !result; ++turn)
            m_time.runPending();
        return result;
    }

    static QString failureText(const std::optional<OwnedWindowCapture::Result> &result)
    {
        // A finished picture, a caller's error and a missing ending all give this marker, so a
        // failed comparison prints something readable.
        if (!result || !std::holds_alternative<Failure>(*result))
            return QStringLiteral("<no failure>");
        return std::get<Failure>(*result).message;
    }

    // Built on the inherited simulated time, which is constructed before this member and destroyed
    // after it.
    SimulatedWindowCapture m_capture{m_time};
};

} // namespace

TEST_F(OwnedWindowCaptureTest, TheExpandedPanelComesBackAsAPngOfItsOwnSize)
{
    ASSERT_NE(panel(), nullptr);
    int checks = 0;
    const auto result = capture([&]() -> std::optional<ControlError> {
        ++checks;
        return std::nullopt;
    });
    ASSERT_TRUE(result && std::holds_alternative<QByteArray>(*result)) << failureText(result).toStdString();
    const QImage image = QImage::fromData(std::get<QByteArray>(*result), "PNG");
    const qreal scale = panel()->devicePixelRatioF();
    EXPECT_EQ(image.size(), (panel()->size().toSizeF() * scale).toSize());
    // These counts pin the sequence of a successful capture: five guards, two window listings and
    // one screenshot. Adding or removing a step changes them.
    EXPECT_EQ(checks, 5) << "the caller's check runs at every guard";
    EXPECT_EQ(m_capture.listings(), 2);
    EXPECT_EQ(m_capture.screenshots(), 1);

    // The panel is drawn: not every pixel is the same.
    bool varied = false;
    // Every second pixel in each direction is enough to find a difference, and the loops stop at
    // the first one.
    for (int y = 0; y < image.height() && !varied; y += 2)
        for (int x = 0; x < image.width() && !varied; x += 2)
            varied = image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_TRUE(varied);
}

TEST_F(OwnedWindowCaptureTest, EachCompositorFaultHasItsMessage)
{
    struct Case
    {
        const char *name;
        Faults faults;
        QString message;
    };
    Faults unavailable;
    unavailable.contentUnavailable = true;
    Faults dropped;
    dropped.dropWindows = true;
    Faults resized;
    // Two points too wide counts as a different window, so it ends with the same text as a window
    // that is not listed.
    resized.reportedSize = panel()->size().toSizeF() + QSizeF(2, 0);
    Faults scaled;
    // The panel is at scale 1 here, so a report of 2 pixels per point is a mismatch.
    scaled.pixelScale = 2;
    Faults styled;
    styled.notWindowStyle = true;
    Faults failing;
    failing.screenshotFails = true;
    Faults wrongSize;
    wrongSize.imageSize = QSize(10, 10);
    const std::vector<Case> cases{
        {"content unavailable", unavailable, OwnedWindowCapture::contentUnavailableText()},
        {"window dropped", dropped, OwnedWindowCapture::absentText()},
        {"window resized", resized, OwnedWindowCapture::absentText()},
        {"scale changed", scaled, OwnedWindowCapture::scaleChangedText()},
        {"not a window filter", styled, OwnedWindowCapture::scaleChangedText()},
        {"screenshot failed", failing, OwnedWindowCapture::captureFailedText()},
        {"wrong-size image", wrongSize, OwnedWindowCapture::pixelsText()},
    };
    for (const Case &c : cases) {
        m_capture.setFaults(c.faults);
        // Each case makes a new capture, so nothing carries over from the one that failed before
        // it.
        EXPECT_EQ(failureText(capture()), c.message) << c.name;
    }

    // Less than a point off at scale 1 is within the compositor's rounding.
    Faults nearly;
    // With the two-point case above this brackets the tolerance: half a point passes, two points
    // do not.
    nearly.reportedSize = panel()->size().toSizeF() + QSizeF(0.5, 0);
    m_capture.setFaults(nearly);
    const auto result = capture();
    EXPECT_TRUE(result && std::holds_alternative<QByteArray>(*result)) << failureText(result).toStdString();
}

TEST_F(OwnedWindowCaptureTest, TheWindowCheckGuardsEveryStep)
{
    // Resized while the compositor is asked: the next guard notices.
    auto made = make();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<OwnedWindowCapture>>(made));
    std::optional<OwnedWindowCapture::Result> result;
    // No caller's check is given, so only the capture's own window check can notice the resize.
    // The resize comes after the start but before any queued step has run.
    ScheduledTask task = std::get<0>(made)->png({}, [&](const OwnedWindowCapture::Result &r) { result = r; });
    panel()->resize(panel()->size() + QSize(4, 0));
    m_time.runPending();
    m_time.runPending();
    EXPECT_EQ(failureText(result), OwnedWindowCapture::windowCheckText());

    // The console taken over by another session between the making and the capture.
    made = make();
    // Making succeeds again at the new size, since a new capture is measured against the panel as
    // it is now.
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<OwnedWindowCapture>>(made));
    result.reset();
    // Only the first value differs from SetUp, so that one change is what ends the capture.
    m_host.session().setSession(SessionInfo{false, true, false});
    task = std::get<0>(made)->png({}, [&](const OwnedWindowCapture::Result &r) { result = r; });
    m_time.runPending();
    EXPECT_EQ(failureText(result), OwnedWindowCapture::windowCheckText());
    // The session is restored and given time to settle, so that the next failure comes from the
    // collapsed panel and not from the session.
    m_host.session().setSession(SessionInfo{true, true, false});
    m_time.runPending();
    m_time.advance(1s);

    // The idle sliver's hosted view is hidden: no capture can be made for it.
    m_store->collapse();
    m_time.runPending();
    m_time.advance(1s);
    EXPECT_EQ(failureText(capture()), OwnedWindowCapture::windowCheckText());

    // No panel at all.
    const auto none = OwnedWindowCapture::make(nullptr, &m_capture, &m_host.session());
    // A missing panel has its own text, distinct from that of a panel that fails the window check.
    ASSERT_TRUE(std::holds_alternative<Failure>(none));
    EXPECT_EQ(std::get<Failure>(none).message, OwnedWindowCapture::unavailableText());
}

TEST_F(OwnedWindowCaptureTest, TheCallersErrorPassesThroughAndCancellingEndsSilently)
{
    // The caller's check starts failing after the screenshot: its error, not a failure.
    const ControlError changed = ControlError::rejected(QStringLiteral("changed"));
    int checks = 0;
    const auto result = capture([&]() -> std::optional<ControlError> {
        // Checks 1 and 2 pass and the third returns the error, so the capture is already under way
        // when the caller's condition changes.
        return ++checks > 2 ? std::optional<ControlError>(changed) : std::nullopt;
    });
    ASSERT_TRUE(result && std::holds_alternative<ControlError>(*result));
    EXPECT_EQ(std::get<ControlError>(*result), changed);

    // A stalled compositor never answers; cancelling ends the capture without an ending.
    Faults stalled;
    stalled.stall = true;
    m_capture.setFaults(stalled);
    auto made = make();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<OwnedWindowCapture>>(made));
    bool ended = false;
    ScheduledTask task = std::get<0>(made)->png({}, [&](const OwnedWindowCapture::Result &) { ended = true; });
    // Ten simulated seconds without an ending show that no timeout within that span ends the
    // capture by itself.
    m_time.advance(10s);
    EXPECT_FALSE(ended);
    task.cancel();
    // Time moves on after the cancel as well, so a late callback would still set `ended` and be
    // caught.
    m_time.advance(10s);
    EXPECT_FALSE(ended);
}
