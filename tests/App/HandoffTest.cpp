/*
 * Runs a real Handoff listener on a local socket in a temporary directory and sends it links and
 * files, or raw text where the wire format itself is tested. Handoff::send blocks, so wherever an
 * answer is needed it runs on a second thread while the test's thread turns the event loop that
 * serves the listener. Signal spies then show what arrived, and the sender's result shows what it
 * was told. The listener's time-outs hang on virtual time, which stands still unless a test
 * advances it, while the sender's limits are real milliseconds.
 */
#include "App/Handoff.h"

#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

class HandoffTest : public ::testing::Test
{
protected:
    // The listener gets a subdirectory made with mode 0700, so its permissions are set here and do
    // not depend on how the temporary directory was made.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_directory = m_root.path() + QStringLiteral("/data");
        PrivateFiles::makeDirectory(m_directory, 0700);
    }

    // Sends from another thread, as the blocking sender cannot share the listener's event loop.
    std::future<bool> sendAsync(QList<QUrl> urls, std::chrono::milliseconds timeout = 5000ms)
    {
        // The directory and the links are captured by value, so the sending thread touches neither
        // the fixture nor the caller's list.
        return std::async(std::launch::async, [directory = m_directory, urls = std::move(urls), timeout] {
            return Handoff::send(directory, urls, timeout).delivered;
        });
    }

    // Runs the event loop until the sender finished, at most a few seconds.
    static bool finish(std::future<bool> &result)
    {
        // At most 500 rounds of 10 ms, about five seconds. Each round runs the event loop, without
        // which the listener could not accept, read or answer.
        for (int i = 0; i < 500 && result.wait_for(0ms) != std::future_status::ready; ++i)
            QTest::qWait(10);
        // False means either that the sender was refused or that it is still running. get()
        // empties the future, so a result can be passed here once and must be assigned anew before
        // the next call.
        return result.wait_for(0ms) == std::future_status::ready && result.get();
    }

    QTemporaryDir m_root;
    QString m_directory;
    // Shared by every listener a test makes. As a fixture member it outlives the listeners, which
    // are locals of the test body.
    VirtualTime m_time;
};

} // namespace

TEST_F(HandoffTest, ItemsArriveInOrderAndTheSenderIsAcknowledged)
{
    Handoff handoff(m_time);
    ASSERT_TRUE(handoff.listen(m_directory));
    const QString socket = m_directory + u'/' + Handoff::socketFileName();
    struct stat st = {};
    // lstat looks at the path itself and would not follow a symbolic link. The mask 07777 also
    // covers the set-id and sticky bits, so the mode must be exactly 0600.
    ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    QSignalSpy received(&handoff, &Handoff::received);
    // Each item strains the line-based message in its own way: a line break inside a file name
    // must not end the line, and %26 must stay encoded, or the token "s&cret" would be split into
    // two query items.
    const QList<QUrl> urls{
        QUrl::fromLocalFile(QStringLiteral("/tmp/line\nbreak and space é.txt")),
        QUrl(QStringLiteral("tessaryn://notify?token=s%26cret&title=Hi%20there&body=%E2%9C%93")),
        QUrl(), // an item that could not be parsed stays an item
    };
    auto result = sendAsync(urls);
    EXPECT_TRUE(finish(result));
    ASSERT_EQ(received.count(), 1);
    const auto got = received.at(0).at(0).value<QList<QUrl>>();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got.at(0).toLocalFile(), urls.at(0).toLocalFile());
    EXPECT_EQ(got.at(1), urls.at(1));
    EXPECT_EQ(QUrlQuery(got.at(1)).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
              QStringLiteral("s&cret"));
    EXPECT_FALSE(got.at(2).isValid());
}

TEST_F(HandoffTest, ALaunchWithNothingToOpenAsksTheRunningCopyToComeForward)
{
    Handoff handoff(m_time);
    ASSERT_TRUE(handoff.listen(m_directory));
    QSignalSpy received(&handoff, &Handoff::received);
    QSignalSpy activations(&handoff, &Handoff::activationRequested);

    // The fourth argument of send adds the request to come forward, which sendAsync leaves out.
    const auto activate = [this](QList<QUrl> urls) {
        return std::async(std::launch::async, [directory = m_directory, urls = std::move(urls)] {
            return Handoff::send(directory, urls, 5000ms, true).delivered;
        });
    };
    auto result = activate({});
    EXPECT_TRUE(finish(result));
    EXPECT_EQ(activations.count(), 1);
    EXPECT_EQ(received.count(), 0);

    // Items and the request travel together; a link too long for a line stays behind alone.
    const QUrl huge(QStringLiteral("tessaryn://notify?body=") + QString(Handoff::MaximumLine, u'a'));
    // The huge link is longer than MaximumLine because its prefix comes on top of that many
    // letters. Delivery still counts as successful, and only /tmp/a reaches the listener.
    result = activate({huge, QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    EXPECT_TRUE(finish(result));
    EXPECT_EQ(activations.count(), 2);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});

    // Nobody listening: the request is not delivered, so the launch reports the lock instead.
    handoff.close();
    result = activate({});
    EXPECT_FALSE(finish(result));
    EXPECT_EQ(activations.count(), 2);
}

TEST_F(HandoffTest, WithNobodyListeningTheSenderFails)
{
    std::future<bool> result = sendAsync({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))}, 2000ms);
    EXPECT_FALSE(finish(result));

    // A socket file left behind by a copy that has gone refuses connections too.
    {
        // The inner block ends this listener's life before the next sender starts, so nothing
        // accepts connections by then.
        Handoff gone(m_time);
        ASSERT_TRUE(gone.listen(m_directory));
    }
    result = sendAsync({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))}, 2000ms);
    EXPECT_FALSE(finish(result));
}

// Goes through what listen may find at its path: nothing, a socket, and a regular file. Only the
// last makes it fail, and that file must keep its content.
TEST_F(HandoffTest, ReplacesOnlyALeftoverSocketOfOurs)
{
    const QString path = m_directory + u'/' + Handoff::socketFileName();
    {
        Handoff first(m_time);
        ASSERT_TRUE(first.listen(m_directory));
        EXPECT_EQ(first.socketPath(), path);
        first.close();
        EXPECT_FALSE(PrivateFiles::exists(path));
    }

    // A socket left by a copy that was killed: replaced.
    {
        QLocalServer leftover;
        leftover.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(leftover.listen(path));
        Handoff second(m_time);
        EXPECT_TRUE(second.listen(m_directory));
        QSignalSpy received(&second, &Handoff::received);
        // The sender uses the same path, so one received batch shows that the second listener now
        // owns it and not merely that listen returned true.
        auto result = sendAsync({QUrl::fromLocalFile(QStringLiteral("/tmp/y"))});
        EXPECT_TRUE(finish(result));
        EXPECT_EQ(received.count(), 1);
    }

    // Something else under that name is not ours to remove.
    PrivateFiles::writeFile(path, "keep", 0600);
    Handoff third(m_time);
    CodedError error;
    EXPECT_FALSE(third.listen(m_directory, &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileWriteNoPermission));
    EXPECT_EQ(PrivateFiles::readFile(path), QByteArray("keep"));
}

TEST_F(HandoffTest, ATooLongSocketPathIsRefused)
{
    // Each round adds seven characters until the path has at least 120, beyond the 108 bytes Linux
    // allows for a socket address. The directories are never created, yet the error expected is
    // the one for the length.
    QString deep = m_directory;
    while (deep.size() < 120)
        deep += QStringLiteral("/deeper");
    Handoff handoff(m_time);
    CodedError error;
    EXPECT_FALSE(handoff.listen(deep, &error));
    EXPECT_TRUE(error.is(CodedError::posixDomain(), ENAMETOOLONG));
}

TEST_F(HandoffTest, AnotherUsersConnectionIsRefused)
{
    Handoff handoff(m_time);
    ASSERT_TRUE(handoff.listen(m_directory));
    // Instead of connecting from a second account, the test changes which user the listener
    // accepts, so its own connection becomes the foreign one.
    handoff.setAllowedUser(PrivateFiles::OtherUser);
    QSignalSpy received(&handoff, &Handoff::received);
    auto result = sendAsync({QUrl(QStringLiteral("tessaryn://notify?token=t&title=a&body=b"))});
    EXPECT_FALSE(finish(result));
    EXPECT_EQ(received.count(), 0);
}

TEST_F(HandoffTest, MalformedAndOversizedMessagesAreDroppedUnanswered)
{
    Handoff handoff(m_time);
    ASSERT_TRUE(handoff.listen(m_directory));
    QSignalSpy received(&handoff, &Handoff::received);
    QSignalSpy activations(&handoff, &Handoff::activationRequested);

    // This line has no line break, so the listener must give up on its length alone and cannot
    // wait for the line to end.
    const QByteArray longLine = "TESSARYN-OPEN 1\nU " + QByteArray(Handoff::MaximumLine + 10, 'a');
    // In order: a wrong greeting, an unknown version, an unknown line type, text after END, a
    // doubled ACTIVATE, and an ACTIVATE with an argument. Virtual time stands still here, so it is
    // the content that gets a sender dropped and not the read time-out.
    const QByteArray messages[] = {
        "HELLO\n",
        "TESSARYN-OPEN 2\nEND\n",
        "TESSARYN-OPEN 1\nX file:///a\nEND\n",
        "TESSARYN-OPEN 1\nEND\nU file:///late\n",
        "TESSARYN-OPEN 1\nACTIVATE\nACTIVATE\nEND\n",
        "TESSARYN-OPEN 1\nACTIVATE now\nEND\n",
        longLine,
    };
    for (const QByteArray &message : messages) {
        QLocalSocket client;
        client.connectToServer(handoff.socketPath());
        ASSERT_TRUE(client.waitForConnected(2000));
        // The listener lives on this same thread and acts only when the event loop runs, so the
        // disconnect cannot happen before closed.wait starts.
        QSignalSpy closed(&client, &QLocalSocket::disconnected);
        client.write(message);
        client.flush();
        EXPECT_TRUE(closed.wait(3000)) << message.left(40).toStdString();
        EXPECT_TRUE(client.readAll().isEmpty());
    }
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(activations.count(), 0);

    // The listener still serves a well-formed sender afterwards.
    auto result = sendAsync({QUrl::fromLocalFile(QStringLiteral("/tmp/ok"))});
    EXPECT_TRUE(finish(result));
    EXPECT_EQ(received.count(), 1);
}

TEST_F(HandoffTest, AnOversizedLinkStaysBehindAndTheRestIsDelivered)
{
    Handoff handoff(m_time);
    ASSERT_TRUE(handoff.listen(m_directory));
    QSignalSpy received(&handoff, &Handoff::received);
    const QUrl huge(QStringLiteral("tessaryn://notify?title=") + QString(Handoff::MaximumLine, u'a'));
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"));

    // Calls send directly because sendAsync passes on only the delivered flag, and this test also
    // needs the list of oversized links.
    auto result = std::async(std::launch::async, [this, huge, file] {
        return Handoff::send(m_directory, {huge, file}, 5000ms);
    });
    for (int i = 0; i < 500 && result.wait_for(0ms) != std::future_status::ready; ++i)
        QTest::qWait(10);
    ASSERT_EQ(result.wait_for(0ms), std::future_status::ready);
    const Handoff::Sent sent = result.get();
    EXPECT_TRUE(sent.delivered);
    EXPECT_EQ(sent.oversized, QList<QUrl>{huge});
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), QList<QUrl>{file});

    // Nothing but oversized links: nothing is sent, and the link is named as what failed.
    const Handoff::Sent alone = Handoff::send(m_directory, {huge}, 1000ms);
    EXPECT_EQ(alone.oversized, QList<QUrl>{huge});
    EXPECT_EQ(received.count(), 1);
}

TEST_F(HandoffTest, ABusyListenerIsAskedAgainAndABusyOneThatStaysBusyIsSaidToBe)
{
    Handoff handoff(m_time);
    ASSERT_TRUE(handoff.listen(m_directory));
    QSignalSpy received(&handoff, &Handoff::received);
    // Silent senders take every connection; their read time-out never passes in virtual time.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < Handoff::MaximumConnections; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(handoff.socketPath());
        ASSERT_TRUE(silent.back()->waitForConnected(2000));
    }
    // One pending timer per connection shows that the listener has accepted them all. Being
    // connected on the client's side is not enough, as the system completes a connection before
    // the listener takes it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_time.pendingCount() == Handoff::MaximumConnections; }, 3000));

    // A slot frees while the sender tries again: the items arrive.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/x"));
    auto result = std::async(std::launch::async, [this, file] { return Handoff::send(m_directory, {file}, 5000ms); });
    // Gives the sender time to meet the full listener before a slot is freed, so that delivery has
    // to come from a later try.
    QTest::qWait(300);
    silent.back()->abort();
    silent.pop_back();
    for (int i = 0; i < 500 && result.wait_for(0ms) != std::future_status::ready; ++i)
        QTest::qWait(10);
    ASSERT_EQ(result.wait_for(0ms), std::future_status::ready);
    const Handoff::Sent freed = result.get();
    EXPECT_TRUE(freed.delivered);
    EXPECT_EQ(received.count(), 1);

    // Busy until the time runs out: said so, as a hand-off failure of a copy that is there.
    silent.push_back(std::make_unique<QLocalSocket>());
    silent.back()->connectToServer(handoff.socketPath());
    ASSERT_TRUE(silent.back()->waitForConnected(2000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_time.pendingCount() == Handoff::MaximumConnections; }, 3000));
    result = std::async(std::launch::async, [this, file] { return Handoff::send(m_directory, {file}, 800ms); });
    for (int i = 0; i < 500 && result.wait_for(0ms) != std::future_status::ready; ++i)
        QTest::qWait(10);
    ASSERT_EQ(result.wait_for(0ms), std::future_status::ready);
    const Handoff::Sent busy = result.get();
    EXPECT_FALSE(busy.delivered);
    // listening and busy together set this failure apart from the one where no copy is running at
    // all.
    EXPECT_TRUE(busy.listening);
    EXPECT_TRUE(busy.busy);
    EXPECT_EQ(received.count(), 1);
}

TEST_F(HandoffTest, ASilentSenderIsDroppedAfterTheReadTimeout)
{
    Handoff handoff(m_time);
    ASSERT_TRUE(handoff.listen(m_directory));
    QLocalSocket client;
    client.connectToServer(handoff.socketPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    // The message stops in the middle of a line, with neither a line break nor END, so the
    // listener can only go on waiting.
    client.write("TESSARYN-OPEN 1\nU file:///half");
    client.flush();
    // Let the listener take the connection and read what came.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_time.pendingCount() == 1; }, 3000));

    QSignalSpy closed(&client, &QLocalSocket::disconnected);
    // The time-out's timer must already be pending, or this advance would pass before it was set.
    // One millisecond short of ReadTimeout the connection stays open, and the next millisecond
    // closes it.
    m_time.advance(Handoff::ReadTimeout - 1ms);
    EXPECT_FALSE(closed.wait(50));
    m_time.advance(1ms);
    EXPECT_TRUE(closed.wait(3000));
}
