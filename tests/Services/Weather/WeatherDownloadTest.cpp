/*
 * Drives WeatherDownload through its network behaviour against loopback servers, with time limits
 * running on a virtual clock. A typical test queues a reply on the stub, calls start(), then
 * settle(), and inspects the variant left in `result`, which holds either a decoded response or an
 * Error. Real time still passes while the event loop is pumped, but the download's limits advance
 * when a test moves the clock. Tests that run several downloads must empty `result` between them,
 * because settle() is satisfied by whatever is already there. One test swaps the stub for a raw
 * socket server on its own thread, and the last checks the length parser without a network.
 */
#include "Services/Weather/WeatherDownload.h"

#include "Network/IsolatedNetwork.h"
#include "TestSupport/LeavesWithoutWaiting.h"
#include "TestSupport/Network/HttpStubServer.h"
#include "TestSupport/VirtualTime.h"
#include "TestSupport/WeatherReplies.h"

#include <QtCore/QPointer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Reply = HttpStubServer::Reply;
using Error = WeatherDownload::Error;

namespace {

class WeatherDownloadTest : public ::testing::Test
{
protected:
    // A fatal assertion here makes googletest skip the test body, so no test runs against a server
    // that is not listening.
    void SetUp() override { ASSERT_TRUE(stub.listen()); }

    QUrl url() const { return QUrl(stub.baseURL() + QStringLiteral("/v1/forecast?latitude=52.52")); }

    // Starts one download; the result lands in `result`.
    QPointer<WeatherDownload> start()
    {
        auto *download = new WeatherDownload(time, *network, &owner);
        // The callback writes into the fixture, so the fixture must outlive the download. Callers
        // may drop the returned pointer because `owner` is the parent.
        download->load(url(), [this](WeatherDownload::Result r) { result.emplace(std::move(r)); });
        return download;
    }
    bool settle()
    {
        // Socket events need the real event loop while delayed work sits on the virtual clock, so
        // both are served until the callback has stored a result.
        return pumpUntil([this] { return result.has_value(); }, [this] { time.runPending(); });
    }

    // The text the user would see for a failure of the weather kind.
    QString failureText() const
    {
        // Dereferences `result` unchecked, so settle() must have succeeded first. A success, or an
        // error without a weather failure, gives an empty string, which then fails the comparison
        // with an expected text.
        const auto *error = std::get_if<Error>(&*result);
        return error && error->failure ? error->failure->description() : QString();
    }

    VirtualTime time;
    HttpStubServer stub;
    // Owns the downloads, so none outlives the test's clock.
    QObject owner;
    // Takes `&owner` in its initializer, so it has to stay declared after `owner`: members are
    // initialized in declaration order.
    QNetworkAccessManager *network = IsolatedNetwork::makeManager(&owner);
    std::optional<WeatherDownload::Result> result;
};

} // namespace

TEST_F(WeatherDownloadTest, DeliversTheDecodedReplyAndCleansUp)
{
    stub.enqueue(Reply::json(WeatherReplies::bytes(WeatherReplies::forecast(time.now()))));
    QPointer<WeatherDownload> download = start();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(std::holds_alternative<WeatherResponse>(*result));
    EXPECT_EQ(std::get<WeatherResponse>(*result).current.temperature, 21.4);
    ASSERT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(stub.requests().first().header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(stub.requests().first().header("Cookie"), std::nullopt);
    EXPECT_EQ(stub.requests().first().header("Authorization"), std::nullopt);
    // QPointer turns null when its object is destroyed. The result can arrive before that happens,
    // hence the further pumping instead of an immediate check.
    EXPECT_TRUE(pumpUntil([&] { return download.isNull(); })) << "a download removes itself once delivered";
}

TEST_F(WeatherDownloadTest, StatusAndLengthFailuresCarryTheirTexts)
{
    struct Case
    {
        const char *name;
        Reply reply;
        QString text;
    };
    Reply redirect;
    redirect.status = 302;
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere")));
    // The cookie is bait for the last request of this test, which goes through the same network
    // manager and would show it if it had been stored.
    redirect.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("tracking=1")));
    Reply tooLong = Reply::json(QByteArray(10, ' '));
    // One byte over 64 KiB (65536), while the real body has 10 bytes. The size failure therefore
    // has to come from the announced length, not from counting what arrived.
    tooLong.contentLength = std::optional<QByteArray>("65537");
    Reply letters = Reply::json("{}");
    // Begins with valid digits, so a parser that stopped at the first letter would read 12 and
    // accept it.
    letters.contentLength = std::optional<QByteArray>("12ab");
    Reply chunkedTooLarge = Reply::json(QByteArray(70000, ' '));
    // Four chunks of 16384 make exactly 65536 bytes, which is still allowed; the remaining 4464
    // bytes cross the limit, so this case exercises the running count.
    chunkedTooLarge.chunkSize = 16384;
    const QString invalid = QStringLiteral("Open-Meteo returned an invalid weather response. Try again later.");
    const QString tooLarge = QStringLiteral(
        "Open-Meteo returned more than the 64 KiB weather response limit. Try again later.");
    const Case cases[] = {
        {"302 is not followed", redirect, QStringLiteral("Open-Meteo is unavailable (HTTP 302). Try again later.")},
        {"503", Reply::json("{}", 503), QStringLiteral("Open-Meteo is unavailable (HTTP 503). Try again later.")},
        {"429", Reply::json("{}", 429),
         QStringLiteral("Open-Meteo's request limit was reached. Try again in a few minutes.")},
        {"an announced body over 64 KiB", tooLong, tooLarge},
        {"a delivered body over 64 KiB", chunkedTooLarge, tooLarge},
        {"letters in Content-Length", letters, invalid},
    };
    for (const Case &c : cases) {
        result.reset();
        stub.enqueue(c.reply);
        // The stub's request list grows across the cases, so the check compares against a count
        // taken before the start. A followed redirect would add a second request.
        const qsizetype before = stub.requests().size();
        start();
        ASSERT_TRUE(settle()) << c.name;
        EXPECT_EQ(failureText(), c.text) << c.name;
        EXPECT_EQ(stub.requests().size(), before + 1) << c.name << ": one request, nothing followed";
    }

    // A second request after the redirect's cookie carries none.
    result.reset();
    stub.enqueue(Reply::json(WeatherReplies::bytes(WeatherReplies::forecast(time.now()))));
    start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(stub.requests().last().header("Cookie"), std::nullopt);
}

TEST_F(WeatherDownloadTest, TheLimitIsInclusive)
{
    // A document padded to exactly 64 KiB is still read.
    QByteArray body = WeatherReplies::bytes(WeatherReplies::forecast(time.now()));
    // Trailing spaces are legal JSON whitespace, so the padding changes the size without changing
    // the document.
    body += QByteArray(WeatherDownload::MaximumBodyBytes - body.size(), ' ');
    Reply reply = Reply::json(body);
    reply.chunkSize = 8000;
    stub.enqueue(reply);
    start();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(std::holds_alternative<WeatherResponse>(*result));
}

TEST_F(WeatherDownloadTest, CompressedBodiesMeetTheLimitAndABrokenOneSaysWhy)
{
    const auto compressed = [](const QByteArray &plain, const QByteArray &coding) {
        // qCompress writes a zlib stream after a four-byte length of its own.
        Reply reply = Reply::json(qCompress(plain, 9).mid(4));
        reply.headers.append(qMakePair(QByteArray("Content-Encoding"), coding));
        return reply;
    };
    // A small compressed body is read whole.
    stub.enqueue(compressed(WeatherReplies::bytes(WeatherReplies::forecast(time.now())), "deflate"));
    start();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(std::holds_alternative<WeatherResponse>(*result));

    // About 16 KiB that expand to 64 MiB end at the limit, not at a time-out: the virtual clock
    // stands still meanwhile, so no time-out can end it.
    result.reset();
    const Reply bomb = compressed(QByteArray(64 << 20, ' '), "deflate");
    // The compressed size must itself stay under the limit. Otherwise the download could fail on
    // the bytes received, and the test would prove nothing about counting the expanded ones.
    ASSERT_LT(bomb.body.size(), WeatherDownload::MaximumBodyBytes);
    stub.enqueue(bomb);
    start();
    ASSERT_TRUE(settle()) << "the download must end without any time-out";
    EXPECT_EQ(failureText(),
              QStringLiteral("Open-Meteo returned more than the 64 KiB weather response limit. Try again later."));

    // A body that is no compressed stream at all is reported as such.
    result.reset();
    // zlib reads the first two bytes as a big-endian number that must be divisible by 31. Here
    // "th" is 0x7468, or 29800, which leaves 9, so decoding fails at the header.
    Reply broken = Reply::json("this is not deflate data at all");
    broken.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    stub.enqueue(broken);
    start();
    ASSERT_TRUE(settle());
    const auto *error = std::get_if<Error>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, Error::Kind::transport);
    EXPECT_TRUE(error->description.startsWith(
        QStringLiteral("The weather response could not be decompressed: incorrect header check")))
        << error->description.toStdString();
    EXPECT_EQ(stub.requests().last().header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

namespace {

// A server on its own thread that answers one request with a head that never ends: header
// lines as fast as the client takes them, until stop().
class HeaderFlood final
{
public:
    HeaderFlood()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialization leaves the port at 0, which asks the kernel for a free one;
        // getsockname() below reads back the choice for url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started after listen(), so a client can connect before the thread reaches accept(); the
        // connection waits in the backlog.
        m_thread = std::thread([this] {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            const QByteArray line = "X-Flood: " + QByteArray(200, 'a') + "\r\n";
            QByteArray head = "HTTP/1.1 200 OK\r\n";
            while (!m_stop) {
                // A line is 9 + 200 + 2 = 211 bytes, so a round adds 13504. The first round also
                // carries the status line, and no blank line is ever sent, which is what keeps the
                // head open.
                head += line.repeated(64);
                // MSG_NOSIGNAL turns a write to a departed client into an error that ends the
                // loop; without it SIGPIPE would kill the test process.
                if (::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL) < 0)
                    break;
                // Set after a successful send, so a true value means the kernel has accepted
                // header data for the client.
                m_flooding = true;
                head.clear();
            }
            ::close(client);
        });
    }
    ~HeaderFlood() { stop(); }

    // Can be called repeatedly: after the first call the thread is no longer joinable and the
    // listener is -1, so later calls, including the destructor's, do nothing more.
    void stop()
    {
        m_stop = true;
        // Wakes a thread still blocked in accept(), which would otherwise hold up the join if no
        // client ever connected. The descriptor is closed after the join, so the thread cannot use
        // a number that has been reused.
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    }
    bool flooding() const { return m_flooding; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/forecast").arg(m_port)); }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    // Atomic because one thread writes the flag while another polls it; the same holds for
    // `m_flooding`.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_flooding{false};
    std::thread m_thread;
};

} // namespace

TEST_F(WeatherDownloadTest, EndingADownloadAgainstAFloodingServerDoesNotBlock)
{
    HeaderFlood flood;
    QPointer<WeatherDownload> download = new WeatherDownload(time, *network, &owner);
    download->load(flood.url(), [this](WeatherDownload::Result r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(pumpUntil([&] { return flood.flooding(); }));
    // The predicate is never true, so this simply pumps events for 300 ms of real time and lets
    // the client get well into the endless head before the cancel.
    pumpUntil([] { return false; }, {}, 300ms);

    // Waiting for the transfer would freeze the interface for as long as the flood lasts.
    bool gone = false;
    const auto cancel = [&] {
        download->cancel();
        gone = pumpUntil([&] { return download.isNull(); }, [this] { time.runPending(); });
    };
    EXPECT_TRUE(leavesWithoutWaiting(cancel, [&] { flood.stop(); })) << "the interface froze while the flood lasted";
    EXPECT_TRUE(gone);
    flood.stop();
}

TEST_F(WeatherDownloadTest, AnEmptySuccessFailsToDecode)
{
    // 204 is a success status without a body, so the status check has nothing to object to and the
    // failure must come from decoding zero bytes.
    Reply empty;
    empty.status = 204;
    stub.enqueue(empty);
    start();
    ASSERT_TRUE(settle());
    const auto *error = std::get_if<Error>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, Error::Kind::decoding);
}

TEST_F(WeatherDownloadTest, SilenceTimesOutAfterTwentySecondsAndATrickleAfterThirty)
{
    const Reply silent = Reply::silence();
    stub.enqueue(silent);
    start();
    // The clock moves once the request has reached the server, so the wait being timed is the one
    // for a reply.
    ASSERT_TRUE(pumpUntil([&] { return !stub.requests().isEmpty(); }));
    time.advance(19s);
    EXPECT_FALSE(result.has_value());
    time.advance(1s);
    ASSERT_TRUE(settle());
    const auto *error = std::get_if<Error>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, Error::Kind::transport);
    EXPECT_EQ(error->description, QStringLiteral("The request timed out."));

    // A reply that keeps sending stays within the inactivity limit but not the total one.
    result.reset();
    // 200 chunks with 50 ms pauses take about 10 real seconds, while the loop below needs roughly
    // 1.8. The body cannot finish before thirty virtual seconds are up.
    Reply trickle = Reply::json(QByteArray(2000, ' '));
    trickle.chunkSize = 10;
    trickle.pause = 50ms;
    stub.enqueue(trickle);
    start();
    for (int second = 0; second < 30 && !result; ++second) {
        // Real progress between virtual seconds keeps the inactivity limit away.
        pumpUntil([] { return false; }, {}, 60ms);
        time.advance(1s);
    }
    ASSERT_TRUE(settle());
    error = std::get_if<Error>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description, QStringLiteral("The request timed out."));
}

TEST_F(WeatherDownloadTest, CancelEndsTheTransferOnce)
{
    const Reply silent = Reply::silence();
    stub.enqueue(silent);
    QPointer<WeatherDownload> download = start();
    ASSERT_TRUE(pumpUntil([&] { return !stub.requests().isEmpty(); }));
    download->cancel();
    // The second call goes through the same pointer, so cancel() must not destroy the object on
    // the spot.
    download->cancel();
    ASSERT_TRUE(settle());
    EXPECT_EQ(std::get<Error>(*result).kind, Error::Kind::cancelled);
    EXPECT_TRUE(pumpUntil([&] { return download.isNull(); }));
    time.advance(60s);
    EXPECT_EQ(time.pendingCount(), 0) << "no limit stays armed";
}

TEST(WeatherDownloadLengthTest, ContentLengthIsStrict)
{
    EXPECT_EQ(WeatherDownload::contentLength(" 65536 "), 65536u);
    // Surrounding spaces and one leading plus are tolerated, but a plus without digits is refused
    // below.
    EXPECT_EQ(WeatherDownload::contentLength("+12"), 12u);
    // This is 2^64 - 1, the largest value that fits. One more must give nullopt below instead of
    // wrapping round to 0, which would look like a small body.
    EXPECT_EQ(WeatherDownload::contentLength("18446744073709551615"), std::numeric_limits<quint64>::max());
    for (const QByteArray &bad :
         {QByteArray(""), QByteArray("  "), QByteArray("+"), QByteArray("-1"), QByteArray("1 2"), QByteArray("0x10"),
          QByteArray("18446744073709551616"), QByteArray("12, 12")})
        EXPECT_EQ(WeatherDownload::contentLength(bad), std::nullopt) << bad.constData();
}
