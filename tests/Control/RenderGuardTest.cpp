/*
 * Checks that the control object lets one render run at a time and delivers at most one answer for
 * it. The renderer is a stub that records the surface asked for and keeps the completion callback,
 * so a render stays in progress until the test calls that callback or cancels the task. Between
 * those steps the tests look at rendererBusy(), at the surfaces that reached the renderer and at
 * the answers. Both an answer, error or not, and a cancellation must free the renderer.
 */
#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentServer.h"
#include "TestSupport/ControlServers.h"
#include "TestSupport/Store/StoreFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using ControlError = DevelopmentServer::ControlError;
using Rendered = DevelopmentTasks::Rendered;

// The control objects over a running store, with a renderer whose answers the test gives.
class RenderGuardTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the control object is given the server and the store, so both must
        // exist before it is made.
        startStore();
        m_server = ControlServers::unstarted(m_time, m_time, *m_paths);
        m_control = std::make_unique<DevelopmentControl>(*m_server, *m_store, nullptr, BundleInfo(QVariantMap()),
                                                         m_paths->dataDirectory());
        // Nothing is answered here. The callback is parked in m_pending, which holds the latest
        // render's only, and the returned task counts how often the renderer is told to stop.
        m_control->setRender([this](const QString &surface, DevelopmentTasks::RenderDone done) {
            m_asked.append(surface);
            m_pending = std::move(done);
            return DevelopmentTasks::cancellable([this] { ++m_cancelled; });
        });
    }

    // Starts a render; its answer lands in `answer`.
    ScheduledTask render(const QString &surface, std::optional<Rendered> &answer)
    {
        return m_control->render(surface, [&answer](const Rendered &rendered) {
            EXPECT_FALSE(answer.has_value()) << "one answer per render";
            answer = rendered;
        });
    }

    static ControlError busy() { return ControlError::rejected(DevelopmentControl::rendererBusyText()); }

    // Declared before the control object that is built on it, so it is destroyed after it.
    std::unique_ptr<DevelopmentServer> m_server;
    std::unique_ptr<DevelopmentControl> m_control;
    QStringList m_asked;
    DevelopmentTasks::RenderDone m_pending;
    int m_cancelled = 0;
};

} // namespace

TEST_F(RenderGuardTest, TwoRendersAtOnceGetOneBusyAnswer)
{
    std::optional<Rendered> first;
    std::optional<Rendered> second;
    std::optional<Rendered> misspelt;
    ScheduledTask a = render(QStringLiteral("notch"), first);
    EXPECT_TRUE(m_control->rendererBusy());
    ScheduledTask b = render(QStringLiteral("lock"), second);
    // Busy comes before the name is looked at: even an unknown name is told to wait.
    ScheduledTask c = render(QStringLiteral("Settings"), misspelt);
    EXPECT_EQ(m_asked, QStringList{QStringLiteral("notch")}) << "the refused renders never started";
    // The refusals have already arrived when render() returns, without the renderer being
    // involved.
    ASSERT_TRUE(second && misspelt);
    EXPECT_EQ(std::get<ControlError>(*second), busy());
    // A busy renderer gives status 409 even for the misspelt name; an unknown surface, once the
    // renderer is free, gives 400 as below.
    EXPECT_EQ(std::get<ControlError>(*misspelt).status(), 409);
    EXPECT_FALSE(first.has_value());

    m_pending(QByteArray("png"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::get<QByteArray>(*first), QByteArray("png"));
    EXPECT_FALSE(m_control->rendererBusy());

    // The next render is taken again.
    std::optional<Rendered> next;
    ScheduledTask d = render(QStringLiteral("lock"), next);
    EXPECT_EQ(m_asked.last(), QStringLiteral("lock"));
    m_pending(ControlError::invalid(QStringLiteral("Unknown render surface.")));
    EXPECT_EQ(std::get<ControlError>(*next).status(), 400);
    EXPECT_FALSE(m_control->rendererBusy()) << "an error clears the flag too";
}

TEST_F(RenderGuardTest, CancellingEndsTheRenderWithoutAnAnswerAndFreesTheRenderer)
{
    std::optional<Rendered> answer;
    ScheduledTask task = render(QStringLiteral("weather"), answer);
    // Copied before the cancellation, because the next render overwrites m_pending and the test
    // needs the first callback again after that.
    DevelopmentTasks::RenderDone late = m_pending;
    task.cancel();
    EXPECT_EQ(m_cancelled, 1);
    EXPECT_FALSE(m_control->rendererBusy());
    // A render that answers after all is dropped.
    late(QByteArray("png"));
    EXPECT_FALSE(answer.has_value());
    // Cancelling twice is harmless: the count stays at 1, so the renderer is not told to stop a
    // second time.
    task.cancel();
    EXPECT_EQ(m_cancelled, 1);

    std::optional<Rendered> next;
    ScheduledTask again = render(QStringLiteral("weather"), next);
    EXPECT_EQ(m_asked.size(), 2);
    // The dropped answer of the first render does not end the second.
    late(QByteArray("stale"));
    // The second render still holds the renderer. Had the old callback cleared the flag, a third
    // render could start alongside it.
    EXPECT_TRUE(m_control->rendererBusy());
    EXPECT_FALSE(next.has_value());
}
