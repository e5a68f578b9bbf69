#include "TestSupport/LoopbackPorts.h"

#include <QtCore/QList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

// The ports the control server's tests start it on: outside the range the kernel hands to
// outgoing connections, free when picked, and another where a start finds its port taken.

namespace {

using LoopbackPorts::Attempt;
using LoopbackPorts::Range;

// A socket of the test's own listening on `port` of 127.0.0.1, closed when it goes.
class Occupant
{
public:
    explicit Occupant(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_fd, 1) == 0;
    }
    ~Occupant()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Occupant(const Occupant &) = delete;
    Occupant &operator=(const Occupant &) = delete;
    bool isListening() const { return m_listening; }

private:
    int m_fd;
    bool m_listening = false;
};

} // namespace

TEST(LoopbackPortsTest, TheKernelsRangeIsReadAsTwoPortsInOrderAndTheOtherPortsLieOutsideIt)
{
    const struct
    {
        const char *text;
        std::optional<Range> range;
    } reads[] = {
        {"32768\t60999\n", Range{32768, 60999}},
        {" 1024 65535 ", Range{1024, 65535}},
        {"40000 40000", Range{40000, 40000}},
        {"", std::nullopt},
        {"32768", std::nullopt},
        {"60999 32768", std::nullopt},
        {"0 100", std::nullopt},
        {"1 70000", std::nullopt},
        {"1 2 3", std::nullopt},
        {"a b", std::nullopt},
        {"-1 5", std::nullopt},
    };
    for (const auto &r : reads)
        EXPECT_EQ(LoopbackPorts::parseRange(r.text), r.range) << '"' << r.text << '"';

    const struct
    {
        Range taken;
        Range outside;
    } outside[] = {
        {{32768, 60999}, {16384, 32767}}, // Linux's default: the upper half below it
        {{2000, 60000}, {1024, 1999}},    // below it, never a privileged port
        {{1100, 60000}, {60001, 65535}},  // too few below it: above it
        {{1024, 65400}, {}},              // none left either side
    };
    for (const auto &o : outside)
        EXPECT_EQ(LoopbackPorts::outside(o.taken), o.outside) << o.taken.low << '-' << o.taken.high;
}

TEST(LoopbackPortsTest, APickIsFreeAndOutsideTheKernelsRangeAndATakenPortIsNeverPicked)
{
    const Range ephemeral = LoopbackPorts::ephemeral();
    for (int i = 0; i < 20; ++i) {
        const quint16 port = LoopbackPorts::pick();
        ASSERT_NE(port, 0);
        EXPECT_TRUE(port < ephemeral.low || port > ephemeral.high) << port;
        EXPECT_GE(port, 1024);
        EXPECT_TRUE(LoopbackPorts::isFree(port)) << port;
    }

    const quint16 port = LoopbackPorts::pick();
    ASSERT_NE(port, 0);
    const Occupant occupant(port);
    ASSERT_TRUE(occupant.isListening());
    EXPECT_FALSE(LoopbackPorts::isFree(port));
    EXPECT_EQ(LoopbackPorts::pickFrom(Range{port, port}), 0);
}

TEST(LoopbackPortsTest, AStartGoesOnToAnotherPortOnlyWhileItsPortIsTakenAndAtMostAFewTimes)
{
    const struct
    {
        const char *name;
        QList<Attempt> outcomes; // of the starts in turn
        int starts;
        bool listens; // on the port of the last start
    } cases[] = {
        {"the first port takes", {Attempt::listening}, 1, true},
        {"taken, then free", {Attempt::portInUse, Attempt::portInUse, Attempt::listening}, 3, true},
        {"another fault ends the tries", {Attempt::portInUse, Attempt::failed, Attempt::listening}, 2, false},
        {"every port taken", QList<Attempt>(8, Attempt::portInUse), 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<quint16> tried;
        quint16 next = 20000;
        QString why = QStringLiteral("untouched");
        const quint16 port = LoopbackPorts::onSomePort(
            [&](quint16 candidate, QString *seen) {
                tried.append(candidate);
                const Attempt outcome = c.outcomes.at(tried.size() - 1);
                if (outcome != Attempt::listening)
                    *seen = QStringLiteral("refused %1").arg(tried.size());
                return outcome;
            },
            &why, [&] { return next++; });
        ASSERT_EQ(tried.size(), c.starts);
        // Each start on a port of its own.
        for (int i = 0; i < tried.size(); ++i)
            EXPECT_EQ(tried[i], 20000 + i);
        if (c.listens) {
            EXPECT_EQ(port, tried.back());
            EXPECT_EQ(why, QStringLiteral("untouched"));
            continue;
        }
        EXPECT_EQ(port, 0);
        // What each start saw, in turn.
        QString expected;
        for (int i = 0; i < tried.size(); ++i)
            expected += QStringLiteral("port %1: refused %2\n").arg(tried[i]).arg(i + 1);
        EXPECT_EQ(why, expected);
    }

    // No port to try at all.
    QString why;
    int starts = 0;
    EXPECT_EQ(LoopbackPorts::onSomePort(
                  [&](quint16, QString *) {
                      ++starts;
                      return Attempt::listening;
                  },
                  &why, [] { return quint16(0); }),
              0);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(why, QStringLiteral("no free port to try\n"));
}
