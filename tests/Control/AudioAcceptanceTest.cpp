/*
 * Drives the audio refresh acceptance of the control object directly and checks which answer comes
 * back, what its sample holds and when the acceptance window closes. Each test calls accept(),
 * which stores the reply in m_answer, and reads it back through error() or evidence(). Without the
 * picker the answer is there when accept() returns; with it, the answer waits for a render
 * callback that the test installs with setRender and completes itself. The window belongs to the
 * store's system controller, so a test that opens one by hand has to end it before the next
 * acceptance can start.
 */
#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentServer.h"
#include "Services/System/SystemController.h"
#include "Store/Store.h"
#include "TestSupport/ControlServers.h"
#include "TestSupport/Store/StoreFixture.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using ControlError = DevelopmentServer::ControlError;
using Accepted = DevelopmentTasks::Accepted;

const QString Requirement = QStringLiteral(
    "Audio acceptance requires running system monitoring, no other acceptance, and an unchanged monitoring generation.");

// A running store with the control objects around it; the server never listens, and the
// acceptance is driven directly with renders the test controls.
class AudioAcceptanceTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        startStore();
        // The server comes before the control object, whose constructor takes a reference to it.
        m_server = ControlServers::unstarted(m_time, m_time, *m_paths);
        m_control = std::make_unique<DevelopmentControl>(*m_server, *m_store, nullptr, BundleInfo(QVariantMap()),
                                                         m_paths->dataDirectory());
    }

    // Accepts with the given caller and keeps the handle; the answer, if any came.
    ScheduledTask accept(bool mountPicker)
    {
        // Cleared before the call because the callback can run inside acceptAudioRefresh. Clearing
        // afterwards would wipe an answer that had already come.
        m_answer.reset();
        ++m_calls;
        return m_control->acceptAudioRefresh(mountPicker, [this](const Accepted &accepted) {
            EXPECT_FALSE(m_answer.has_value()) << "one answer per acceptance";
            m_answer = accepted;
        });
    }
    // Empty both when no answer has come and when the answer is a success, so a test that needs to
    // tell the two apart looks at m_answer itself.
    std::optional<ControlError> error() const
    {
        if (!m_answer || !std::holds_alternative<ControlError>(*m_answer))
            return std::nullopt;
        return std::get<ControlError>(*m_answer);
    }
    QJsonArray evidence() const
    {
        EXPECT_TRUE(m_answer && std::holds_alternative<QJsonObject>(*m_answer));
        // The expectation above only records a failure. Returning an empty array lets the caller's
        // size check fail too, where std::get would throw on the wrong alternative.
        if (!m_answer || !std::holds_alternative<QJsonObject>(*m_answer))
            return {};
        const QJsonObject reply = std::get<QJsonObject>(*m_answer);
        EXPECT_EQ(reply.value(QStringLiteral("commandStatus")).toString(), QStringLiteral("observed"));
        EXPECT_EQ(reply.value(QStringLiteral("controlProtocol")).toInt(), 1) << "the reply is the state snapshot";
        return reply.value(QStringLiteral("audioRefreshAcceptance")).toArray();
    }

    // Declared before m_control, so it is destroyed after the control object that was built on it.
    std::unique_ptr<DevelopmentServer> m_server;
    std::unique_ptr<DevelopmentControl> m_control;
    std::optional<Accepted> m_answer;
    int m_calls = 0;
};

} // namespace

TEST_F(AudioAcceptanceTest, ADirectRefreshAnswersWithOneSampleAndNoWrites)
{
    ScheduledTask task = accept(false);
    const QJsonArray samples = evidence();
    ASSERT_EQ(samples.size(), 1);
    const QJsonObject sample = samples.first().toObject();
    EXPECT_EQ(sample.value(QStringLiteral("caller")).toString(), QStringLiteral("developmentAPI"));
    EXPECT_EQ(sample.value(QStringLiteral("generation")).toInteger(), m_store->system().generation());
    // The default of -1 makes a missing field fail, since a plain toInt() would read it as the
    // expected 0.
    EXPECT_EQ(sample.value(QStringLiteral("hardwareWriteDelta")).toInt(-1), 0);
    EXPECT_TRUE(sample.value(QStringLiteral("milliseconds")).isDouble());
    EXPECT_TRUE(sample.value(QStringLiteral("audioReadErrors")).isArray());
    const QJsonObject reads = sample.value(QStringLiteral("reads")).toObject();
    EXPECT_GE(reads.value(QStringLiteral("audio")).toObject().value(QStringLiteral("count")).toInt(), 1);

    // The window closed with the answer: the next acceptance opens again.
    ScheduledTask again = accept(false);
    // accept() cleared m_answer, so this sample can only come from the second acceptance.
    EXPECT_EQ(evidence().size(), 1);
}

TEST_F(AudioAcceptanceTest, StoppedMonitoringOrAnOpenWindowIsRefused)
{
    m_store->system().stop();
    ScheduledTask stopped = accept(false);
    EXPECT_EQ(error(), ControlError::rejected(Requirement));

    // Monitoring runs again here, which leaves the open window as the only reason for the next
    // refusal.
    m_store->system().start(false);
    ASSERT_TRUE(m_store->system().beginAudioRefreshAcceptance());
    ScheduledTask busy = accept(false);
    EXPECT_EQ(error(), ControlError::rejected(Requirement));
    (void)m_store->system().endAudioRefreshAcceptance();
}

TEST_F(AudioAcceptanceTest, ThePickerPathAnswersWithWhatTheRenderCaused)
{
    // No renderer: the picker's page is an unknown surface, and the window closes again.
    ScheduledTask none = accept(true);
    EXPECT_EQ(error(), ControlError::invalid(QStringLiteral("Unknown render surface.")));
    // Opening succeeds only if the failed acceptance gave its window back. The test then owns this
    // window and ends it at once.
    EXPECT_TRUE(m_store->system().beginAudioRefreshAcceptance());
    (void)m_store->system().endAudioRefreshAcceptance();

    // A render that finishes later; until then the acceptance waits.
    QString asked;
    // The render stub parks its completion callback here, so the test decides when the render
    // finishes and with what result.
    DevelopmentTasks::RenderDone pending;
    bool showPicker = true;
    m_control->setRender([&](const QString &surface, DevelopmentTasks::RenderDone done) {
        asked = surface;
        pending = std::move(done);
        // The refresh happens during the render call, as a mounted picker would cause it. With
        // showPicker false the page still renders but no refresh is seen.
        if (showPicker)
            m_store->system().refreshAudio(SystemController::AudioRefreshCaller::nativePicker);
        return ScheduledTask();
    });

    ScheduledTask shown = accept(true);
    EXPECT_EQ(asked, QStringLiteral("settings-activities"));
    // The picker's refresh has already run, yet the answer is held back until the render reports
    // completion.
    EXPECT_FALSE(m_answer.has_value());
    // Another command writes the volume meanwhile; the evidence reports it.
    EXPECT_EQ(m_store->system().writeVolume(0.3, 0).kind, SystemController::OperationResult::Kind::succeeded);
    ScheduledTask second = accept(false);
    EXPECT_EQ(error(), ControlError::rejected(Requirement)) << "one window at a time";
    // The refusal of the second acceptance now sits in m_answer. It has to go, or the callback of
    // the first one would trip the check for a single answer.
    m_answer.reset();
    pending(QByteArray("png"));
    const QJsonArray samples = evidence();
    ASSERT_EQ(samples.size(), 1);
    const QJsonObject sample = samples.first().toObject();
    EXPECT_EQ(sample.value(QStringLiteral("caller")).toString(), QStringLiteral("nativePicker"));
    // The volume was written after the picker's refresh, so it falls outside the sample and the
    // delta stays 0.
    EXPECT_EQ(sample.value(QStringLiteral("hardwareWriteDelta")).toInt(-1), 0) << "the refresh itself wrote nothing";

    // The page rendered but the picker never appeared.
    showPicker = false;
    ScheduledTask hidden = accept(true);
    pending(QByteArray("png"));
    EXPECT_EQ(error(), ControlError::rejected(DevelopmentControl::noRefreshObservedText()));

    // A render error is the answer.
    ScheduledTask failing = accept(true);
    // The completion callback takes either image bytes or an error; an error is passed on as the
    // answer even though the window was open.
    pending(
        ControlError::rejected(QStringLiteral("A native capture is already in progress. Retry after it finishes.")));
    EXPECT_EQ(error()->status(), 409);
}

TEST_F(AudioAcceptanceTest, CancellingWhileThePageRendersClosesTheWindowWithoutAnAnswer)
{
    bool renderCancelled = false;
    m_control->setRender([&](const QString &, DevelopmentTasks::RenderDone) {
        // The render hands back a task of its own, so the flag shows whether cancelling the
        // acceptance reaches the render under it.
        return DevelopmentTasks::cancellable([&] { renderCancelled = true; });
    });
    ScheduledTask task = accept(true);
    task.cancel();
    EXPECT_TRUE(renderCancelled);
    EXPECT_FALSE(m_answer.has_value());
    EXPECT_TRUE(m_store->system().beginAudioRefreshAcceptance()) << "no window was left open";
    (void)m_store->system().endAudioRefreshAcceptance();
}

TEST_F(AudioAcceptanceTest, WritesInTheWindowAreCountedBeforeTheSample)
{
    m_control->setRender([&](const QString &, DevelopmentTasks::RenderDone done) {
        // Written while no sample records, then the picker's refresh: the sample starts after it.
        (void)m_store->system().writeVolume(0.2, 0);
        m_store->system().refreshAudio(SystemController::AudioRefreshCaller::nativePicker);
        // Completion is reported before the stub has returned its task, so the answer is already
        // there when accept() returns.
        done(QByteArray("png"));
        return ScheduledTask();
    });
    ScheduledTask task = accept(true);
    const QJsonObject sample = evidence().first().toObject();
    // The single write came before the refresh: the count is 1 when the sample starts and still 1
    // when it ends, a delta of 0.
    EXPECT_EQ(sample.value(QStringLiteral("hardwareWritesBefore")).toInt(), 1);
    EXPECT_EQ(sample.value(QStringLiteral("hardwareWritesAfter")).toInt(), 1);
}
