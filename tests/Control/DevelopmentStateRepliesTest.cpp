/*
 * Tests how DevelopmentStateReplies answers waiting connections with the application state.
 * Requests made in one turn of the scheduler are collected, one snapshot is taken on the main
 * thread, a worker encodes it, and the reply goes out to each connection back on the main thread.
 * Scheduling is virtual but the worker is a real thread, so the tests advance m_time by hand and
 * wait for deliveries in real time.
 */
#include "Control/DevelopmentStateReplies.h"

#include "Control/DevelopmentHTTP.h"
#include "TestSupport/LeavesWithoutWaiting.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

using ConnectionId = DevelopmentStateReplies::ConnectionId;

// One call of the delivery callback. The thread is noted during the call because it cannot be
// found out afterwards.
struct Delivered
{
    ConnectionId connection = 0;
    QByteArray reply;
    bool onMainThread = false;
};

class DevelopmentStateRepliesTest : public ::testing::Test
{
protected:
    // Each snapshot carries its running number as "sequence", so the bytes of a reply tell which
    // snapshot it came from. The callbacks use the fixture's members without a lock, which is
    // sound only as long as both run on the main thread. Tests keep the result in a local
    // variable, so it is gone before those members are.
    std::unique_ptr<DevelopmentStateReplies>
    makeReplies(DevelopmentStateReplies::Encode encode = &DevelopmentStateReplies::encode)
    {
        return std::make_unique<DevelopmentStateReplies>(
            m_time,
            [this]() -> std::optional<QJsonObject> {
                ++m_snapshots;
                QJsonObject state = m_state;
                state.insert(QStringLiteral("sequence"), m_snapshots);
                return state;
            },
            [this](ConnectionId connection, const QByteArray &reply) {
                m_delivered.push_back({connection, reply, QThread::currentThread() == qApp->thread()});
            },
            std::move(encode));
    }

    // Runs the main thread's events until the count is reached or a real-time limit passes.
    bool deliveredWithin(std::size_t count, std::chrono::milliseconds limit = 5s)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_delivered.size() < count && clock.elapsed() < limit.count()) {
            // Both queues have to be served, Qt's posted events and the work on m_time. The short
            // sleep leaves the processor to the worker.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_time.runPending();
            std::this_thread::sleep_for(1ms);
        }
        return m_delivered.size() >= count;
    }

    // The state must be encodable, as the optional body is dereferenced unchecked.
    static QByteArray expectedReply(const QJsonObject &state)
    {
        return DevelopmentHTTP::reply(200, "application/json", *DevelopmentHTTP::jsonBody(state));
    }

    VirtualTime m_time;
    QJsonObject m_state{{QStringLiteral("controlProtocol"), 1}, {QStringLiteral("expanded"), false}};
    int m_snapshots = 0;
    std::vector<Delivered> m_delivered;
};

} // namespace

TEST_F(DevelopmentStateRepliesTest, TheRequestsOfOneTurnShareOneSnapshotAndALaterRequestGetsAFreshOne)
{
    auto replies = makeReplies();
    // The ids are deliberately unsorted, so the order 7, 3, 9 below can only be the order of
    // asking.
    for (ConnectionId id : {7, 3, 9})
        replies->request(id);
    // Nothing is read while the turn that asked is still running.
    EXPECT_EQ(m_snapshots, 0);
    EXPECT_EQ(replies->pendingCount(), 3);

    m_time.runPending();
    EXPECT_EQ(m_snapshots, 1);
    ASSERT_TRUE(deliveredWithin(3));
    QJsonObject first = m_state;
    first.insert(QStringLiteral("sequence"), 1);
    std::vector<ConnectionId> order;
    for (const Delivered &d : m_delivered) {
        order.push_back(d.connection);
        EXPECT_EQ(d.reply, expectedReply(first));
        EXPECT_TRUE(d.onMainThread) << "encoded elsewhere, answered on the main thread";
    }
    EXPECT_EQ(order, (std::vector<ConnectionId>{7, 3, 9}));
    EXPECT_EQ(replies->pendingCount(), 0);

    // A request after that turn never gets the older snapshot.
    m_state.insert(QStringLiteral("expanded"), true);
    replies->request(4);
    m_time.runPending();
    // The count is cumulative: three earlier replies plus this one make four.
    ASSERT_TRUE(deliveredWithin(4));
    QJsonObject second = m_state;
    second.insert(QStringLiteral("sequence"), 2);
    EXPECT_EQ(m_snapshots, 2);
    EXPECT_EQ(m_delivered.back().connection, 4u);
    EXPECT_EQ(m_delivered.back().reply, expectedReply(second));
}

TEST(DevelopmentStateRepliesEncodeTest, AStateThatCannotBeEncodedIsRefusedWhole)
{
    const QByteArray refused = DevelopmentHTTP::reply(500, "application/json",
                                                      "{\"error\":\"App state could not be encoded.\"}");
    // A number that is not finite refuses the whole state, however deep it sits, with the same 500
    // reply as a missing snapshot. The first case inserts b before a to show the sorting.
    const struct
    {
        const char *name;
        std::optional<QJsonObject> state;
        QByteArray reply;
    } cases[] = {
        {"sorted keys, no indentation",
         QJsonObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QStringLiteral("x/y")}},
         DevelopmentHTTP::reply(200, "application/json", "{\"a\":\"x/y\",\"b\":1}")},
        {"no snapshot", std::nullopt, refused},
        {"not a number deep inside",
         QJsonObject{{QStringLiteral("a"), QJsonObject{{QStringLiteral("b"), QJsonArray{1, std::nan("")}}}}}, refused},
        {"infinity", QJsonObject{{QStringLiteral("a"), HUGE_VAL}}, refused},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DevelopmentStateReplies::encode(c.state), c.reply) << c.name;
}

// The worker may be held up (a huge state, a loaded machine): the replies go without waiting for
// it, and what it finishes afterwards reaches nobody.
TEST_F(DevelopmentStateRepliesTest, GoingAwayNeverWaitsForABusyEncoder)
{
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    bool finished = false;
    auto replies = makeReplies([&](const std::optional<QJsonObject> &state) {
        std::unique_lock held(lock);
        started = true;
        changed.notify_all();
        // Waiting gives up the lock, so the test can see started and set released while the
        // encoder is held here.
        changed.wait(held, [&] { return released; });
        finished = true;
        changed.notify_all();
        return DevelopmentStateReplies::encode(state);
    });
    replies->request(1);
    replies->request(2);
    // Returns although the encoder blocks, which it could not do if encoding ran on this thread.
    m_time.runPending();
    {
        std::unique_lock held(lock);
        ASSERT_TRUE(changed.wait_for(held, 5s, [&] { return started; }));
    }

    const auto release = [&] {
        const std::lock_guard held(lock);
        released = true;
        changed.notify_all();
    };
    EXPECT_TRUE(leavesWithoutWaiting([&] { replies.reset(); }, release)) << "the busy encoder was waited for";

    {
        // Setting released twice does no harm. The wait for finished is essential, since the
        // encoder uses this test's locals by reference. It keeps the lock until it returns, so the
        // wait ends only after the encoding is done.
        std::unique_lock held(lock);
        released = true;
        changed.notify_all();
        ASSERT_TRUE(changed.wait_for(held, 5s, [&] { return finished; }));
    }
    // Runs its full 200 ms, giving a late reply the chance to show up.
    EXPECT_FALSE(deliveredWithin(1, 200ms));
    EXPECT_TRUE(m_delivered.empty());
}
