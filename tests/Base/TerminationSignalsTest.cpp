/*
 * Raises real signals in the test process and checks that TerminationSignals reports them through
 * the event loop, puts the former handlers back when it is destroyed, and leaves child processes
 * able to end on SIGTERM.
 */
#include "Base/TerminationSignals.h"

#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// With a null new action, sigaction() reports the current handler and changes nothing.
void (*currentHandler(int number))(int)
{
    struct sigaction action = {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

} // namespace

TEST(TerminationSignals, TermAndIntReachTheEventLoopAndHandlersAreRestored)
{
    const auto termBefore = currentHandler(SIGTERM);
    const auto intBefore = currentHandler(SIGINT);
    {
        TerminationSignals watcher;
        ASSERT_TRUE(watcher.isActive());
        QSignalSpy requested(&watcher, &TerminationSignals::terminationRequested);
        // raise() returns after the handler has run, so the zero count below shows that the
        // handler itself emits nothing.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGINT), 0);
        // Nothing is delivered from inside the handler: only the event loop reports it.
        EXPECT_EQ(requested.count(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return requested.count() == 2; }, 3000));
        ASSERT_EQ(requested.count(), 2);
        EXPECT_EQ(requested.at(0).at(0).toInt(), SIGTERM);
        EXPECT_EQ(requested.at(1).at(0).toInt(), SIGINT);
    }
    EXPECT_EQ(currentHandler(SIGTERM), termBefore);
    EXPECT_EQ(currentHandler(SIGINT), intBefore);
}

TEST(TerminationSignals, ChildProcessesStillEndOnSigterm)
{
    TerminationSignals watcher;
    ASSERT_TRUE(watcher.isActive());
    // A child must not inherit a blocked or caught SIGTERM, or stopping it would hang.
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -TERM $$; exec sleep 10")});
    ASSERT_TRUE(child.waitForStarted(3000));
    ASSERT_TRUE(child.waitForFinished(5000));
    // QProcess reports an end by signal as CrashExit. A shell that ignored SIGTERM would go on to
    // sleep for 10 s and miss the 5 s wait.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}
